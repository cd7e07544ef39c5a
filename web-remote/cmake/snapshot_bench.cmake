# The reading of the desk's state document, natively (bench/page_load.cpp, the page's own timing in
# Chromium, is built with the browser tests).
if(NOT TOLVANE_WASM AND NOT TOLVANE_FUZZ)
  add_executable(bench_web_remote_snapshot "${CMAKE_CURRENT_LIST_DIR}/../bench/snapshot.cpp")
  tolvane_warnings(bench_web_remote_snapshot)
  target_link_libraries(bench_web_remote_snapshot PRIVATE web_remote_core fmt::fmt benchmark::benchmark_main Threads::Threads)
endif()
