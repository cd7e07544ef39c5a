# The Import Cues window (desktop/src/ui/windows/import_cues/, module path ui::windows::import_cues),
# built into the main window's library, which opens it. Every test folder named import_cues* tests it
# through that library.
if(NOT TOLVANE_FUZZ)
  file(GLOB import_cues_window_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/src/ui/windows/import_cues/*.cpp")
  function(_tolvane_import_cues_window_setup)
    if(TARGET tolvane_main_window)
      target_sources(tolvane_main_window PRIVATE ${import_cues_window_sources})
    endif()
    get_property(desktop_targets DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(test_target IN LISTS desktop_targets)
      if(test_target MATCHES "^desktop_import_cues.*_tests$")
        target_link_libraries(${test_target} PRIVATE tolvane_main_window)
        target_compile_options(${test_target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-error=maybe-uninitialized>)
      endif()
    endforeach()
  endfunction()
  cmake_language(DEFER CALL _tolvane_import_cues_window_setup)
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
