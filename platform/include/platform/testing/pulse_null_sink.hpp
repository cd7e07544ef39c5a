#pragma once
// For tests on the private PulseAudio test daemon: a null sink of the test's own, loaded with
// pactl and unloaded when it goes, so tests running side by side never change each other's
// sinks. The shared sinks "out0" and "out1" are for reading only. The sink's description is its
// name, so what the desk says of it (a notice, a device list) names this sink and no other.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "core/expected.hpp"
#include "platform/audio_host.hpp"

namespace platform::testing {

class PulseNullSink {
public:
    // `arguments`: more of the module's arguments ("format=float32le rate=48000").
    explicit PulseNullSink(std::string name, const std::string& arguments = {}) : name_(std::move(name)) {
        const std::string command = "pactl load-module module-null-sink sink_name=" + name_ +
                                    " sink_properties=device.description=" + name_ + (arguments.empty() ? "" : " " + arguments);
        FILE* pipe = ::popen(command.c_str(), "r");
        if (pipe == nullptr) return;
        char line[64] = {};
        if (std::fgets(line, sizeof line, pipe) != nullptr && line[0] >= '0' && line[0] <= '9') {
            module_ = std::atoi(line);
        }
        ::pclose(pipe);
    }
    ~PulseNullSink() {
        if (module_ >= 0) (void)std::system(("pactl unload-module " + std::to_string(module_)).c_str());
    }
    PulseNullSink(const PulseNullSink&) = delete;
    PulseNullSink& operator=(const PulseNullSink&) = delete;

    bool loaded() const noexcept { return module_ >= 0; }
    const std::string& name() const noexcept { return name_; }

private:
    std::string name_;
    int module_ = -1;
};

// The PulseAudio host's output device for `sink`, or why there is none.
inline core::expected<std::unique_ptr<audio::AudioDevice>, std::string> listed_output_device(const PulseNullSink& sink) {
    auto devices = audio::make_pulse_audio_host()->output_devices();
    if (!devices) return core::unexpected(devices.error());
    for (auto& d : *devices) {
        if (d->id().value_or("") == sink.name()) return std::move(d);
    }
    return core::unexpected("the null sink " + sink.name() + " is not listed");
}

}  // namespace platform::testing
