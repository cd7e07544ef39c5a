# Control devices: the connection tasks and the command dispatch are engine coroutines on the
# engine executor (runtime_asio). The fuzz build has no engine executor and fuzzes only the pure
# packet and stream readers, so it leaves the connection code out.
if(TARGET runtime_asio)
  target_link_libraries(tolvane_engine PUBLIC runtime_asio)
else()
  get_target_property(_control_sources tolvane_engine SOURCES)
  list(FILTER _control_sources EXCLUDE REGEX "/src/engine/playback/control/")
  set_property(TARGET tolvane_engine PROPERTY SOURCES ${_control_sources})
endif()
