# The web remote the desk's server hands to browsers. The page program (`tolvane_remote`, C++ on
# the shared controls) is built for WebAssembly with Emscripten in a build tree of its own,
# web-remote-page/ below this one: the same sources configured with Emscripten's toolchain and
# TOLVANE_WASM, of which only that target and what it links are built. Then
# generate/remote_page_files.cmake names its script and module by content and embeds them
# (.incbin, so a megabyte of WebAssembly costs no compile time) in tolvane_remote_page, with the
# start page's template. The program installs the whole file set before its server first starts:
# the start page, those two files and the shared controls' sheets, icons and font under the names
# the page program itself uses for them (remote_page/install_web_remote.hpp).
#
# There is no fallback: without Emscripten the desk would serve a remote that is not there, so
# the configure stops and says what to install.
if(TOLVANE_FUZZ OR TOLVANE_WASM)
  return()
endif()

set(TOLVANE_EMSCRIPTEN_TOOLCHAIN "/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake"
  CACHE FILEPATH "Emscripten's CMake toolchain file, for the web remote's page")
find_program(TOLVANE_EMXX em++)
if(NOT TOLVANE_EMXX OR NOT EXISTS "${TOLVANE_EMSCRIPTEN_TOOLCHAIN}")
  message(FATAL_ERROR "The web remote's page is built with Emscripten, and em++ or its toolchain file "
    "(${TOLVANE_EMSCRIPTEN_TOOLCHAIN}) was not found. Install the Debian package `emscripten` "
    "(scripts/bootstrap installs every package the build needs).")
endif()

include(ExternalProject)
# TOLVANE_WEB_REMOTE_PAGE_BUILD: where that tree is (default: web-remote-page/ below this build).
# The default preset puts it in build/wasm, the wasm preset's own tree, whose configure matches
# this one: `scripts/test` then compiles the shared libraries for WebAssembly once, not twice.
set(TOLVANE_WEB_REMOTE_PAGE_BUILD "" CACHE PATH "Build tree of the web remote's page (empty: web-remote-page/ below this one)")
set(page_build "${TOLVANE_WEB_REMOTE_PAGE_BUILD}")
if(NOT page_build)
  set(page_build "${CMAKE_BINARY_DIR}/web-remote-page")
endif()
set(page_script "${page_build}/web-remote/page/remote.js")
set(page_wasm "${page_build}/web-remote/page/remote.wasm")
# The libraries at -O2 rather than the Release default -O3, for a shorter compile (the wasm preset
# says the same, so the two can share a tree); the page program's target sets its own level and
# link options. A unity build in batches of eight, as the wasm preset's.
ExternalProject_Add(tolvane_remote_build
  SOURCE_DIR "${PROJECT_SOURCE_DIR}"
  BINARY_DIR "${page_build}"
  PREFIX "${CMAKE_BINARY_DIR}/web-remote-page-steps"
  CMAKE_GENERATOR "${CMAKE_GENERATOR}"
  CMAKE_ARGS
    "-DCMAKE_TOOLCHAIN_FILE=${TOLVANE_EMSCRIPTEN_TOOLCHAIN}"
    -DCMAKE_BUILD_TYPE=Release
    "-DCMAKE_C_FLAGS_RELEASE=-O2 -DNDEBUG"
    "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG"
    -DTOLVANE_WASM=ON
    "-DTOLVANE_WARNINGS_AS_ERRORS=${TOLVANE_WARNINGS_AS_ERRORS}"
    -DCMAKE_UNITY_BUILD=ON
    -DCMAKE_UNITY_BUILD_BATCH_SIZE=8
  # Its progress lines start "[page ", so scripts/build-quietly counts its steps into the whole
  # build's one count.
  BUILD_COMMAND "${CMAKE_COMMAND}" -E env "NINJA_STATUS=[page %f/%t] "
    "${CMAKE_COMMAND}" --build "${page_build}" --target tolvane_remote
  # The sub-build decides what is out of date; an unchanged page costs a no-op Ninja run.
  BUILD_ALWAYS TRUE
  BUILD_BYPRODUCTS "${page_script}" "${page_wasm}"
  INSTALL_COMMAND ""
  TEST_COMMAND ""
  USES_TERMINAL_CONFIGURE TRUE
  USES_TERMINAL_BUILD TRUE)

set(page_generator "${CMAKE_CURRENT_SOURCE_DIR}/cmake/generate/remote_page_files.cmake")
set(page_template "${PROJECT_SOURCE_DIR}/web-remote/page/index.html.in")
set(page_generated "${CMAKE_CURRENT_BINARY_DIR}/web-remote-page-files")
add_custom_command(
  OUTPUT "${page_generated}/remote_page_files.cpp"
  COMMAND "${CMAKE_COMMAND}" "-DSCRIPT=${page_script}" "-DWASM=${page_wasm}" "-DTEMPLATE=${page_template}"
          "-DOUTPUT_DIR=${page_generated}" -P "${page_generator}"
  DEPENDS tolvane_remote_build "${page_script}" "${page_wasm}" "${page_template}" "${page_generator}"
  COMMENT "Naming the web remote's page files by content"
  VERBATIM)
add_library(tolvane_remote_page
  "${page_generated}/remote_page_files.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/src/remote_page/install_web_remote.cpp")
tolvane_warnings(tolvane_remote_page)
target_link_libraries(tolvane_remote_page PUBLIC tolvane_app)
target_link_libraries(tolvane PRIVATE tolvane_remote_page)
# The file set names the shared assets as the page program's controls do (shared_ui::served_path).
target_link_libraries(tolvane_server PUBLIC shared_ui_controls)

function(_tolvane_web_remote_tests_setup)
  tolvane_test_program(files_tests desktop_web_remote_files_tests)
  if(files_tests)
    target_link_libraries(${files_tests} PRIVATE tolvane_remote_page)
    target_compile_definitions(${files_tests} PRIVATE
      TOLVANE_CMAKE="${CMAKE_COMMAND}" TOLVANE_PAGE_GENERATOR="${page_generator}"
      TOLVANE_SHARED_UI_ASSETS="${PROJECT_SOURCE_DIR}/shared-ui/assets")
  endif()
endfunction()
cmake_language(DEFER CALL _tolvane_web_remote_tests_setup)

# The built desk serves the page: a process test on a private display.
tolvane_desk_process_test(desktop_web_remote_process SOURCES process-tests/web_remote_process_test.cpp
  LABELS "web_remote_files;window")
