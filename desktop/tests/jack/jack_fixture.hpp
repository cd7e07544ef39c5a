#pragma once
// The private JACK server that the ctest fixture `jack` starts for the run: its name, read from
// the file the fixture names in TOLVANE_JACK_SERVER_FILE; empty outside the fixture.
#include <cstdlib>
#include <fstream>
#include <string>

namespace playback_test {

inline std::string fixture_server() {
    const char* file = std::getenv("TOLVANE_JACK_SERVER_FILE");
    std::ifstream in(file ? file : "");
    std::string name;
    std::getline(in, name);
    return name;
}

}  // namespace playback_test
