# `cmake --install BUILD --prefix P` and the Debian package (`./x package`):
#   P/bin/ulmix                              the tool
#   P/libexec/ulmix/                         the instrument's programs that
#                                            `ulmix run` installs into a device
#   P/share/ulmix/image, image-gen           the factory image
#   P/share/bash-completion/completions/ulmix
#   P/share/man/man1/ulmix.1, ulmix-VERB.1
# The installed tool finds the rest from its own place (installed_files.cpp).
if(NOT TARGET ulmix)
  return()
endif()
install(TARGETS ulmix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS UlmixShell FirmwareMain FirmwareStandIn ExplorerStandIn RUNTIME DESTINATION ${ULMIX_INSTALL_PROGRAM_DIR})
get_target_property(ULMIX_IMAGE_SOURCE ulmix_factory_image SOURCE_DIR)
install(DIRECTORY ${ULMIX_IMAGE_SOURCE}/fs DESTINATION ${ULMIX_INSTALL_DATA_DIR}/image)
install(FILES ${ULMIX_IMAGE_SOURCE}/registry.reg DESTINATION ${ULMIX_INSTALL_DATA_DIR}/image)
install(DIRECTORY ${CMAKE_BINARY_DIR}/image-gen/fs DESTINATION ${ULMIX_INSTALL_DATA_DIR}/image-gen)
install(FILES ${CMAKE_BINARY_DIR}/tools/ulmix/reference/completion/ulmix
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(DIRECTORY ${CMAKE_BINARY_DIR}/tools/ulmix/reference/man1 DESTINATION ${CMAKE_INSTALL_MANDIR})

# The Debian package: `cpack -G DEB` in a build tree (./x package).
set(CPACK_PACKAGE_NAME ulmix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Ulmix maintainers <maintainers@ulmix.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "virtual handheld RF measurement instrument and its command line tool")
set(CPACK_PACKAGE_DESCRIPTION
    "ulmix switches on a virtual instrument (its start-up and supervision\nsoftware against virtual hardware) and inspects and changes its files,\nregistry, stores and hardware.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The package's dependencies are the shared libraries its programs link.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
