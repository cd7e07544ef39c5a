#pragma once
// What consoles and controllers ask of the main window, as plain values:
//   TransportCommand  the four transport buttons: MIDI machine control from a MIDI input or an
//                     Allen & Heath SQ console, the GPIO buttons of a Behringer Wing;
//   PlaybackAction    the playback commands of the OSC control input.
// Both travel in MainWindowEvent (engine/events/main_window_event.hpp). Values in declaration
// order are what option lists and the one-byte transport value use.
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

namespace tolvane::engine {

enum class TransportCommand : std::uint8_t { Play = 0, Stop = 1, Next = 2, Previous = 3 };

// "Play", "Stop", "Next", "Previous": also the command's text in log records.
constexpr std::string_view transport_command_label(TransportCommand command) noexcept {
    switch (command) {
        case TransportCommand::Play: return "Play";
        case TransportCommand::Stop: return "Stop";
        case TransportCommand::Next: return "Next";
        case TransportCommand::Previous: return "Previous";
    }
    return "";
}

namespace playback_action {
// Play the cue with that number, or the selected cue without one.
struct Go {
    std::optional<std::uint32_t> cue_number;
    friend bool operator==(const Go&, const Go&) = default;
};
// Stop the cue with that number, or the selected cue without one.
struct Stop {
    std::optional<std::uint32_t> cue_number;
    friend bool operator==(const Stop&, const Stop&) = default;
};
struct Next {
    friend bool operator==(const Next&, const Next&) = default;
};
struct Previous {
    friend bool operator==(const Previous&, const Previous&) = default;
};
// Every cue but those protected from stop-all.
struct StopAll {
    friend bool operator==(const StopAll&, const StopAll&) = default;
};
// Every cue, protected ones included.
struct ForceStopAll {
    friend bool operator==(const ForceStopAll&, const ForceStopAll&) = default;
};
}  // namespace playback_action

using PlaybackAction = std::variant<playback_action::Go, playback_action::Stop, playback_action::Next,
                                    playback_action::Previous, playback_action::StopAll, playback_action::ForceStopAll>;

}  // namespace tolvane::engine
