# The page-script checks of the store tests run in headless Chromium when it is installed.
function(_tolvane_state_tests_setup)
  tolvane_test_program(state_tests desktop_state_tests)
  if(state_tests AND TOLVANE_CHROMIUM)
    target_compile_definitions(${state_tests} PRIVATE TOLVANE_CHROMIUM="${TOLVANE_CHROMIUM}")
  endif()
endfunction()
cmake_language(DEFER CALL _tolvane_state_tests_setup)
