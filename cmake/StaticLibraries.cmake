# The Debian libraries every program of a boot links (SQLite, FreeType,
# libpng, libjpeg-turbo, zlib) are linked from their static archives. Each
# shared object costs every process start its own mappings, relocations and
# page faults, about 0.1 ms; a boot starts three processes, each with seven
# of them. Sanitizer and fuzzing builds keep the shared libraries their
# interceptors expect, and so does a system without the archives.
#
# The imported targets are made here, at the top of the tree, so that every
# directory's find_package() finds them already made.
find_package(SQLite3 REQUIRED)
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(Freetype REQUIRED)

option(ULMIX_STATIC_LIBRARIES "Link SQLite, FreeType, libpng, libjpeg and zlib from their static archives" ON)

# Points an imported library at a static archive, with the libraries the
# archive needs (ARGN) linked after it. Does nothing when the archive is
# missing.
function(ulmix_use_static_archive target archive)
  find_library(ULMIX_ARCHIVE_${archive} NAMES lib${archive}.a NO_CACHE)
  if(NOT ULMIX_ARCHIVE_${archive})
    return()
  endif()
  set_target_properties(${target} PROPERTIES
    IMPORTED_LOCATION ${ULMIX_ARCHIVE_${archive}}
    IMPORTED_LOCATION_RELEASE ${ULMIX_ARCHIVE_${archive}}
    IMPORTED_LOCATION_DEBUG ${ULMIX_ARCHIVE_${archive}})
  if(ARGN)
    set_property(TARGET ${target} APPEND PROPERTY INTERFACE_LINK_LIBRARIES ${ARGN})
  endif()
endfunction()

if(ULMIX_STATIC_LIBRARIES AND NOT ULMIX_SANITIZE AND NOT ULMIX_FUZZ)
  ulmix_use_static_archive(ZLIB::ZLIB z)
  ulmix_use_static_archive(SQLite::SQLite3 sqlite3 m ${CMAKE_DL_LIBS} Threads::Threads)
  ulmix_use_static_archive(PNG::PNG png16 m)
  ulmix_use_static_archive(JPEG::JPEG jpeg)
  # Debian's FreeType reads PNG glyphs and Brotli-compressed WOFF2 fonts.
  find_library(ULMIX_ARCHIVE_brotlidec NAMES libbrotlidec.a NO_CACHE)
  find_library(ULMIX_ARCHIVE_brotlicommon NAMES libbrotlicommon.a NO_CACHE)
  if(ULMIX_ARCHIVE_brotlidec AND ULMIX_ARCHIVE_brotlicommon)
    ulmix_use_static_archive(Freetype::Freetype freetype PNG::PNG ZLIB::ZLIB
      ${ULMIX_ARCHIVE_brotlidec} ${ULMIX_ARCHIVE_brotlicommon})
  endif()
endif()
