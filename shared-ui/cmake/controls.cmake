# `shared_ui` holds the message records and is meant to be headers only, but tolvane_library
# globs src/ by default, so it also picked up the controls' sources (which need reactive and the
# src/ include root it does not have). Keep those in `shared_ui_controls` alone.
get_target_property(shared_ui_type shared_ui TYPE)
if(shared_ui_type STREQUAL "STATIC_LIBRARY")
  get_target_property(shared_ui_sources shared_ui SOURCES)
  list(FILTER shared_ui_sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/src/")
  if(NOT shared_ui_sources)
    set(shared_ui_sources "${CMAKE_CURRENT_BINARY_DIR}/shared_ui_records.cpp")
    file(WRITE "${shared_ui_sources}" "// The message records are headers only.\n")
  endif()
  set_property(TARGET shared_ui PROPERTY SOURCES ${shared_ui_sources})
endif()
