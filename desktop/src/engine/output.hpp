#pragma once
// Project-level records besides cues: audio outputs (`Output`, `OutputLayout`), cue groups
// (`Group`) and tags (`Tag`) that track tag conditions test.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/eq.hpp"

namespace tolvane::engine {

enum class OutputLayout : std::uint8_t { Stereo = 0, Mono = 1 };

struct Output {
    std::string id{};    // new outputs: core::new_record_id()
    std::string name{};  // "New Output" from the outputs panel
    bool editable = false;
    std::string type{};  // device type text of the outputs panel, kept as given
    OutputLayout mix = OutputLayout::Stereo;
    std::int32_t offset = 0;  // first channel of the output on its device
    std::string device{};  // the device's id text (`audio_device_id`); the peer of a link output
    std::string backup{};  // device used when the primary one fails
    double volume = 1.0;  // linear, 1.0 is unity
    Equalizer eq{};

    // Kept by the device manager and the outputs panel; never written to the project file.
    struct Runtime {
        std::string device_name{};         // the device as last opened
        std::string backup_device_name{};  // the backup device as last opened
        std::uint32_t channels = 0;      // channels of the open stream
        std::uint32_t sample_rate = 0;   // Hz of the open stream
        bool on_backup = false;          // playing on the backup device
        friend bool operator==(const Runtime&, const Runtime&) = default;
    } runtime;

    friend bool operator==(const Output&, const Output&) = default;
};

// A named, coloured group of cues; a cue's `group` holds its id.
struct Group {
    std::string id{};
    std::string name{};
    std::uint64_t color = 0;

    friend bool operator==(const Group&, const Group&) = default;
};

// A project-wide switch; track tag conditions compare `active` with their `requiresactive`.
struct Tag {
    std::string id{};
    std::string name{};
    bool active = false;

    friend bool operator==(const Tag&, const Tag&) = default;
};

// A new output with a fresh id and the given name.
Output new_output(std::string name);

// The id text of an audio device, the one form that outputs, project files, the device tables,
// the device manager and the device watcher name it by: the host word in lower case, a colon and
// the backend's own id ("wasapi:<sink>", "asio:<JACK server>"), so that a file written on a
// Windows desk names its devices the same way.
std::string audio_device_id(std::string_view host, std::string_view backend_id);

// An output's `device` in that form. Earlier builds of ours stored the bare sink or server name
// ("out0"); it names the same device as "wasapi:out0", and so does "WASAPI:out0". Outputs of
// other hosts (the audio link) and empty devices are returned unchanged.
std::string canonical_output_device(std::string_view type, std::string_view device);

}  // namespace tolvane::engine
