# The gaps benchmark runs the real program (a looping tone cue on a private PulseAudio daemon) and
# floods its inputs with the process tests' helpers and the tests' datagram floods.
if(NOT TOLVANE_FUZZ AND NOT TOLVANE_WASM)
  function(_tolvane_audio_gaps_bench_setup)
    if(TARGET bench_desktop_audio_gaps_bench)
      target_include_directories(bench_desktop_audio_gaps_bench PRIVATE
        "${CMAKE_CURRENT_SOURCE_DIR}/process-tests" "${CMAKE_CURRENT_SOURCE_DIR}/tests")
      target_compile_definitions(bench_desktop_audio_gaps_bench PRIVATE TOLVANE_BINARY="$<TARGET_FILE:tolvane>"
        PULSEAUDIO_FIXTURE="${PROJECT_SOURCE_DIR}/scripts/pulseaudio-fixture")
      add_dependencies(bench_desktop_audio_gaps_bench tolvane)
    endif()
  endfunction()
  cmake_language(DEFER CALL _tolvane_audio_gaps_bench_setup)
endif()
