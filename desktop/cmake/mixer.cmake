# The audio mixing engine chooses stream configurations with audio-watcher and opens devices
# through platform's audio host layer.
target_link_libraries(tolvane_engine PUBLIC audio_watcher)
