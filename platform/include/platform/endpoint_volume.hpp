#pragma once
// The master volume of an audio output endpoint, on the scalar scale 0.0 (silent) .. 1.0 (full).
// On Linux an endpoint is a PulseAudio sink (also served by PipeWire) named by its sink name;
// its scalar level is the sink's volume relative to 100 %. The calls block (they talk to the
// sound server): run them off the UI thread. The test double is
// platform/testing/in_memory_endpoint_volume.hpp.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class EndpointVolume {
public:
    virtual ~EndpointVolume() = default;
    // The endpoint's level limited to 0..1; none when the endpoint or the server cannot be reached.
    virtual std::optional<double> read_volume(std::string_view endpoint_id) = 0;
    // Sets every channel of the endpoint to `level` (the caller limits it to 0..1); false on failure.
    virtual bool set_volume(std::string_view endpoint_id, double level) = 0;
};

// The PulseAudio implementation: one short connection per call to the server the environment
// names (PULSE_SERVER / PULSE_CLIENTCONFIG / the user's default); never spawns a daemon.
std::unique_ptr<EndpointVolume> make_pulse_endpoint_volume();

}  // namespace platform
