# The LTC cross-check against Debian's libltc, a test-only dependency.
if(NOT TOLVANE_FUZZ)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(TOLVANE_LIBLTC REQUIRED IMPORTED_TARGET ltc)
  function(_tolvane_libltc_test_setup)
    if(TARGET desktop_libltc_tests)
      target_link_libraries(desktop_libltc_tests PRIVATE PkgConfig::TOLVANE_LIBLTC)
    endif()
  endfunction()
  cmake_language(DEFER CALL _tolvane_libltc_test_setup)
endif()

# The clocks' anchor is a sequence lock whose words are relaxed atomics ordered by fences; g++
# warns under ThreadSanitizer that it does not model fences (-Wtsan). Readers of the clock
# include the header, so the option travels with the target.
if(TOLVANE_SANITIZE MATCHES "thread" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(tolvane_engine_timecode_core PUBLIC -Wno-tsan)
endif()
