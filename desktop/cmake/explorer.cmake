# Showing a file in the file manager (desktop/src/process/explorer.cpp) asks the session
# bus through GDBus (GIO). Its bus test runs under dbus-run-session, which starts a private bus
# and ends it with the program; the test puts a fake file manager on it.
find_package(PkgConfig REQUIRED)
if(NOT TARGET PkgConfig::TOLVANE_GIO)
  pkg_check_modules(TOLVANE_GIO REQUIRED IMPORTED_TARGET gio-2.0)
endif()
target_link_libraries(tolvane_process PRIVATE PkgConfig::TOLVANE_GIO)

if(NOT TOLVANE_FUZZ)
  add_executable(desktop_reveal_bus_tests "${CMAKE_CURRENT_SOURCE_DIR}/bus-tests/reveal_test.cpp")
  tolvane_warnings(desktop_reveal_bus_tests)
  target_include_directories(desktop_reveal_bus_tests PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/tests")
  target_link_libraries(desktop_reveal_bus_tests PRIVATE tolvane_app PkgConfig::TOLVANE_GIO GTest::gtest_main
    Threads::Threads)
  find_program(TOLVANE_DBUS_RUN_SESSION dbus-run-session)
  if(TOLVANE_DBUS_RUN_SESSION)
    add_test(NAME desktop_reveal_bus COMMAND "${TOLVANE_DBUS_RUN_SESSION}" -- $<TARGET_FILE:desktop_reveal_bus_tests>)
    set_tests_properties(desktop_reveal_bus PROPERTIES LABELS "logging" TIMEOUT 120)
  endif()
endif()
