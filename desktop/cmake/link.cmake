# The audio link's tests talk to a fake peer on loopback. The test programs are made after the
# area files are read, hence the deferred call.
function(_tolvane_link_test_libraries)
  if(TARGET desktop_link_tests)
    target_link_libraries(desktop_link_tests PRIVATE orrinlink_testing)
  endif()
endfunction()
cmake_language(DEFER CALL _tolvane_link_test_libraries)

if(TARGET tolvane_engine_link)
  # -Wmismatched-new-delete: g++ 12 misreads Asio's coroutine frame allocator.
  target_compile_options(tolvane_engine_link PRIVATE -Wno-mismatched-new-delete)
endif()
function(_tolvane_link_test_options)
  if(TARGET desktop_link_tests)
    target_compile_options(desktop_link_tests PRIVATE -Wno-mismatched-new-delete)
  endif()
endfunction()
cmake_language(DEFER CALL _tolvane_link_test_options)
