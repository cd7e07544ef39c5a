# The browser remote in a real headless Chromium against the running desk (browser-tests/), and
# its load and latency benchmark (bench/), both driven through tools/cdp's client. Native only.
if(NOT TOLVANE_WASM AND NOT TOLVANE_FUZZ)
  find_package(Boost 1.81 REQUIRED)
  set(remote_desk_fixture "${CMAKE_CURRENT_SOURCE_DIR}/browser-tests/remote_desk.cpp")
  # The test starts the desk, so it runs as the desk's own process tests do: in a network
  # namespace of its own, alone (it hears tones on a sink in real time).
  tolvane_desk_process_test(web_remote_browser_tests TEST_NAME web_remote_browser
    SOURCES browser-tests/remote_page_test.cpp browser-tests/remote_phone_layout_test.cpp browser-tests/remote_desk.cpp
    LIBS cdp_client Boost::headers fmt::fmt LABELS "web_remote;browser;window;pulseaudio" TIMEOUT 900 PULSEAUDIO)
  # The phone layout cases judge the page with the window tests' legibility check, a header of the
  # shell's test helpers.
  tolvane_test_program(browser_tests web_remote_browser_tests)
  target_include_directories(${browser_tests} PRIVATE "${PROJECT_SOURCE_DIR}/webview-shell/include")
  add_executable(bench_web_remote_page_load "${CMAKE_CURRENT_SOURCE_DIR}/bench/page_load.cpp" "${remote_desk_fixture}")
  target_link_libraries(bench_web_remote_page_load PRIVATE benchmark::benchmark_main)
  tolvane_warnings(bench_web_remote_page_load)
  target_link_libraries(bench_web_remote_page_load PRIVATE cdp_client Boost::headers nlohmann_json::nlohmann_json
    Threads::Threads)
  target_compile_definitions(bench_web_remote_page_load PRIVATE TOLVANE_BINARY="$<TARGET_FILE:tolvane>")
  add_dependencies(bench_web_remote_page_load tolvane)
  foreach(target ${browser_tests} bench_web_remote_page_load)
    target_include_directories(${target} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/browser-tests" "${PROJECT_SOURCE_DIR}/desktop/process-tests")
  endforeach()
endif()
