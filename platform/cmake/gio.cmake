# GIO for the real-time priority layer, which asks rtkit on the system bus where the process has
# neither the privilege nor an RLIMIT_RTPRIO.
if(NOT TARGET PkgConfig::TOLVANE_PLATFORM_GIO)
  pkg_check_modules(TOLVANE_PLATFORM_GIO REQUIRED IMPORTED_TARGET GLOBAL gio-2.0)
endif()
target_link_libraries(platform PRIVATE PkgConfig::TOLVANE_PLATFORM_GIO)
