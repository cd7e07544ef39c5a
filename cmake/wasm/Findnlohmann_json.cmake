# nlohmann_json for the WebAssembly build: Debian's headers (nlohmann-json3-dev).
include("${CMAKE_CURRENT_LIST_DIR}/host_headers.cmake")
if(NOT TARGET nlohmann_json::nlohmann_json)
  tolvane_wasm_host_headers(nlohmann_json_include nlohmann)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
  target_include_directories(nlohmann_json::nlohmann_json INTERFACE "${nlohmann_json_include}")
endif()
set(nlohmann_json_FOUND TRUE)
