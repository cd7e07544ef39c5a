# libjack for the JACK audio host ("ASIO" devices).
if(NOT TARGET PkgConfig::LIBJACK)
  pkg_check_modules(LIBJACK REQUIRED IMPORTED_TARGET GLOBAL jack)
endif()
target_link_libraries(platform PUBLIC PkgConfig::LIBJACK)
