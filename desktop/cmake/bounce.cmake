# Track bounce: libFLAC encodes the bounced files (its headers stay inside bounce/flac_encoder.cpp;
# the tests decode with it too).
find_package(PkgConfig REQUIRED)
pkg_check_modules(TOLVANE_FLAC REQUIRED IMPORTED_TARGET flac)
target_link_libraries(tolvane_engine_bounce PUBLIC PkgConfig::TOLVANE_FLAC)
