# The LTC cross-check against Debian's libltc, a test-only dependency.
if(NOT TOLVANE_FUZZ)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(TOLVANE_LIBLTC REQUIRED IMPORTED_TARGET ltc)
  tolvane_link_later(TARGETS desktop_libltc_tests LIBS PkgConfig::TOLVANE_LIBLTC)
endif()

# The clocks' anchor is a sequence lock whose words are relaxed atomics ordered by fences; g++
# warns under ThreadSanitizer that it does not model fences (-Wtsan). Readers of the clock
# include the header, so the option travels with the target.
if(TOLVANE_SANITIZE MATCHES "thread" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(tolvane_engine_timecode_core PUBLIC -Wno-tsan)
endif()
