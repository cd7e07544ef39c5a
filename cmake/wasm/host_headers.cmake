# Header-only libraries for the WebAssembly build come from Debian's packages under /usr/include.
# That folder cannot go on em++'s include path (its C library headers would shadow Emscripten's),
# so each library's folder is linked alone into one folder of the build tree.
function(tolvane_wasm_host_headers out_var)
  set(staged "${CMAKE_BINARY_DIR}/host-headers")
  foreach(folder IN LISTS ARGN)
    if(NOT EXISTS "/usr/include/${folder}")
      message(FATAL_ERROR "/usr/include/${folder} is missing (scripts/bootstrap installs it)")
    endif()
    if(NOT EXISTS "${staged}/${folder}")
      file(MAKE_DIRECTORY "${staged}")
      file(CREATE_LINK "/usr/include/${folder}" "${staged}/${folder}" SYMBOLIC)
    endif()
  endforeach()
  set(${out_var} "${staged}" PARENT_SCOPE)
endfunction()
