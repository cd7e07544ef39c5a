# The Art-Net timecode tasks run on the engine executor (Boost.Asio).
target_link_libraries(tolvane_engine PUBLIC runtime_asio)
