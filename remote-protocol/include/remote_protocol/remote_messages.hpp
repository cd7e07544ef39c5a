#pragma once
// The messages of the remote-control server as plain records: what a web remote or companion app
// asks of the desk (`RemoteAction`), what DeZuVodo clients send (`DezuVodoAdd`, `DezuVodoFolder`)
// and the discovery datagram (`Ping`). Reading and writing them as JSON is the server's; these
// records hold values only, so any side of the wire can include them; the type and mode texts
// are here so that the desk that reads them and the web remote that writes them agree.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace remote_protocol {

// Play a cue from its start. `pad`: sent from a pad (a pinned cue skips the repeat guard).
struct PlayCue {
    std::string id;
    bool pad = false;
    friend bool operator==(const PlayCue&, const PlayCue&) = default;
};
// Play a cue from `position`, a fraction of its length (clamped to 0..1 when applied).
struct SeekCue {
    std::string id;
    double position = 0.0;
    bool pad = false;
    friend bool operator==(const SeekCue&, const SeekCue&) = default;
};
struct StopCue {
    std::string id;
    bool pad = false;
    friend bool operator==(const StopCue&, const StopCue&) = default;
};
struct StopAll {
    friend bool operator==(const StopAll&, const StopAll&) = default;
};
struct ResetPlayedCues {
    friend bool operator==(const ResetPlayedCues&, const ResetPlayedCues&) = default;
};
struct ToggleMultiplay {
    friend bool operator==(const ToggleMultiplay&, const ToggleMultiplay&) = default;
};
struct ToggleSelectNextOnPlay {
    friend bool operator==(const ToggleSelectNextOnPlay&, const ToggleSelectNextOnPlay&) = default;
};
// Set an output's volume (clamped to 0..1 when applied).
struct SetOutputVolume {
    std::string id;
    double volume = 0.0;
    friend bool operator==(const SetOutputVolume&, const SetOutputVolume&) = default;
};

// The variants in wire order; the JSON member "type" names them ("play_cue", "seek_cue",
// "stop_cue", "stop_all", "reset_played_cues", "toggle_multiplay", "toggle_select_next_on_play",
// "set_output_volume").
using RemoteAction = std::variant<PlayCue, SeekCue, StopCue, StopAll, ResetPlayedCues, ToggleMultiplay,
                                  ToggleSelectNextOnPlay, SetOutputVolume>;

// The "type" text of each variant, by its index in `RemoteAction`.
inline constexpr std::array<std::string_view, std::variant_size_v<RemoteAction>> remote_action_types{
    "play_cue", "seek_cue", "stop_cue", "stop_all", "reset_played_cues", "toggle_multiplay",
    "toggle_select_next_on_play", "set_output_volume"};

// How uploaded files become cues: "cue_per_file", "one_cue", "multitrack".
enum class DezuVodoMode : std::uint8_t { CuePerFile = 0, OneCue = 1, Multitrack = 2 };
// The "mode" text of each mode, by its value.
inline constexpr std::array<std::string_view, 3> dezuvodo_mode_texts{"cue_per_file", "one_cue", "multitrack"};

// POST /api/dezuvodo/add: file names as the upload route answered them.
struct DezuVodoAdd {
    DezuVodoMode mode = DezuVodoMode::CuePerFile;
    std::vector<std::string> files;
    friend bool operator==(const DezuVodoAdd&, const DezuVodoAdd&) = default;
};

// POST /api/dezuvodo/folder and /folder/done: the folder name and the number of files saved.
struct DezuVodoFolder {
    std::string name;
    std::uint64_t files = 0;
    friend bool operator==(const DezuVodoFolder&, const DezuVodoFolder&) = default;
};

// The discovery datagram: host name, HTTP port, version.
struct Ping {
    std::string name;
    std::uint16_t port = 80;
    std::string version = "0.1.0";
    friend bool operator==(const Ping&, const Ping&) = default;
};

}  // namespace remote_protocol
