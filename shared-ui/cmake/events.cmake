# The window input bridge's page scripts are checked in a page double under node.
tolvane_node_page_check(shared_ui_events_tests BRIDGE_PAGE_CHECK
  "${CMAKE_CURRENT_SOURCE_DIR}/tests/events/bridge_page_check.js")
