// Endpoint volume on PulseAudio: a connection of its own per call, so calls from different worker
// threads share nothing; each call is bounded by the sound-server call deadline.
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "platform/endpoint_volume.hpp"
#include "pulse_call.hpp"

namespace platform {
namespace {

using audio::pulse::CallConnection;

// found separates a sink that was reported from a query that finished without one, since volume
// alone cannot show it.
struct SinkVolume {
    bool found = false;
    pa_cvolume volume{};
};

// libpulse calls this once for the sink and again with a non-zero eol at the end of the list or on
// an error. info is valid only during the call, so the volume is copied out.
void on_sink_info(pa_context*, const pa_sink_info* info, int eol, void* userdata) {
    if (eol != 0 || info == nullptr) return;
    auto* out = static_cast<SinkVolume*>(userdata);
    out->found = true;
    out->volume = info->volume;
}

void on_success(pa_context*, int success, void* userdata) { *static_cast<bool*>(userdata) = success != 0; }

std::optional<SinkVolume> sink_volume(CallConnection& connection, const std::string& name) {
    SinkVolume sink;
    // The query can complete although no sink has this name, so a finished wait is not enough.
    if (!connection.wait(pa_context_get_sink_info_by_name(connection.context(), name.c_str(), &on_sink_info, &sink)) ||
        !sink.found) {
        return std::nullopt;
    }
    return sink;
}

class PulseEndpointVolume final : public EndpointVolume {
public:
    std::optional<double> read_volume(std::string_view endpoint_id) override {
        CallConnection connection;
        if (!connection.open({}, "tolvane endpoint volume")) return std::nullopt;
        const auto sink = sink_volume(connection, std::string(endpoint_id));
        if (!sink) return std::nullopt;
        // The loudest channel stands for the whole sink: channels at 40% and 60% read as 0.6. A
        // sink amplified to 150% reads as 1.0 after the clamp.
        const double level = static_cast<double>(pa_cvolume_max(&sink->volume)) / PA_VOLUME_NORM;
        return std::clamp(level, 0.0, 1.0);
    }

    bool set_volume(std::string_view endpoint_id, double level) override {
        // A NaN would pass through std::clamp unchanged and reach lround, so non-finite levels are
        // refused before connecting.
        if (!std::isfinite(level)) return false;
        const std::string name(endpoint_id);
        CallConnection connection;
        if (!connection.open({}, "tolvane endpoint volume")) return false;
        const auto sink = sink_volume(connection, name);
        if (!sink) return false;
        pa_cvolume volume;
        const auto value = static_cast<pa_volume_t>(std::lround(std::clamp(level, 0.0, 1.0) * PA_VOLUME_NORM));
        // The sink is queried first for its channel count. Each channel then gets the same value:
        // level 0.5 sets all of them to half of PA_VOLUME_NORM.
        pa_cvolume_set(&volume, sink->volume.channels, value);
        bool ok = false;
        return connection.wait(pa_context_set_sink_volume_by_name(connection.context(), name.c_str(), &volume,
                                                                  &on_success, &ok))
                   .has_value() &&
               ok;
    }
};

}  // namespace

std::unique_ptr<EndpointVolume> make_pulse_endpoint_volume() { return std::make_unique<PulseEndpointVolume>(); }

}  // namespace platform
