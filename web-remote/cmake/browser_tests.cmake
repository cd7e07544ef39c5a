# The browser remote in a real headless Chromium against the running desk (browser-tests/), and
# its load and latency benchmark (bench/), both driven through tools/cdp's client. Native only.
if(NOT TOLVANE_WASM AND NOT TOLVANE_FUZZ)
  find_package(Boost 1.81 REQUIRED)
  set(remote_desk_fixture "${CMAKE_CURRENT_SOURCE_DIR}/browser-tests/remote_desk.cpp")
  foreach(target web_remote_browser_tests bench_web_remote_page_load)
    if(target STREQUAL "web_remote_browser_tests")
      add_executable(${target} "${CMAKE_CURRENT_SOURCE_DIR}/browser-tests/remote_page_test.cpp" "${remote_desk_fixture}")
      target_link_libraries(${target} PRIVATE GTest::gtest_main)
    else()
      add_executable(${target} "${CMAKE_CURRENT_SOURCE_DIR}/bench/page_load.cpp" "${remote_desk_fixture}")
      target_link_libraries(${target} PRIVATE benchmark::benchmark_main)
    endif()
    tolvane_warnings(${target})
    target_link_libraries(${target} PRIVATE cdp_client Boost::headers nlohmann_json::nlohmann_json Threads::Threads)
    target_include_directories(${target} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/browser-tests" "${PROJECT_SOURCE_DIR}/desktop/process-tests")
    target_compile_definitions(${target} PRIVATE TOLVANE_BINARY="$<TARGET_FILE:tolvane>")
    add_dependencies(${target} tolvane)
  endforeach()

  find_program(TOLVANE_XVFB_RUN xvfb-run)
  if(TOLVANE_XVFB_RUN)
    _tolvane_pulseaudio_fixture(remote_browser_pulse_config)
    add_test(NAME web_remote_browser COMMAND "${TOLVANE_XVFB_RUN}" -a $<TARGET_FILE:web_remote_browser_tests>)
    # Alone, like the desk's own end-to-end test: it hears tones on a sink in real time.
    set_tests_properties(web_remote_browser PROPERTIES LABELS "web_remote;browser;window;pulseaudio" TIMEOUT 900
      RUN_SERIAL TRUE FIXTURES_REQUIRED pulseaudio
      ENVIRONMENT "PULSE_CLIENTCONFIG=${remote_browser_pulse_config};WEBKIT_DISABLE_COMPOSITING_MODE=1;NO_AT_BRIDGE=1;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/webview-shell/window-tests/lsan.supp")
  endif()
endif()
