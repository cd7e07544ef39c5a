# GoogleTest for the WebAssembly build: built with em++ from Debian's source package
# (googletest, /usr/src/googletest). No threads on this target, no install rules.
if(NOT TARGET GTest::gtest_main)
  set(googletest_source /usr/src/googletest)
  if(NOT EXISTS "${googletest_source}/CMakeLists.txt")
    message(FATAL_ERROR "${googletest_source} is missing (scripts/bootstrap installs googletest)")
  endif()
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory("${googletest_source}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
endif()
set(GTest_FOUND TRUE)
set(GTEST_FOUND TRUE)
