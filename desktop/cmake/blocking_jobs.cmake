# Blocking jobs run on the task runtime's blocking pool.
target_link_libraries(tolvane_engine PUBLIC runtime)
