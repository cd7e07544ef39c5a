# The remote-control server (desktop/src/server/). Its text rules, JSON readers, password check,
# logins and state snapshot (tolvane_server_rules) need no Asio, so the fuzz build has them; the HTTP
# server itself (tolvane_server) is Boost.Beast on Asio, with gzip through zlib.
find_package(ZLIB REQUIRED)
find_package(nlohmann_json REQUIRED)
set(server_dir "${CMAKE_CURRENT_SOURCE_DIR}/src/server")
set(server_rule_sources text_rules.cpp remote_json.cpp password_check.cpp remote_logins.cpp remote_snapshot.cpp
  dezuvodo_files.cpp remote_publishing.cpp)
list(TRANSFORM server_rule_sources PREPEND "${server_dir}/")
add_library(tolvane_server_rules ${server_rule_sources})
tolvane_warnings(tolvane_server_rules)
target_include_directories(tolvane_server_rules PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/src")
target_link_libraries(tolvane_server_rules PUBLIC tolvane_engine remote_protocol runtime PRIVATE nlohmann_json::nlohmann_json)

if(NOT TOLVANE_FUZZ)
  find_package(Boost 1.81 REQUIRED)
  file(GLOB server_sources CONFIGURE_DEPENDS "${server_dir}/*.cpp")
  list(REMOVE_ITEM server_sources ${server_rule_sources})
  add_library(tolvane_server ${server_sources})
  tolvane_warnings(tolvane_server)
  target_link_libraries(tolvane_server PUBLIC tolvane_server_rules
    PRIVATE runtime_asio Boost::headers ZLIB::ZLIB Threads::Threads)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # -Wmismatched-new-delete: g++ 12 misreads Asio's coroutine frame allocator.
    target_compile_options(tolvane_server PRIVATE -Wno-tsan -Wno-mismatched-new-delete)
  endif()
  target_link_libraries(tolvane_app INTERFACE tolvane_server)
endif()

if(NOT TOLVANE_FUZZ)
  # The server tests talk to a real server through a Beast client and unpack gzip.
  tolvane_link_later(TARGETS desktop_server_tests LIBS runtime_asio Boost::headers ZLIB::ZLIB
    OPTIONS -Wno-mismatched-new-delete)
  tolvane_link_later(TARGETS bench_desktop_remote_server LIBS Boost::headers)
endif()
