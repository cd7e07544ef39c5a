#pragma once
// The device watcher's comparison: each pass lists the sound server's output and input devices
// and their defaults, compares them with the previous pass and yields one event per difference.
// A host whose list cannot be read keeps its previous devices and default for that pass, so a
// failed listing never reports devices as gone. The first pass only records what is there.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace audio_watcher {

struct DeviceInfo {
    std::string id;    // "wasapi:<sink or source name>"
    std::string name;  // the description; the id when there is none
    std::optional<std::string> driver;
    friend bool operator==(const DeviceInfo&, const DeviceInfo&) = default;
};

enum class DeviceEventKind : std::uint8_t { Connected = 0, Disconnected = 1, DefaultInputChanged = 2, DefaultOutputChanged = 3 };

struct DeviceEvent {
    DeviceEventKind kind = DeviceEventKind::Connected;
    DeviceInfo device;  // empty for a default that went without a replacement
    friend bool operator==(const DeviceEvent&, const DeviceEvent&) = default;
};

// One host's listing in one pass; a list that could not be read is none.
struct HostListing {
    std::string name;    // "WASAPI"
    std::string prefix;  // "wasapi:"
    std::optional<std::vector<DeviceInfo>> outputs;
    std::optional<std::vector<DeviceInfo>> inputs;
    std::optional<std::string> default_output;  // id
    std::optional<std::string> default_input;
};

using DeviceTable = std::map<std::string, DeviceInfo>;

struct DeviceSnapshot {
    DeviceTable output_devices;
    DeviceTable input_devices;
    std::map<std::string, std::optional<std::string>> default_output;  // host name -> id
    std::map<std::string, std::optional<std::string>> default_input;
};

// Looks a device up on its host when it is not in a table (for a default's record).
using HostLookup = std::function<std::optional<DeviceInfo>(const std::string& id)>;

// The record of `id`: from `known`, else from its host, else the id as its own name.
DeviceInfo describe_device(const std::string& id, const DeviceTable& known, const HostLookup& lookup = {});

// One pass: the events since `previous` (none on the first pass), which becomes this pass.
std::vector<DeviceEvent> watch_pass(std::optional<DeviceSnapshot>& previous, const std::vector<HostListing>& listing,
                                    const HostLookup& lookup = {});

}  // namespace audio_watcher
