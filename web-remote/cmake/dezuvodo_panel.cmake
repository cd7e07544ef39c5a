# The DeZuVodo panel's browser side (page/files.js) runs its test in headless Chromium, natively
# only: node has no browser to start.
if(TOLVANE_FUZZ OR TOLVANE_WASM OR NOT TARGET web_remote_dezuvodo_panel_tests)
  return()
endif()
find_program(TOLVANE_CHROMIUM chromium)
target_compile_definitions(web_remote_dezuvodo_panel_tests PRIVATE
  TOLVANE_WEB_REMOTE_PAGE="${CMAKE_CURRENT_SOURCE_DIR}/page")
if(TOLVANE_CHROMIUM)
  target_compile_definitions(web_remote_dezuvodo_panel_tests PRIVATE TOLVANE_CHROMIUM="${TOLVANE_CHROMIUM}")
endif()
