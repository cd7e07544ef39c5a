# The Import Cues window (desktop/src/ui/windows/import_cues/, module path ui::windows::import_cues),
# built into the main window's library, which opens it. Every test folder named import_cues* tests it
# through that library.
if(NOT TOLVANE_FUZZ)
  file(GLOB import_cues_window_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/src/ui/windows/import_cues/*.cpp")
  tolvane_link_later(TARGETS tolvane_main_window SOURCES ${import_cues_window_sources})
  tolvane_link_later(MATCHING "^desktop_import_cues.*_tests$" LIBS tolvane_main_window WHOLE_STORE)
endif()

if(NOT TOLVANE_FUZZ)
  # The Import Cues window in a real WebKitGTK page under a private X display (xvfb-run -a): opened by
  # its opener over another show, cues picked by real clicks, photographed in both themes.
  tolvane_window_test(desktop_import_cues_window SOURCES import_cues_window_test.cpp
    LIBS tolvane_main_window PkgConfig::TOLVANE_GTK3 fmt::fmt LABELS "import;window")
endif()

if(NOT TOLVANE_FUZZ)
  # Import Cues end to end through the running desk under a private X display: the menu by keys, the
  # GTK file dialog answered by a typed path, cues picked by clicks, Import, Ctrl+S.
  tolvane_desk_e2e_test(desktop_import_cues_e2e import_cues_e2e_test.cpp LABELS "import;window")
endif()
