# The tags editor (desktop/src/ui/components/tags/, module path ui::components::tags): the
# project's tags from the main window's tool bar and a track's conditions in the Edit Cue window.
# Over the project operations, the application store and the shared controls; it links no
# window, so the tool bar, the Edit Cue window and the tests reach it alike.
if(NOT TOLVANE_FUZZ)
  tolvane_ui_library(tolvane_ui_tags FOLDERS ui/components/tags
    DEPS tolvane_engine_project_ops tolvane_engine_state shared_ui_controls reactive runtime fmt::fmt)
  if(TARGET tolvane_ui_tags)
    tolvane_link_later(TARGETS tolvane_ui_top_bar tolvane_edit_cue PUBLIC LIBS tolvane_ui_tags)
    tolvane_link_later(TARGETS desktop_tags_tests bench_desktop_tags_editor LIBS tolvane_ui_tags WHOLE_STORE)
  endif()
endif()

if(NOT TOLVANE_FUZZ)
  # The editor in a real WebKitGTK page under a private X display (xvfb-run -a): the project's tags
  # and a track's conditions, measured and photographed in both themes.
  tolvane_window_test(desktop_tags_window SOURCES tags_window_test.cpp
    LIBS tolvane_ui_tags shared_ui_controls fmt::fmt LABELS "tags;window")

  # The running desk end to end (xvfb-run -a): a tag typed into the top bar's popup and saved, and
  # a removal that asks and takes the tag's track conditions with it.
  tolvane_desk_e2e_test(desktop_tags_e2e tags_e2e_test.cpp LABELS "tags;window")
endif()
