# A project record's field table is checked when compiled. Each snippet in
# tests/data/field_tables/ breaks one rule; its test builds it and passes only when the build
# fails with the message its first line expects ("// expect: <pattern>"). They run one at a time:
# each starts a build in the build tree.
if(NOT TOLVANE_FUZZ)
  file(GLOB field_table_snippets CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/data/field_tables/*.cpp")
  foreach(snippet IN LISTS field_table_snippets)
    get_filename_component(stem "${snippet}" NAME_WE)
    file(STRINGS "${snippet}" expect LIMIT_COUNT 1 REGEX "^// expect: ")
    string(REGEX REPLACE "^// expect: " "" expect "${expect}")
    add_library(field_table_${stem} OBJECT EXCLUDE_FROM_ALL "${snippet}")
    target_link_libraries(field_table_${stem} PRIVATE tolvane_engine_project)
    add_test(NAME field_table_refuses_${stem}
      COMMAND "${CMAKE_COMMAND}" --build "${CMAKE_BINARY_DIR}" --target field_table_${stem})
    set_tests_properties(field_table_refuses_${stem} PROPERTIES LABELS project
      PASS_REGULAR_EXPRESSION "${expect}" RUN_SERIAL TRUE)
  endforeach()
endif()
