# Writes OUTPUT: the header that gives `ulmix --version` the commit it was
# built from. Runs at every build (a commit changes no source file), but
# rewrites the header only when its text changes, so an unchanged commit
# recompiles nothing. A tree without git (a source archive) says "unknown".
#   cmake -DSOURCE_DIR=... -DOUTPUT=... -DVERSION=... -P version.cmake
set(commit "unknown")
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} rev-parse --short=12 HEAD
    OUTPUT_VARIABLE head OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE rc)
  if(rc EQUAL 0 AND head)
    set(commit ${head})
    # Tracked files that differ from the commit: the build is not that commit.
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} status --porcelain --untracked-files=no
      OUTPUT_VARIABLE changes OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(changes)
      string(APPEND commit ", with local changes")
    endif()
  endif()
endif()
file(CONFIGURE OUTPUT ${OUTPUT} CONTENT
"// Generated at build time by cmake/version.cmake.
#pragma once
#define ULMIX_VERSION \"${VERSION}\"
#define ULMIX_COMMIT \"${commit}\"
" @ONLY)
