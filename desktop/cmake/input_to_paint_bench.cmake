# The input-to-paint benchmark runs the real program on a private PulseAudio daemon and types and
# clicks into it with the process tests' helpers.
if(NOT TOLVANE_FUZZ AND NOT TOLVANE_WASM)
  function(_tolvane_input_to_paint_bench_setup)
    if(TARGET bench_desktop_input_to_paint AND TARGET tolvane)
      target_include_directories(bench_desktop_input_to_paint PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/process-tests")
      target_compile_definitions(bench_desktop_input_to_paint PRIVATE TOLVANE_BINARY="$<TARGET_FILE:tolvane>"
        PULSEAUDIO_FIXTURE="${PROJECT_SOURCE_DIR}/scripts/pulseaudio-fixture")
      add_dependencies(bench_desktop_input_to_paint tolvane)
    endif()
  endfunction()
  cmake_language(DEFER CALL _tolvane_input_to_paint_bench_setup)
endif()
