#pragma once
// The master volume of an audio output endpoint, on the scalar scale 0.0 (silent) .. 1.0 (full).
// On Linux an endpoint is a PulseAudio sink (also served by PipeWire) named by its sink name;
// its scalar level is the sink's volume relative to 100 %. The calls block (they talk to the
// sound server): run them off the UI thread.
#include <map>
#include <memory>
#include <optional>
#include <set>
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

// An in-memory double: endpoints exist once given a level; failing ones refuse every call.
class InMemoryEndpointVolume final : public EndpointVolume {
public:
    std::map<std::string, double, std::less<>> levels;
    std::set<std::string, std::less<>> failing;
    int calls = 0;

    std::optional<double> read_volume(std::string_view endpoint_id) override;
    bool set_volume(std::string_view endpoint_id, double level) override;
};

}  // namespace platform
