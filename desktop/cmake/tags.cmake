# The tags editor (desktop/src/ui/components/tags/, module path ui::components::tags): the
# project's tags from the main window's tool bar and a track's conditions in the Edit Cue window.
# Over the project operations, the application store and the shared controls; it links no
# window, so the tool bar, the Edit Cue window and the tests reach it alike.
if(NOT TOLVANE_FUZZ)
  file(GLOB ui_tags_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/src/ui/components/tags/*.cpp")
  if(ui_tags_sources)
    add_library(tolvane_ui_tags STATIC ${ui_tags_sources})
    tolvane_warnings(tolvane_ui_tags)
    target_include_directories(tolvane_ui_tags PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/src")
    target_link_libraries(tolvane_ui_tags PUBLIC tolvane_engine_project_ops tolvane_engine_state shared_ui_controls
      reactive runtime fmt::fmt)
  endif()
  function(_tolvane_tags_setup)
    if(NOT TARGET tolvane_ui_tags)
      return()
    endif()
    foreach(user tolvane_ui_top_bar tolvane_edit_cue)
      if(TARGET ${user})
        target_link_libraries(${user} PUBLIC tolvane_ui_tags)
      endif()
    endforeach()
    foreach(test_target desktop_tags_tests bench_desktop_tags_editor)
      if(TARGET ${test_target})
        target_link_libraries(${test_target} PRIVATE tolvane_ui_tags)
        # A whole GlobalStore built in a test body gives g++ 12 a false maybe-uninitialized report
        # inside std::shared_ptr at -O2.
        target_compile_options(${test_target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-error=maybe-uninitialized>)
      endif()
    endforeach()
  endfunction()
  cmake_language(DEFER CALL _tolvane_tags_setup)
endif()

if(NOT TOLVANE_FUZZ)
  # The editor in a real WebKitGTK page under a private X display (xvfb-run -a): the project's tags
  # and a track's conditions, measured and photographed in both themes.
  find_program(TOLVANE_XVFB_RUN xvfb-run)
  find_package(nlohmann_json REQUIRED)
  add_executable(desktop_tags_window_tests "${CMAKE_CURRENT_SOURCE_DIR}/window-tests/tags_window_test.cpp")
  tolvane_warnings(desktop_tags_window_tests)
  target_link_libraries(desktop_tags_window_tests PRIVATE tolvane_ui_tags shared_ui_controls webview_shell_gtk
    nlohmann_json::nlohmann_json GTest::gtest_main Threads::Threads fmt::fmt)
  target_compile_options(desktop_tags_window_tests PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-error=maybe-uninitialized>)
  if(TOLVANE_SANITIZE MATCHES "undefined")
    # JavaScriptCore calls the out-of-line shared_ptr release this program exports, and UBSan's
    # vptr check in that copy trips over JSC's objects.
    target_compile_options(desktop_tags_window_tests PRIVATE -fno-sanitize=vptr)
  endif()
  if(TOLVANE_XVFB_RUN)
    add_test(NAME desktop_tags_window COMMAND "${TOLVANE_XVFB_RUN}" -a $<TARGET_FILE:desktop_tags_window_tests>)
    set_tests_properties(desktop_tags_window PROPERTIES LABELS "tags;window" TIMEOUT 180
      ENVIRONMENT "WEBKIT_DISABLE_COMPOSITING_MODE=1;NO_AT_BRIDGE=1;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/webview-shell/window-tests/lsan.supp")
  endif()

  # The running desk end to end (xvfb-run -a): a tag typed into the top bar's popup and saved, and
  # a removal that asks and takes the tag's track conditions with it.
  tolvane_desk_e2e_test(desktop_tags_e2e tags_e2e_test.cpp LABELS "tags;window")
endif()
