# Showing a file in the file manager (desktop/src/process/explorer.cpp) asks the session
# bus through GDBus (GIO). Its bus test runs under dbus-run-session, which starts a private bus
# and ends it with the program; the test puts a fake file manager on it.
find_package(PkgConfig REQUIRED)
if(NOT TARGET PkgConfig::TOLVANE_GIO)
  pkg_check_modules(TOLVANE_GIO REQUIRED IMPORTED_TARGET gio-2.0)
endif()
target_link_libraries(tolvane_process PRIVATE PkgConfig::TOLVANE_GIO)

if(NOT TOLVANE_FUZZ)
  tolvane_bus_test(desktop_reveal_bus SOURCE reveal_test.cpp LIBS tolvane_app PkgConfig::TOLVANE_GIO LABELS "logging")
endif()
