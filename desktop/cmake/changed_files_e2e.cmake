if(NOT TOLVANE_FUZZ)
  # The running desk end to end (xvfb-run -a, the private PulseAudio daemon): audio files written
  # over while they play, and stored volumes above a file's true-peak ceiling, heard on a null
  # sink's monitor, with the bell's notices.
  tolvane_desk_e2e_test(desktop_changed_files_e2e changed_files_e2e_test.cpp LABELS "playback;window;pulseaudio" PULSEAUDIO
    PROPERTIES TIMEOUT 600)
endif()
