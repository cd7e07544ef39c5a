# Settings of the WebAssembly build (preset `wasm`, TOLVANE_WASM): the libraries the shared
# controls need, compiled with em++, and the pure-rule test programs, run under node.

# The pure-rule tests this build runs: test files and test folders (every file below), relative to
# the source root, one per line. Only tests that need no threads, processes, sockets or desktop
# libraries belong here (death tests are written EXPECT_DEATH_IF_SUPPORTED: node cannot fork). A
# test program is made of the listed files of its native program (a library's tests/*.cpp, or one
# folder under tests/), so it keeps its native name and label: a new shared-ui folder is one line
# `shared-ui/tests/<area>`, then `ctest --preset wasm -L <area>`.
set(TOLVANE_WASM_TESTS
  core/tests/debug_quote_test.cpp
  core/tests/duration_test.cpp
  core/tests/duration_text_test.cpp
  core/tests/log_limit_test.cpp
  core/tests/log_test.cpp
  reactive/tests/reactive
  shared-ui/tests/assets
  shared-ui/tests/controls
  shared-ui/tests/hold_key
  shared-ui/tests/list
  shared-ui/tests/list_component
  shared-ui/tests/events/key_events_test.cpp
  shared-ui/tests/menus
  shared-ui/tests/pad_grid
  shared-ui/tests/row_component
  shared-ui/tests/rows
  shared-ui/tests/styles
  shared-ui/tests/text/cue_text_format_test.cpp
  shared-ui/tests/text/time_clock_test.cpp
  shared-ui/tests/text/stepper_test.cpp
  shared-ui/tests/text/stepper_text_test.cpp
  web-remote/tests
)

# - C++ exceptions are caught (Emscripten's default turns every throw into an abort).
# - The tasks' symmetric transfer (an await_suspend that returns the next coroutine) is a
#   guaranteed tail call, which clang 14 can only emit for WebAssembly with the tail-call feature
#   (node 20, Chrome 112, Firefox 121, Safari 18.2 run it).
# - Emscripten 3.1.6's libc++ has only <experimental/coroutine> (core/coroutine.hpp), which
#   clang 14 reports as deprecated.
# - Test programs read the source tree through node's file system (NODERAWFS) and end with main's
#   exit status; they compile the module synchronously, since Emscripten 3.1.6 would fetch() the
#   .wasm file as a URL under node 18 and later.
# - node runs them with the tail-call feature on (Debian 12's node 18 has it behind this flag;
#   later ones accept it).
set(CMAKE_CROSSCOMPILING_EMULATOR "${NODE_JS_EXECUTABLE};--experimental-wasm-return-call")
add_compile_options(-fexceptions -mtail-call -Wno-deprecated-experimental-coroutine)
add_link_options(-fexceptions -mtail-call -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1 -sNODERAWFS=1
  -sWASM_ASYNC_COMPILATION=0)

# Emscripten's optimising link runs node on Debian's acorn (node-acorn, under /usr/share/nodejs),
# which a node from outside Debian does not search.
set(CMAKE_CXX_LINKER_LAUNCHER "${CMAKE_COMMAND}" -E env NODE_PATH=/usr/share/nodejs)
