# Audio analysis and its cache: the content sums in tracks/ (part of the model) use libdeflate's
# CRC-32 (zlib's value, several times faster; zlib stays for the tests that cross-check it) and
# libxxhash's XXH3; tempo and key use FFTW3 in single precision.
find_package(PkgConfig REQUIRED)
pkg_check_modules(TOLVANE_SUMS REQUIRED IMPORTED_TARGET libdeflate libxxhash zlib)
pkg_check_modules(TOLVANE_FFTW REQUIRED IMPORTED_TARGET fftw3f)
target_link_libraries(tolvane_engine_model PUBLIC PkgConfig::TOLVANE_SUMS)
target_link_libraries(tolvane_engine_analytics PUBLIC PkgConfig::TOLVANE_FFTW)
