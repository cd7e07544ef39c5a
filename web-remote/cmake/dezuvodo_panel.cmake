# The DeZuVodo panel's browser side (page/files.js) runs its tests in headless Chromium, with the
# page's interpreter for the whole way from a drop to the panel; natively only: node has no
# browser to start.
if(TOLVANE_FUZZ OR TOLVANE_WASM OR NOT TARGET web_remote_dezuvodo_panel_tests)
  return()
endif()
find_program(TOLVANE_CHROMIUM chromium)
if(TOLVANE_CHROMIUM)
  target_compile_definitions(web_remote_dezuvodo_panel_tests PRIVATE
    TOLVANE_CHROMIUM="${TOLVANE_CHROMIUM}"
    TOLVANE_WEB_REMOTE_PAGE="${CMAKE_CURRENT_SOURCE_DIR}/page"
    TOLVANE_INTERPRETER_SCRIPT="${PROJECT_SOURCE_DIR}/reactive/page/interpreter.js")
endif()
