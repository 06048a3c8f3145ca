# The test programs, one function per kind. A folder of tests/ calls one of
# them in its CMakeLists.txt and gets test_<folder> from its .cpp files; the
# window tests of every tests/<layer>/ui folder make one program, test_ui.
#
#   tarvex_engine_test([RUNS program...] [LIBS library...])
#     The engine without a display, on GoogleTest's main.
#   tarvex_offscreen_test([RUNS program...] [LIBS library...])
#     Painters: the engine with a GUI application on the offscreen platform.
#   tarvex_sim_test([LIBS library...])
#     End to end: engine tests that start tarvex-sim (SimProcess.h) and
#     tarvex-cli.
#   tarvex_window_test(SOURCES file... [RUNS program...])
#     The windows on the offscreen platform, driven with Qt Test from
#     GoogleTest cases (WindowFixture.h).
#
# RUNS names the programs a test starts: they are built before it, and so is
# the full-disk library they may be started on (FullDisk.h). Every program
# finds the shared helpers of tests/support, the fixture files through
# TARVEX_TEST_DATA_DIR and the built programs through TARVEX_BIN_DIR.
#
# Every test runs with HOME and the XDG folders in the build tree
# (build/test-home), so no test writes into the user's files: the settings
# store, the error log with the faults the tests inject, caches. A test that
# needs its own folders still makes them (TempEnv.h).
#   tarvex_test_environment(test...)
#     Gives tests made with add_test the same; call it in the folder that
#     made them.

set(TARVEX_TEST_SUPPORT_DIR ${CMAKE_CURRENT_LIST_DIR})

set(TARVEX_TEST_HOME ${CMAKE_BINARY_DIR}/test-home)
file(MAKE_DIRECTORY ${TARVEX_TEST_HOME}/.config ${TARVEX_TEST_HOME}/.local/state ${TARVEX_TEST_HOME}/.local/share
     ${TARVEX_TEST_HOME}/.cache ${TARVEX_TEST_HOME}/runtime)
# Qt refuses a runtime folder that others may enter.
file(CHMOD ${TARVEX_TEST_HOME}/runtime DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
set(TARVEX_TEST_ENVIRONMENT
    HOME=${TARVEX_TEST_HOME}
    XDG_CONFIG_HOME=${TARVEX_TEST_HOME}/.config
    XDG_STATE_HOME=${TARVEX_TEST_HOME}/.local/state
    XDG_DATA_HOME=${TARVEX_TEST_HOME}/.local/share
    XDG_CACHE_HOME=${TARVEX_TEST_HOME}/.cache
    XDG_RUNTIME_DIR=${TARVEX_TEST_HOME}/runtime)

function(tarvex_test_environment)
  foreach(test ${ARGN})
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT ${TARVEX_TEST_ENVIRONMENT})
  endforeach()
endfunction()

# The environment `environment...` for every test gtest_discover_tests finds
# in `target`. Not through its PROPERTIES: CMake 3.25 writes a list given
# there as separate arguments, so only its first variable would arrive. This
# file runs after the discovered tests are added and names them all.
function(tarvex_discovered_test_environment target)
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${target}_environment.cmake)
  file(WRITE ${file} "if(${target}_TESTS)\n  set_tests_properties(\${${target}_TESTS} PROPERTIES ENVIRONMENT \"${ARGN}\")\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
endfunction()

function(_tarvex_test_program name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;RUNS;DEFINITIONS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock)
  target_include_directories(${name} PRIVATE ${TARVEX_TEST_SUPPORT_DIR})
  target_compile_definitions(${name} PRIVATE
    TARVEX_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/fixtures"
    TARVEX_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    TARVEX_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    ${T_DEFINITIONS})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  tarvex_discovered_test_environment(${name} ${T_ENVIRONMENT} ${TARVEX_TEST_ENVIRONMENT})
  foreach(program ${T_RUNS})
    if(TARGET ${program})
      add_dependencies(${name} ${program})
    endif()
  endforeach()
  if(T_RUNS AND TARGET tarvex_full_disk)
    add_dependencies(${name} tarvex_full_disk)
  endif()
endfunction()

# The calling folder's test program and its sources (not those of its ui/ folder).
macro(_tarvex_folder_program)
  get_filename_component(_folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  set(_name test_${_folder})
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
endmacro()

function(tarvex_engine_test)
  cmake_parse_arguments(T "" "" "LIBS;RUNS" ${ARGN})
  _tarvex_folder_program()
  _tarvex_test_program(${_name} SOURCES ${_sources} LIBS tarvex_engine GTest::gtest_main ${T_LIBS}
                       RUNS ${T_RUNS} ENVIRONMENT QT_QPA_PLATFORM=offscreen)
endfunction()

function(tarvex_sim_test)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  _tarvex_folder_program()
  _tarvex_test_program(${_name} SOURCES ${_sources} LIBS tarvex_engine GTest::gtest_main ${T_LIBS}
                       RUNS tarvex-sim tarvex-cli ENVIRONMENT QT_QPA_PLATFORM=offscreen)
endfunction()

function(tarvex_offscreen_test)
  cmake_parse_arguments(T "" "" "LIBS;RUNS" ${ARGN})
  _tarvex_folder_program()
  _tarvex_test_program(${_name} SOURCES ${_sources} ${TARVEX_TEST_SUPPORT_DIR}/OffscreenTestMain.cpp
                       LIBS tarvex_engine GTest::gtest ${T_LIBS} RUNS ${T_RUNS}
                       ENVIRONMENT QT_QPA_PLATFORM=offscreen)
endfunction()

# Needs the desktop program's windows (TARVEX_BUILD_GUI); without them there
# is nothing to test. Each ui folder's tests find the helpers of the layer's
# own test folder beside them.
function(tarvex_window_test)
  cmake_parse_arguments(T "" "" "SOURCES;RUNS" ${ARGN})
  if(NOT TARGET tarvex_ui OR NOT T_SOURCES)
    return()
  endif()
  _tarvex_test_program(test_ui SOURCES ${T_SOURCES} ${TARVEX_TEST_SUPPORT_DIR}/OffscreenTestMain.cpp
                       LIBS tarvex_ui Qt6::Test GTest::gtest RUNS ${T_RUNS}
                       DEFINITIONS TARVEX_TEST_WINDOWS
                       ENVIRONMENT QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES=qt.qpa.*=false)
  set(layer_dirs)
  foreach(source ${T_SOURCES})
    get_filename_component(ui_dir ${source} DIRECTORY)
    get_filename_component(layer_dir ${ui_dir} DIRECTORY)
    if(ui_dir MATCHES "/ui$")
      list(APPEND layer_dirs ${layer_dir})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES layer_dirs)
  target_include_directories(test_ui PRIVATE ${layer_dirs})
  # The window geometry tests again on two real screen sizes (the offscreen
  # platform's own screen is 800x600).
  foreach(size 1366x768 1600x1000)
    add_test(NAME WindowsOnScreen.at_${size} COMMAND test_ui --gtest_filter=WindowsOnScreen.*:SteadyWindow.*)
    set_tests_properties(WindowsOnScreen.at_${size} PROPERTIES ENVIRONMENT
      "QT_QPA_PLATFORM=offscreen:configfile=${CMAKE_SOURCE_DIR}/tests/fixtures/screen_${size}.json;QT_LOGGING_RULES=qt.qpa.*=false")
    tarvex_test_environment(WindowsOnScreen.at_${size})
  endforeach()
endfunction()
