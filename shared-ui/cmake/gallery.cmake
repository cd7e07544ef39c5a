# The control gallery: every shared control in a real WebKitGTK window under a private X display
# (xvfb-run -a), driven with xdotool and photographed with ffmpeg; the GTK and WebKit leak
# suppressions are the shell window test's. It links the GTK shell; the
# controls library itself never does, so this program stays out of builds without the shell.
if(TOLVANE_FUZZ OR NOT TARGET webview_shell_gtk)
  return()
endif()

add_executable(shared_ui_gallery_tests "${CMAKE_CURRENT_LIST_DIR}/../window-tests/gallery_test.cpp")
tolvane_warnings(shared_ui_gallery_tests)
target_link_libraries(shared_ui_gallery_tests PRIVATE shared_ui_controls webview_shell_gtk webview_shell_web_process_guard GTest::gtest_main
  Threads::Threads)

find_program(TOLVANE_XDOTOOL xdotool)
find_program(TOLVANE_FFMPEG ffmpeg)
if(TOLVANE_XVFB_RUN AND TOLVANE_XDOTOOL AND TOLVANE_FFMPEG)
  add_test(NAME shared_ui_gallery COMMAND "${TOLVANE_XVFB_RUN}" ${TOLVANE_XVFB_ARGS} $<TARGET_FILE:shared_ui_gallery_tests>)
  set_tests_properties(shared_ui_gallery PROPERTIES LABELS "window;gallery" TIMEOUT 300
    ENVIRONMENT "${TOLVANE_WINDOW_TEST_ENVIRONMENT}")
endif()

if(TOLVANE_SANITIZE MATCHES "undefined")
  # As for the desk program: JavaScriptCore calls the out-of-line shared_ptr release this program
  # exports, and UBSan's vptr check in that copy trips over JSC's objects.
  target_compile_options(shared_ui_gallery_tests PRIVATE -fno-sanitize=vptr)
endif()

# The bridge's playback-progress animation in a real page: script time per frame with 200 playing
# rows, and the idle page's frame count (run it under xvfb-run -a, release preset; not a test).
add_executable(bench_shared_ui_page_animation "${CMAKE_CURRENT_LIST_DIR}/../window-bench/page_animation.cpp")
tolvane_warnings(bench_shared_ui_page_animation)
target_link_libraries(bench_shared_ui_page_animation PRIVATE shared_ui_controls webview_shell_gtk benchmark::benchmark
  Threads::Threads)
