# The audio-file test lower-cases extensions with full Unicode case mapping (ICU).
find_package(PkgConfig REQUIRED)
pkg_check_modules(TOLVANE_ICU REQUIRED IMPORTED_TARGET icu-uc)
target_link_libraries(tolvane_engine_project_media PUBLIC PkgConfig::TOLVANE_ICU)
