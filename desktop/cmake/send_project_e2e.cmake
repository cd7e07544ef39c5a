# Send Project end to end: two running desks on a private X display (xvfb-run -a), in a network
# namespace of the test's own. The lock keeps other tests off the discovery port where no
# namespace can be made.
if(NOT TOLVANE_FUZZ)
  tolvane_desk_e2e_test(desktop_send_project_e2e send_project_e2e_test.cpp LABELS "send;window" PROPERTIES RESOURCE_LOCK udp_27412)
endif()
