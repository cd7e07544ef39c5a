# The audio link's tests talk to a fake peer on loopback. The test programs are made after the
# area files are read, hence the deferred call.
function(_tolvane_link_test_libraries)
  if(TARGET desktop_link_tests)
    target_link_libraries(desktop_link_tests PRIVATE orrinlink_testing)
  endif()
endfunction()
cmake_language(DEFER CALL _tolvane_link_test_libraries)
