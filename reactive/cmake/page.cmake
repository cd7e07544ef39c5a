# The page interpreter script, embedded in the library as text (reactive/page_script.hpp).
set(page_script_source "${CMAKE_CURRENT_SOURCE_DIR}/page/interpreter.js")
set(page_script_cpp "${CMAKE_CURRENT_BINARY_DIR}/generated/page_script_data.cpp")
add_custom_command(
  OUTPUT "${page_script_cpp}"
  COMMAND "${CMAKE_COMMAND}" -DINPUTS=${page_script_source} -DOUTPUT=${page_script_cpp}
          -DNAMESPACE=reactive::embedded -DARRAY=page_script
          -P "${PROJECT_SOURCE_DIR}/cmake/embed_files.cmake"
  DEPENDS "${page_script_source}" "${PROJECT_SOURCE_DIR}/cmake/embed_files.cmake"
  COMMENT "Embedding the page interpreter script")
target_sources(reactive PRIVATE "${page_script_cpp}")

if(NOT TOLVANE_FUZZ)
  # Where the browser check finds the script and the browser.
  find_program(TOLVANE_CHROMIUM chromium)
  set(page_check_definitions TOLVANE_PAGE_SCRIPT="${page_script_source}")
  if(TOLVANE_CHROMIUM)
    list(APPEND page_check_definitions TOLVANE_CHROMIUM="${TOLVANE_CHROMIUM}")
  endif()
endif()
