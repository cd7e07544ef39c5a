# Export: clashing audio names are compared in full Unicode lower case (ICU).
find_package(PkgConfig REQUIRED)
pkg_check_modules(TOLVANE_ICU REQUIRED IMPORTED_TARGET icu-uc)
target_link_libraries(tolvane_engine_export_archive PUBLIC PkgConfig::TOLVANE_ICU)
