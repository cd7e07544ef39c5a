if(NOT TOLVANE_FUZZ)
  # The running desk end to end (xvfb-run -a, the private PulseAudio daemon): go tracks that play
  # in a circle sound once, heard on a null sink's monitor, and the bell names the circle.
  tolvane_desk_e2e_test(desktop_go_circles_e2e go_circles_e2e_test.cpp LABELS "go_tracks;window;pulseaudio" PULSEAUDIO
    PROPERTIES TIMEOUT 600)
endif()
