# Audio analysis and its cache: CRC-32 (zlib), XXH3 (libxxhash), FFT for tempo and key (FFTW3,
# single precision).
find_package(PkgConfig REQUIRED)
pkg_check_modules(TOLVANE_ANALYTICS REQUIRED IMPORTED_TARGET zlib libxxhash fftw3f)
target_link_libraries(tolvane_engine PUBLIC PkgConfig::TOLVANE_ANALYTICS)
