# The shared style head and the embedded style sheets, font and icons that start-up hands to the
# page protocol.
target_link_libraries(tolvane_process PUBLIC shared_ui_controls)
