# The window input bridge's page scripts are checked in a page double under node when node is
# there (the test says it skipped otherwise).
find_program(TOLVANE_NODE NAMES node nodejs)
function(_shared_ui_events_tests_setup)
  if(TARGET shared_ui_events_tests)
    target_compile_definitions(shared_ui_events_tests PRIVATE
      BRIDGE_PAGE_CHECK="${CMAKE_CURRENT_SOURCE_DIR}/tests/events/bridge_page_check.js")
    if(TOLVANE_NODE)
      target_compile_definitions(shared_ui_events_tests PRIVATE TOLVANE_NODE="${TOLVANE_NODE}")
    endif()
  endif()
endfunction()
cmake_language(DEFER CALL _shared_ui_events_tests_setup)
