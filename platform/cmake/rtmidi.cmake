# RtMidi (ALSA sequencer) for the MIDI port layer.
if(NOT TARGET PkgConfig::RTMIDI)
  pkg_check_modules(RTMIDI REQUIRED IMPORTED_TARGET GLOBAL rtmidi)
endif()
target_link_libraries(platform PRIVATE PkgConfig::RTMIDI)
