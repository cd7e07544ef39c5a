# The engine's JSON reader (engine/json_reader), shared by the remote server's routes and the
# discovery listener's datagrams: nlohmann-json, reached only from .cpp files.
find_package(nlohmann_json REQUIRED)
target_link_libraries(tolvane_engine_model PUBLIC nlohmann_json::nlohmann_json)
