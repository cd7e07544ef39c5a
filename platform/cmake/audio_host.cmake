# The audio host layer's PulseAudio backend.
if(NOT TARGET PkgConfig::LIBPULSE)
  pkg_check_modules(LIBPULSE REQUIRED IMPORTED_TARGET libpulse)
endif()
target_link_libraries(platform PUBLIC PkgConfig::LIBPULSE)
