# Run at build time (cmake -P): writes OUT, the source file that tells which
# commit the programs were built from. Empty outside a git checkout (a source
# tarball) unless COMMIT is given. OUT is rewritten only when the commit
# changed, so an unchanged tree relinks nothing.
if(NOT DEFINED COMMIT OR COMMIT STREQUAL "")
  set(COMMIT "")
  find_program(GIT_EXECUTABLE git)
  if(GIT_EXECUTABLE)
    # A checkout owned by another user (`sudo make install`) still tells its commit.
    execute_process(COMMAND ${GIT_EXECUTABLE} -c safe.directory=* -C ${SOURCE_DIR} rev-parse --short=12 HEAD
                    OUTPUT_VARIABLE COMMIT OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE status ERROR_QUIET)
    if(NOT status EQUAL 0)
      set(COMMIT "")
    endif()
  endif()
endif()
string(REGEX REPLACE "[^0-9A-Za-z._+-]" "" COMMIT "${COMMIT}")

set(text "// Written at build time by cmake/BuildInfo.cmake; do not edit.
#include \"base/BuildInfo.h\"

namespace tarvex {

const char* BuildCommit() {
    return \"${COMMIT}\";
}

}  // namespace tarvex
")
set(old "")
if(EXISTS ${OUT})
  file(READ ${OUT} old)
endif()
if(NOT old STREQUAL text)
  file(WRITE ${OUT} "${text}")
endif()
