# Audio sources: the file reader (FFmpeg), rate conversion (libsamplerate), the run-time WMA
# library client (dlopen), and for the tests a stand-in WMA library plus generated media.
find_package(PkgConfig REQUIRED)
pkg_check_modules(TOLVANE_FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil)
pkg_check_modules(TOLVANE_SAMPLERATE REQUIRED IMPORTED_TARGET samplerate)
target_link_libraries(tolvane_engine_playback PUBLIC PkgConfig::TOLVANE_FFMPEG PkgConfig::TOLVANE_SAMPLERATE ${CMAKE_DL_LIBS})

if(NOT TOLVANE_FUZZ)
  # The test program lives in its own folder so that its "executable folder" holds the stand-in
  # libwma.so and nothing else of the build.
  set(sources_test_dir "${CMAKE_CURRENT_BINARY_DIR}/sources-tests")
  set(stub_source "${CMAKE_CURRENT_SOURCE_DIR}/tests/sources/wma_stub/stub_wma.c")
  function(_tolvane_wma_stub target folder)
    add_library(${target} SHARED "${stub_source}")
    set_target_properties(${target} PROPERTIES OUTPUT_NAME wma LIBRARY_OUTPUT_DIRECTORY "${folder}")
    target_compile_definitions(${target} PRIVATE ${ARGN})
  endfunction()
  _tolvane_wma_stub(wma_stub "${sources_test_dir}")
  _tolvane_wma_stub(wma_stub_abi2 "${sources_test_dir}/abi2" STUB_ABI_VERSION=2)
  _tolvane_wma_stub(wma_stub_no_next "${sources_test_dir}/no-next" STUB_OMIT_NEXT=1)

  # One short file per container and codec, with a known signal, made once per build.
  find_program(TOLVANE_FFMPEG_PROGRAM ffmpeg REQUIRED)
  set(media_dir "${CMAKE_CURRENT_BINARY_DIR}/sources-media")
  set(media_script "${CMAKE_CURRENT_SOURCE_DIR}/tests/sources/make_media.sh")
  add_custom_command(OUTPUT "${media_dir}/stamp"
    COMMAND "${media_script}" "${TOLVANE_FFMPEG_PROGRAM}" "${media_dir}"
    DEPENDS "${media_script}"
    COMMENT "Generating audio test media")
  add_custom_target(sources_media DEPENDS "${media_dir}/stamp")

  function(_tolvane_sources_test_setup)
    if(TARGET desktop_sources_tests)
      set_target_properties(desktop_sources_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${sources_test_dir}")
      target_compile_definitions(desktop_sources_tests PRIVATE TOLVANE_SOURCES_MEDIA="${media_dir}"
        TOLVANE_SOURCES_TEST_DIR="${sources_test_dir}")
      target_link_libraries(desktop_sources_tests PRIVATE PkgConfig::TOLVANE_FFMPEG)
      add_dependencies(desktop_sources_tests sources_media wma_stub wma_stub_abi2 wma_stub_no_next)
    endif()
  endfunction()
  cmake_language(DEFER CALL _tolvane_sources_test_setup)
endif()
