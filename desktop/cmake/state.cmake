# The application store (engine/state/) is built on the reactive store and its page documents.
target_link_libraries(tolvane_engine PUBLIC reactive)
