# Fails unless LIBRARY exports exactly the six loader functions.
# Usage: cmake -DNM=<nm> -DLIBRARY=<file> -P check_exports.cmake
set(expected
    fnKrellon_CloseLanguage
    fnKrellon_FindLanguage
    fnKrellon_LoadLanguage
    fnKrellon_LoadStringA
    fnKrellon_LoadStringW
    fnKrellon_OsSupportsUnicode)

execute_process(
    COMMAND ${NM} -D --defined-only ${LIBRARY}
    OUTPUT_VARIABLE listing
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()

set(exported)
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
    # "<address> <type> <name>"
    if(line MATCHES "^[0-9a-fA-F]+ [A-Za-z] (.+)$")
        list(APPEND exported "${CMAKE_MATCH_1}")
    endif()
endforeach()
list(SORT exported)

if(NOT exported STREQUAL expected)
    message(FATAL_ERROR "exports of ${LIBRARY}:\n  ${exported}\nexpected:\n  ${expected}")
endif()
message(STATUS "exports: ${exported}")
