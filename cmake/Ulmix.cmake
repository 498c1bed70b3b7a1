# Build helpers shared by every area of the tree.
#
#   ulmix_library(NAME <target> [SOURCES ...] [DEPS ...] [PRIVATE_DEPS ...])
#       A static library of the current directory. Without SOURCES it takes
#       every *.cpp of the directory (not recursive). The repository root is the
#       include root, so headers are included as "platform/text/text.h".
#   ulmix_gtest(NAME <target> [SOURCES ...] [DEPS ...] [LABELS ...] [COST seconds])
#       A GoogleTest program registered with CTest (one CTest test per case).
#       COST, the usual seconds of one of its cases, lets a parallel CTest run
#       without timings of its own (a clean clone) start the long cases first
#       instead of ending on one of them alone.
#   ulmix_fuzzer(NAME <target> SOURCES ... [DEPS ...] [CORPUS dir])
#       A libFuzzer target; only built with ULMIX_FUZZ. CORPUS holds the seed
#       inputs and the crashers kept as regression inputs.
#   ulmix_benchmark(NAME <target> [SOURCES ...] [DEPS ...])
#       A Google Benchmark program; only built with ULMIX_BENCH.

set(ULMIX_ROOT_DIR ${CMAKE_CURRENT_LIST_DIR}/..)
get_filename_component(ULMIX_ROOT_DIR ${ULMIX_ROOT_DIR} ABSOLUTE)

# Where `cmake --install` puts the tool's files (cmake/Install.cmake),
# relative to the prefix: an installed bin/ulmix finds the instrument's
# programs and the factory image from its own place.
include(GNUInstallDirs)
set(ULMIX_INSTALL_PROGRAM_DIR ${CMAKE_INSTALL_LIBEXECDIR}/ulmix)
set(ULMIX_INSTALL_DATA_DIR ${CMAKE_INSTALL_DATADIR}/ulmix)

add_library(ulmix_options INTERFACE)
target_include_directories(ulmix_options INTERFACE ${ULMIX_ROOT_DIR} ${CMAKE_BINARY_DIR}/generated)
target_compile_options(ulmix_options INTERFACE
  -Wall -Wextra -Wpedantic -Wno-missing-field-initializers
  $<$<BOOL:${ULMIX_WERROR}>:-Werror>)
if(ULMIX_SANITIZE)
  # GCC's flow analysis gives false maybe-uninitialized warnings on
  # instrumented standard-library code (std::regex, std::function).
  target_compile_options(ulmix_options INTERFACE -fsanitize=${ULMIX_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all
    $<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>)
  target_link_options(ulmix_options INTERFACE -fsanitize=${ULMIX_SANITIZE})
endif()
if(ULMIX_FUZZ)
  # Coverage feedback is what steers the fuzzers, so every library they can
  # reach carries it. A test program's own code is never fuzzed: it goes
  # without (ULMIX_NO_FUZZ_COVERAGE), which at -O0 cuts its compile time by
  # about a third and changes nothing the tests check.
  target_compile_options(ulmix_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
    $<$<NOT:$<BOOL:$<TARGET_PROPERTY:ULMIX_NO_FUZZ_COVERAGE>>>:-fsanitize=fuzzer-no-link>)
  target_link_options(ulmix_options INTERFACE -fsanitize=address,undefined)
endif()
find_package(Threads REQUIRED)
target_link_libraries(ulmix_options INTERFACE Threads::Threads)

# Trees built from clean (release, package, CI) compile every library's and
# program's files in batches of 8, one translation unit each: the project's
# and the standard library's headers are parsed once a batch instead of once
# a file, which is most of the compile time and two thirds of the steps of a
# first `./x run`. The batches follow each target's sorted file list, so they
# are the same in all three presets and CI's tree meets a clash of two
# file-local names first: give such names a name of their own (the file's
# subject in it), as a header's names already have. Developer trees (default,
# asan, tsan) compile each file on its own, and so does clang-tidy in every
# tree (`./x lint tidy`), so a file that misses an include still shows.
if(ULMIX_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)
  # GCC warns of a type with internal linkage in a member of a class that is
  # defined in an included file, as such a header would break the one
  # definition rule. In a batch every source is an included file, so each
  # Impl of a source's own types would be flagged; a source is no header.
  target_compile_options(ulmix_options INTERFACE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endif()

function(ulmix_library)
  cmake_parse_arguments(A "" "NAME" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  if(NOT A_SOURCES)
    file(GLOB A_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(A_SOURCES)
    add_library(${A_NAME} STATIC ${A_SOURCES})
    target_link_libraries(${A_NAME} PUBLIC ulmix_options ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
  else()
    add_library(${A_NAME} INTERFACE)
    target_link_libraries(${A_NAME} INTERFACE ulmix_options ${A_DEPS})
  endif()
endfunction()

if(ULMIX_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

function(ulmix_gtest)
  cmake_parse_arguments(A "" "NAME;COST" "SOURCES;DEPS;LABELS" ${ARGN})
  if(NOT ULMIX_TESTS)
    return()
  endif()
  if(NOT A_SOURCES)
    file(GLOB A_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_executable(${A_NAME} ${A_SOURCES})
  target_link_libraries(${A_NAME} PRIVATE ulmix_options ${A_DEPS} GTest::gmock GTest::gtest_main)
  # GoogleTest's assertion macros expand to if/else: "if (c) EXPECT_..." is fine.
  # Test code itself is built without optimisation: under the sanitizers that
  # halves its compile time, and the code under test keeps its own flags.
  target_compile_options(${A_NAME} PRIVATE -Wno-dangling-else)
  set_target_properties(${A_NAME} PROPERTIES ULMIX_NO_FUZZ_COVERAGE ON)
  if(ULMIX_SANITIZE)
    target_compile_options(${A_NAME} PRIVATE -O0)
  endif()
  # A clean build (CI) compiles each test program's files in batches, one
  # translation unit each: GoogleTest's headers and the project's are parsed
  # once a batch instead of once a file. File-local names (anonymous
  # namespaces, statics) then share a unit: a clash shows as a compile error
  # in that preset; rename one of the two, or give the file the source
  # property SKIP_UNITY_BUILD_INCLUSION.
  if(ULMIX_TEST_UNITY)
    set_target_properties(${A_NAME} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  else()
    set_target_properties(${A_NAME} PROPERTIES UNITY_BUILD OFF)
  endif()
  if(NOT A_COST)
    set(A_COST 0)
  endif()
  gtest_discover_tests(${A_NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${A_LABELS}" TIMEOUT 300 COST ${A_COST})
endfunction()

function(ulmix_fuzzer)
  cmake_parse_arguments(A "" "NAME;CORPUS" "SOURCES;DEPS" ${ARGN})
  if(NOT ULMIX_FUZZ)
    return()
  endif()
  add_executable(${A_NAME} ${A_SOURCES})
  target_link_libraries(${A_NAME} PRIVATE ulmix_options ${A_DEPS})
  target_link_options(${A_NAME} PRIVATE -fsanitize=fuzzer)
  if(A_CORPUS AND NOT IS_ABSOLUTE ${A_CORPUS})
    set(A_CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/${A_CORPUS})
  endif()
  add_dependencies(fuzz-all ${A_NAME})
  # One line per fuzzer (name, program, seed folder), written by
  # ulmix_write_fuzzer_list() and read by ./x to run each one briefly.
  set_property(GLOBAL APPEND_STRING PROPERTY ULMIX_FUZZER_LINES
    "${A_NAME}\t$<TARGET_FILE:${A_NAME}>\t${A_CORPUS}\n")
endfunction()
if(ULMIX_FUZZ)
  add_custom_target(fuzz-all)
endif()

function(ulmix_write_fuzzer_list)
  if(ULMIX_FUZZ)
    get_property(lines GLOBAL PROPERTY ULMIX_FUZZER_LINES)
    file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzzers.txt CONTENT "${lines}")
  endif()
endfunction()

function(ulmix_benchmark)
  cmake_parse_arguments(A "" "NAME" "SOURCES;DEPS" ${ARGN})
  if(NOT ULMIX_BENCH)
    return()
  endif()
  find_package(benchmark REQUIRED)
  if(NOT A_SOURCES)
    file(GLOB A_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_executable(${A_NAME} ${A_SOURCES})
  target_link_libraries(${A_NAME} PRIVATE ulmix_options ${A_DEPS} benchmark::benchmark)
endfunction()

# Adds every immediate subdirectory of the current directory that has a
# CMakeLists.txt (used by tests/, bench/, fuzz/ and platform/).
function(ulmix_add_subdirectories)
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(child ${children})
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# The programs every boot starts (the tool, the shell, the firmware and the
# stand-ins) carry the C++ runtime themselves: a start then binds none of
# libstdc++'s symbols at run time, which is most of what the dynamic loader
# does for them (0.6-0.9 ms of each start). Sanitizer and fuzzing builds keep
# the shared runtime their interceptors expect.
function(ulmix_link_programs)
  if(ULMIX_SANITIZE OR ULMIX_FUZZ)
    return()
  endif()
  foreach(program ${ARGN})
    if(TARGET ${program})
      target_link_options(${program} PRIVATE -static-libstdc++ -static-libgcc)
    endif()
  endforeach()
endfunction()
