# The web remote's page program.
#   web_remote_page    the portable part (every build, so its rules are tested natively): the
#                      in-process bridge between the UI and the page's interpreter, the action
#                      body, the stream's reconnect backoff, the clock offset
#   web_remote_browser what the page needs of the browser: fetch, EventSource, localStorage,
#                      console (WebAssembly build only)
#   tolvane_remote     the page program: remote.js (an ES module exporting createRemote) and
#                      remote.wasm (WebAssembly build only)
tolvane_library(web_remote_page SOURCE_DIRS browser/src INCLUDE browser/include
  DEPS web_remote_core reactive runtime core PRIVATE_DEPS nlohmann_json::nlohmann_json)
if(TARGET web_remote_browser_host_tests)
  target_link_libraries(web_remote_browser_host_tests PRIVATE web_remote_page)
endif()

if(NOT TOLVANE_WASM)
  return()
endif()

tolvane_library(web_remote_browser SOURCE_DIRS browser/web INCLUDE browser/web
  DEPS web_remote_page web_remote_core runtime_web)

file(GLOB page_program_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/app/*.cpp")
add_executable(tolvane_remote ${page_program_sources})
tolvane_warnings(tolvane_remote)
target_link_libraries(tolvane_remote PRIVATE web_remote_browser web_remote_ui web_remote_page runtime_web)
set_target_properties(tolvane_remote PROPERTIES OUTPUT_NAME remote SUFFIX ".js"
  RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/web-remote/page")
# The test programs' settings (exit at the end of main, node's file system, a synchronous
# compile) are wrong for a page: later settings win, so these undo them. The page stays on one
# thread: SharedArrayBuffer would need headers the desk does not send.
target_link_options(tolvane_remote PRIVATE
  -sEXIT_RUNTIME=0 -sNODERAWFS=0 -sWASM_ASYNC_COMPILATION=1 -sENVIRONMENT=web
  -sMODULARIZE=1 -sEXPORT_ES6=1 -sEXPORT_NAME=createRemote -sUSE_PTHREADS=0
  -sEXPORTED_FUNCTIONS=_main,_malloc,_free
  -sEXPORTED_RUNTIME_METHODS=UTF8ToString,stringToUTF8,lengthBytesUTF8
  -sFILESYSTEM=0 -Os
  "SHELL:--pre-js ${CMAKE_CURRENT_SOURCE_DIR}/app/page.js")
set_property(TARGET tolvane_remote APPEND PROPERTY LINK_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/app/page.js"
  "${PROJECT_SOURCE_DIR}/reactive/page/interpreter.js" "${CMAKE_CURRENT_SOURCE_DIR}/page/files.js")
target_compile_options(tolvane_remote PRIVATE -Os)
# The page's interpreter and the DeZuVodo panel's file keeper go in front of the module as they
# are: Emscripten's JS optimizer (Debian's acorn passes) mangles the interpreter's destructuring
# loops. The interpreter defines window.Interpreter and window.WebInterpreter, which page.js uses;
# files.js keeps the picked and dropped files that uploads send (window.remoteFiles).
add_custom_command(TARGET tolvane_remote POST_BUILD
  COMMAND "${CMAKE_COMMAND}" -E cat "${PROJECT_SOURCE_DIR}/reactive/page/interpreter.js"
    "${CMAKE_CURRENT_SOURCE_DIR}/page/files.js" "$<TARGET_FILE:tolvane_remote>"
    > "$<TARGET_FILE:tolvane_remote>.joined"
  COMMAND "${CMAKE_COMMAND}" -E rename "$<TARGET_FILE:tolvane_remote>.joined" "$<TARGET_FILE:tolvane_remote>")
