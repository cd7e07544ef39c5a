// The main of the programs that start desks: the whole program runs again inside a network
// namespace of its own where only the loopback exists, so the desks it starts, and what it sends
// to them, meet no port, peer or desk of the machine (a desk beside it holding the MIDI or OSC
// ports changes nothing). Exit 77, which ctest counts as a skip: no namespace can be made here.
// Its desks play on a sound server of the program's own, started before that second run and
// stopped after it: on one shared with the tests running beside it, a desk sees their sinks come
// and go and says so in notifications the tests count and photograph. The second run reads the
// areas' arguments (test_areas.hpp): a folder's desk tests are one program.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "../tests/support/private_network.hpp"
#include "private_sound_server.hpp"
#include "test_areas.hpp"

int main(int argc, char** argv) {
    // A test that asks for a routed network runs again in one made inside this one: that run is
    // already private and goes straight to the tests.
    if (!test_support::in_any_private_network()) {
        const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe");
        const process_test_support::PrivateSoundServer sound(
            std::filesystem::temp_directory_path() /
            ("tolvane-sound-" + program.filename().string() + "-" + std::to_string(::getpid())));
        if (!sound.started()) {
            std::fprintf(stderr, "the program's own PulseAudio daemon did not start\n");
            return 1;
        }
        const std::vector<std::string> arguments(argv + 1, argv + argc);
        const int status = test_support::run_program_in_private_network(program.string(), arguments);
        if (status == 77) std::fprintf(stderr, "no network namespace can be made here (needs root): skipped\n");
        return status;
    }
    testing::InitGoogleTest(&argc, argv);
    if (const auto status = test_areas::apply_arguments(argc, argv)) {
        return *status;
    }
    return RUN_ALL_TESTS();
}
