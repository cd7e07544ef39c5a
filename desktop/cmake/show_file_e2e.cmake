if(NOT TOLVANE_FUZZ)
  # The running desk end to end (xvfb-run -a): its show file changed by other programs, opened
  # through a link, read-only, and with a name as long as a folder takes.
  tolvane_desk_e2e_test(desktop_show_file_e2e show_file_e2e_test.cpp LABELS "project;window")
endif()
