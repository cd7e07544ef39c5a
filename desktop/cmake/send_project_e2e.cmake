# Send Project end to end: two running desks on a private X display (xvfb-run -a), in a network
# namespace of the test's own. The lock keeps other tests off the discovery port where no
# namespace can be made.
if(NOT TOLVANE_FUZZ)
  find_program(TOLVANE_XVFB_RUN xvfb-run)
  find_package(nlohmann_json REQUIRED)
  add_executable(desktop_send_project_e2e "${CMAKE_CURRENT_SOURCE_DIR}/process-tests/send_project_e2e_test.cpp")
  tolvane_warnings(desktop_send_project_e2e)
  target_link_libraries(desktop_send_project_e2e PRIVATE GTest::gtest_main Threads::Threads nlohmann_json::nlohmann_json)
  target_compile_definitions(desktop_send_project_e2e PRIVATE TOLVANE_BINARY="$<TARGET_FILE:tolvane>")
  add_dependencies(desktop_send_project_e2e tolvane)
  if(TOLVANE_XVFB_RUN)
    add_test(NAME desktop_send_project_e2e COMMAND "${TOLVANE_XVFB_RUN}" -a $<TARGET_FILE:desktop_send_project_e2e>)
    set_tests_properties(desktop_send_project_e2e PROPERTIES LABELS "send;window" TIMEOUT 300 RESOURCE_LOCK udp_27412
      ENVIRONMENT "WEBKIT_DISABLE_COMPOSITING_MODE=1;NO_AT_BRIDGE=1;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/webview-shell/window-tests/lsan.supp")
  endif()
endif()
