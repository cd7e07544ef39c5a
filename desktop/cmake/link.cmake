if(TARGET tolvane_engine_link)
  # -Wmismatched-new-delete: g++ 12 misreads Asio's coroutine frame allocator.
  target_compile_options(tolvane_engine_link PRIVATE -Wno-mismatched-new-delete)
endif()
# The audio link's tests talk to a fake peer on loopback.
tolvane_link_later(TARGETS desktop_link_tests LIBS orrinlink_testing OPTIONS -Wno-mismatched-new-delete)
