# The Art-Net timecode tasks run on the engine executor (Boost.Asio).
target_link_libraries(tolvane_engine PUBLIC runtime_asio)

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
