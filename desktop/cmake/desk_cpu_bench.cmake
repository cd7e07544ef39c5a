# The desk's CPU benchmark starts the real program: it needs the program's path and the program
# built first.
if(NOT TOLVANE_FUZZ)
  function(_tolvane_desk_cpu_bench_setup)
    if(TARGET bench_desktop_desk_cpu AND TARGET tolvane)
      target_compile_definitions(bench_desktop_desk_cpu PRIVATE TOLVANE_BINARY="$<TARGET_FILE:tolvane>")
      add_dependencies(bench_desktop_desk_cpu tolvane)
    endif()
  endfunction()
  cmake_language(DEFER CALL _tolvane_desk_cpu_bench_setup)
endif()
