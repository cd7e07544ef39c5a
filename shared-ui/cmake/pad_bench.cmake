# The pad grid in a real WebKitGTK page: 64 pages of 4 x 4 pads of the row fixture's records, a
# page change reaching the page, and 16 playing pads for 10 s (renders and the UI thread's busy
# share). Run it under xvfb-run -a, release preset; not a test.
if(TOLVANE_FUZZ OR TOLVANE_WASM OR NOT TARGET webview_shell_gtk)
  return()
endif()
add_executable(bench_shared_ui_pad_grid_page "${CMAKE_CURRENT_LIST_DIR}/../window-bench/pad_grid_page.cpp")
tolvane_warnings(bench_shared_ui_pad_grid_page)
target_include_directories(bench_shared_ui_pad_grid_page PRIVATE "${CMAKE_CURRENT_LIST_DIR}/../tests")
target_link_libraries(bench_shared_ui_pad_grid_page PRIVATE shared_ui_controls webview_shell_gtk benchmark::benchmark
  Threads::Threads)
