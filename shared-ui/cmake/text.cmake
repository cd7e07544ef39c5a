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
