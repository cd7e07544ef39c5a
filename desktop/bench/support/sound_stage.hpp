#pragma once
// For the benchmarks that play the real desk to a sound server of their own: this process moves
// into a network namespace with only the loopback up (network_namespace.hpp), a PulseAudio daemon
// is started from scripts/pulseaudio-fixture in `root`/pulse, this process and what it starts from
// then on are pointed at it, and a null sink named `sink` takes the desk's sound. Made once for a
// whole run, before any thread starts (a static of the benchmark's); when it goes it stops the
// daemon and removes `root`, the run's scratch folder. Needs root and the PULSEAUDIO_FIXTURE
// definition; the process tests' helpers on the include path. Header only.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "../../process-tests/private_desk.hpp"
#include "network_namespace.hpp"

namespace bench_support {

class SoundStage {
public:
    SoundStage(std::filesystem::path root, std::string sink) : root_(std::move(root)), sink_(std::move(sink)) {
        if (!enter_private_network()) {
            error_ = "no network namespace can be made here (needs root)";
            return;
        }
        const std::filesystem::path pulse = root_ / "pulse";
        if (std::system(("'" + std::string(PULSEAUDIO_FIXTURE) + "' start '" + pulse.string() + "' >/dev/null").c_str()) != 0) {
            error_ = "the private PulseAudio daemon did not start";
            return;
        }
        ::setenv("PULSE_CLIENTCONFIG", (pulse / "client.conf").c_str(), 1);
        if (process_test_support::load_null_sink(sink_).empty()) error_ = "the daemon refused the null sink";
    }
    ~SoundStage() {
        (void)std::system(("'" + std::string(PULSEAUDIO_FIXTURE) + "' stop '" + (root_ / "pulse").string() + "' >/dev/null 2>&1").c_str());
        std::filesystem::remove_all(root_);
    }
    SoundStage(const SoundStage&) = delete;
    SoundStage& operator=(const SoundStage&) = delete;

    // Empty when the namespace, the daemon and the sink are all there.
    const std::string& error() const { return error_; }
    const std::string& sink() const { return sink_; }

private:
    std::filesystem::path root_;
    std::string sink_;
    std::string error_;
};

}  // namespace bench_support
