if(NOT TOLVANE_FUZZ)
  # The running desk end to end (xvfb-run -a, the private PulseAudio daemon) with analysis cache
  # entries that are no files: passed over, named in the log and written again at each start.
  tolvane_desk_e2e_test(desktop_damaged_cache_e2e damaged_cache_e2e_test.cpp LABELS "analytics;window;pulseaudio" PULSEAUDIO
    PROPERTIES TIMEOUT 600)
endif()
