# Text controls (cue text, text, time and clock fields, stepper).
if(TOLVANE_FUZZ)
  return()
endif()

# The hold-back of a text field runs in the page: its test plays the field's scripts in headless
# Chromium on a virtual clock.
find_program(TOLVANE_CHROMIUM chromium)
if(TOLVANE_CHROMIUM)
  cmake_language(DEFER CALL target_compile_definitions shared_ui_text_tests PRIVATE
                 TOLVANE_CHROMIUM="${TOLVANE_CHROMIUM}")
endif()

# The stepper renders the shared button with its embedded icons; its component tests are built
# once the button and the asset table are in the library.
file(GLOB text_asset_sources "${CMAKE_CURRENT_SOURCE_DIR}/src/assets/*.cpp")
if(NOT EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/src/components/button/button.cpp" OR NOT text_asset_sources)
  set_source_files_properties("${CMAKE_CURRENT_SOURCE_DIR}/tests/text/stepper_test.cpp" PROPERTIES HEADER_FILE_ONLY TRUE)
endif()
