# The Batch Edit Cues window (desktop/src/ui/windows/batch_edit/, module path ui::windows::batch_edit),
# built into the main window's library, which opens it. Every test folder named batch_edit* tests it
# through that library.
if(NOT TOLVANE_FUZZ)
  file(GLOB batch_edit_window_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/src/ui/windows/batch_edit/*.cpp")
  tolvane_link_later(TARGETS tolvane_main_window SOURCES ${batch_edit_window_sources})
  tolvane_link_later(MATCHING "^desktop_batch_edit.*_tests$" LIBS tolvane_main_window WHOLE_STORE)
endif()

# The window in a real WebKitGTK window on a private X display (xvfb-run -a), opened by the menu's
# opener, measured and photographed in both themes; and end to end through the running desk.
if(NOT TOLVANE_FUZZ)
  tolvane_window_test(desktop_batch_edit_window_page SOURCES batch_edit_window_test.cpp
    LIBS tolvane_main_window PkgConfig::TOLVANE_GTK3 fmt::fmt LABELS "batch_edit;window")
endif()

if(NOT TOLVANE_FUZZ)
  tolvane_desk_e2e_test(desktop_batch_edit_e2e batch_edit_e2e_test.cpp LABELS "batch_edit;window")
endif()
