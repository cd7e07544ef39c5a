# libpulse for the endpoint volume layer (and the audio layers that share the imported target).
if(NOT TARGET PkgConfig::LIBPULSE)
  pkg_check_modules(LIBPULSE REQUIRED IMPORTED_TARGET GLOBAL libpulse)
endif()
target_link_libraries(platform PUBLIC PkgConfig::LIBPULSE)
