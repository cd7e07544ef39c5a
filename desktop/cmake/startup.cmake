# Start-up, single instance, menus, shortcuts (desktop/src/process/ in tolvane_process) use the
# shell's portable part; the window code of desktop/src/ui/windows/ and the program itself add the
# GTK shell and the update client.
find_package(nlohmann_json REQUIRED)
target_link_libraries(tolvane_process PUBLIC webview_shell shared_ui_controls PRIVATE nlohmann_json::nlohmann_json)

if(NOT TOLVANE_FUZZ)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(TOLVANE_GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
  # The dialog windows' key handler sits with the components but needs the store and the
  # secondary-window shortcuts, so it is built here rather than in the engine-free components.
  file(GLOB ui_windows_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/src/ui/windows/*.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/src/ui/components/dialog_window_keys.cpp")
  add_library(tolvane_ui_windows ${ui_windows_sources})
  tolvane_warnings(tolvane_ui_windows)
  target_link_libraries(tolvane_ui_windows PUBLIC tolvane_app api PRIVATE PkgConfig::TOLVANE_GTK3)
  target_link_libraries(tolvane PRIVATE tolvane_ui_windows webview_shell_gtk)
  # The loader binds every library's symbols by searching the loaded libraries in load order, and
  # the toolkit and WebKit (with their own libraries) make most of those searches. Named first,
  # they load before the codec, audio and network libraries, and the desk's start spends about a
  # quarter fewer loader instructions before main. Only the order changes: the same libraries load.
  target_link_options(tolvane PRIVATE "LINKER:--push-state,--no-as-needed"
    -lwebkit2gtk-4.1 -lgtk-3 -lgdk-3 -lgdk_pixbuf-2.0 -lsoup-3.0 -lgio-2.0 -ljavascriptcoregtk-4.1
    -lgobject-2.0 -lglib-2.0 "LINKER:--pop-state")

  tolvane_link_later(TARGETS desktop_startup_tests desktop_window_keys_tests LIBS tolvane_ui_windows WHOLE_STORE)
endif()

if(NOT TOLVANE_FUZZ)
  # The interface's raised priority asked of a fake rtkit on a private bus.
  tolvane_bus_test(desktop_rtkit_nice_bus SOURCE rtkit_nice_test.cpp LIBS platform PkgConfig::TOLVANE_GIO LABELS "startup")

  # The real program end to end: several copies on a private display (xvfb-run -a).
  tolvane_desk_process_test(desktop_process_tests TEST_NAME desktop_process SOURCES process-tests/process_test.cpp LIBS platform
    LABELS "window;startup" TIMEOUT 600)

  # The running desk given a damaged settings file and shows on the command line that cannot open.
  tolvane_desk_e2e_test(desktop_damaged_files_e2e damaged_files_e2e_test.cpp LABELS "startup;settings;window")
endif()

if(NOT TOLVANE_FUZZ)
  # The start-up benchmark's floor: a bare WebKitGTK window with an empty page.
  pkg_check_modules(TOLVANE_BARE_WEBKIT REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1)
  add_executable(startup_bench_bare_webview EXCLUDE_FROM_ALL "${CMAKE_CURRENT_SOURCE_DIR}/bench/support/bare_webview.cpp")
  tolvane_warnings(startup_bench_bare_webview)
  target_link_libraries(startup_bench_bare_webview PRIVATE PkgConfig::TOLVANE_BARE_WEBKIT)
  function(_tolvane_startup_bench_setup)
    tolvane_test_program(startup_bench bench_desktop_startup_bench)
    if(startup_bench)
      target_compile_definitions(${startup_bench} PRIVATE TOLVANE_BINARY="$<TARGET_FILE:tolvane>"
                                 BARE_WEBVIEW_BINARY="$<TARGET_FILE:startup_bench_bare_webview>")
      add_dependencies(${startup_bench} tolvane startup_bench_bare_webview)
      # The big-show cases ask the desk's page through the process tests' query helpers.
      target_link_libraries(${startup_bench} PRIVATE nlohmann_json::nlohmann_json)
    endif()
  endfunction()
  cmake_language(DEFER CALL _tolvane_startup_bench_setup)
endif()

if(NOT TOLVANE_FUZZ AND TOLVANE_SANITIZE MATCHES "undefined")
  # WebKit's JavaScriptCore calls libstdc++'s out-of-line shared_ptr release, which the program
  # exports and so interposes; UBSan's vptr check in that copy then trips over JSC's objects. The
  # first object on the link line supplies the copy, so main.cpp is built without that one check.
  target_compile_options(tolvane PRIVATE -fno-sanitize=vptr)
endif()
