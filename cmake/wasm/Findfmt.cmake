# fmt for the WebAssembly build: Debian's headers (libfmt-dev) in header-only mode; its compiled
# library is built for the host.
include("${CMAKE_CURRENT_LIST_DIR}/host_headers.cmake")
if(NOT TARGET fmt::fmt)
  tolvane_wasm_host_headers(fmt_include fmt)
  add_library(fmt::fmt INTERFACE IMPORTED GLOBAL)
  target_include_directories(fmt::fmt INTERFACE "${fmt_include}")
  target_compile_definitions(fmt::fmt INTERFACE FMT_HEADER_ONLY=1)
endif()
set(fmt_FOUND TRUE)
