# The timecode field (desktop/src/ui/components/timecode_input/, module path
# ui::components::timecode_input): a position typed as a timecode in overwrite mode. The Edit Cue
# window links it for its timecode popup (and so do its toolbar tests); the go track editor will.
if(NOT TOLVANE_FUZZ)
  tolvane_ui_library(tolvane_timecode_input FOLDERS ui/components/timecode_input
    DEPS tolvane_engine_timecode_core reactive runtime)

  # The overwrite listener is checked in a page double under node when node is there (the test
  # says it skipped otherwise).
  tolvane_link_later(TARGETS tolvane_edit_cue PUBLIC LIBS tolvane_timecode_input)
  tolvane_node_page_check(desktop_edit_cue_toolbar_tests TIMECODE_INPUT_PAGE_CHECK
    "${CMAKE_CURRENT_SOURCE_DIR}/tests/edit_cue_toolbar/overwrite_page_check.js")
endif()
