#pragma once
// For the benchmarks that play the real desk to a sound server of their own: this process moves
// into a network namespace with only the loopback up (network_namespace.hpp), a PulseAudio daemon
// of its own is started in `root`/pulse (private_sound_server.hpp), and a null sink named `sink`
// takes the desk's sound. Made once for a whole run, before any thread starts (a static of the
// benchmark's); when it goes it stops the daemon and removes `root`, the run's scratch folder.
// Needs root and the PULSEAUDIO_FIXTURE definition; the process tests' helpers on the include
// path. Header only.
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "../../process-tests/private_desk.hpp"
#include "../../process-tests/private_sound_server.hpp"
#include "network_namespace.hpp"

namespace bench_support {

class SoundStage {
public:
    SoundStage(std::filesystem::path root, std::string sink) : root_(std::move(root)), sink_(std::move(sink)) {
        if (!enter_private_network()) {
            error_ = "no network namespace can be made here (needs root)";
            return;
        }
        if (!server_.emplace(root_ / "pulse").started()) {
            error_ = "the private PulseAudio daemon did not start";
            return;
        }
        if (process_test_support::load_null_sink(sink_).empty()) error_ = "the daemon refused the null sink";
    }
    ~SoundStage() {
        server_.reset();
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
    std::optional<process_test_support::PrivateSoundServer> server_;
    std::string error_;
};

}  // namespace bench_support
