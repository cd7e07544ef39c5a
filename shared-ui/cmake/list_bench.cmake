# The cue list's benchmarks render the row fixture of the list and row tests
# (tests/support/row_fixture.hpp) through the window of bench/cue_list_host.hpp.
tolvane_test_program(list_bench bench_shared_ui_cue_list)
if(list_bench)
  target_include_directories(${list_bench} PRIVATE "${CMAKE_CURRENT_LIST_DIR}/../tests")
endif()

# The cue list with 10,000 records in a real WebKitGTK page: a one-row change reaching the page and
# a page-long scroll applied and painted (run it under xvfb-run -a, release preset; not a test).
if(TOLVANE_FUZZ OR TOLVANE_WASM OR NOT TARGET webview_shell_gtk)
  return()
endif()
add_executable(bench_shared_ui_cue_list_page "${CMAKE_CURRENT_LIST_DIR}/../window-bench/cue_list_page.cpp")
tolvane_warnings(bench_shared_ui_cue_list_page)
target_include_directories(bench_shared_ui_cue_list_page PRIVATE "${CMAKE_CURRENT_LIST_DIR}/../tests"
  "${CMAKE_CURRENT_LIST_DIR}/../bench")
target_link_libraries(bench_shared_ui_cue_list_page PRIVATE shared_ui_controls webview_shell_gtk benchmark::benchmark
  Threads::Threads)
