# Audio analysis and its cache: the content sums in tracks/ (part of the model) use libdeflate's
# CRC-32 (zlib's value, several times faster; zlib stays for the tests that cross-check it) and
# libxxhash's XXH3; tempo and key use FFTW3 in single precision.
find_package(PkgConfig REQUIRED)
pkg_check_modules(TOLVANE_SUMS REQUIRED IMPORTED_TARGET libdeflate libxxhash zlib)
pkg_check_modules(TOLVANE_FFTW REQUIRED IMPORTED_TARGET fftw3f)
target_link_libraries(tolvane_engine_model PUBLIC PkgConfig::TOLVANE_SUMS)
# g++ at -Og (the test build) cannot honour xxhash's always_inline hints on the helpers it is
# handed through function pointers, and stops; without the hints they are plain static functions.
string(TOUPPER "${CMAKE_BUILD_TYPE}" build_type)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${build_type}}" MATCHES "-Og")
  target_compile_definitions(tolvane_engine_model PUBLIC XXH_NO_INLINE_HINTS=1)
endif()
target_link_libraries(tolvane_engine_analytics PUBLIC PkgConfig::TOLVANE_FFTW)
