# The Windows build's tests: GoogleTest built from the source Debian's googletest package ships,
# with the cross compiler, and every test program run under wine64 in a Wine prefix of this
# build tree's own (never the user's ~/.wine), made before any test program is first run.
set(TAVRINTH_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's source tree")
if(NOT EXISTS ${TAVRINTH_GTEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest's source is missing at ${TAVRINTH_GTEST_SOURCE}; run scripts/setup.sh")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
# Its own build defines GTest::gtest and GTest::gtest_main.
add_subdirectory(${TAVRINTH_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

find_program(TAVRINTH_WINE wine)
if(NOT TAVRINTH_WINE)
  message(FATAL_ERROR "wine (Debian packages wine and wine64) runs the Windows tests; run scripts/setup.sh")
endif()
set(TAVRINTH_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
# Every test program, and the discovery of its tests, runs through the wrapper.
set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/scripts/wine-run.sh ${TAVRINTH_WINEPREFIX})

# The programs that open windows, in Wine's virtual desktop (with the programs they start).
set(TAVRINTH_DESKTOP_PROGRAMS win32_backend_tests.exe win32_front_tests.exe)
# The prefix, once per build tree; test programs depend on it (tavrinth_win32_test_program).
add_custom_command(
  OUTPUT ${TAVRINTH_WINEPREFIX}/.tavrinth-ready
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/wine-prefix.sh ${TAVRINTH_WINEPREFIX}
    ${TAVRINTH_DESKTOP_PROGRAMS}
  DEPENDS ${PROJECT_SOURCE_DIR}/scripts/wine-prefix.sh ${PROJECT_SOURCE_DIR}/cmake/Wine.cmake
  COMMENT "Making the Wine prefix of the tests"
  VERBATIM)
add_custom_target(tavrinth_wineprefix DEPENDS ${TAVRINTH_WINEPREFIX}/.tavrinth-ready)

# A test program of the Windows build: it waits for the prefix before its tests are listed.
function(tavrinth_win32_test_program target)
  add_dependencies(${target} tavrinth_wineprefix)
endfunction()
