/*
 * Derives names for control and go tracks that have autoname set, and returns only those that
 * differ from the current name; the project itself is read and never changed. Both refresh
 * overloads run the same loop, over every cue or over chosen ones. Control names come from the
 * device and the command, go names from the action and its target. The label functions at the end
 * map enum values to fixed text, and the one for go actions also supplies the start of each go
 * track's name.
 */
#include "engine/auto_names.hpp"

#include <algorithm>
#include <ranges>
#include <unordered_map>

#include <fmt/core.h>

#include "core/overloaded.hpp"

namespace tolvane::engine {
namespace {

using core::Overloaded;

constexpr std::string_view separator = " \u00B7 ";  // space, middle dot, space

// Control devices are searched first, so an id present in both lists takes the control device's
// name. An unknown id gives an empty string, which the caller treats just like a device without a
// name.
std::string device_name(const AutoNameInputs& project, std::string_view id) {
    const auto control = std::find_if(project.control_devices.begin(), project.control_devices.end(),
                                      [&](const ControlDevice& d) { return d.id == id; });
    if (control != project.control_devices.end()) return control->name;
    const auto midi = std::find_if(project.midi_devices.begin(), project.midi_devices.end(),
                                   [&](const MidiDevice& d) { return d.id == id; });
    return midi != project.midi_devices.end() ? midi->name : std::string();
}

// The outer visit picks the command family and the inner ones the concrete command. There is no
// catch-all branch, so a new alternative does not compile until it is given a label here. An unset
// command, or a custom one with empty text, gives an empty label.
std::string command_label(const ControlCommand& command) {
    return std::visit(
        Overloaded{
            [](const std::monostate&) { return std::string(); },
            [](const GrandMaCommand& c) {
                return std::visit(Overloaded{[](const GrandMaCustom& x) { return x.text; },
                                             [](const GrandMaCustomDuration& x) { return x.text; }},
                                  c);
            },
            [](const BehringerCommand& c) { return c.text; },
            [](const SqCommand& c) {
                return std::visit(
                    Overloaded{[](const SqMidi& x) { return x.text; },
                               [](const SqScene& x) { return fmt::format("Scene {}", x.number); },
                               [](const SqFaderCmd& x) {
                                   return fmt::format("{} {} {} dB", mixer_route_label(x.target), x.channel, x.level);
                               }},
                    c);
            },
            [](const ControlAction& c) {
                // Every branch of a visit must return the same type, which is why the fixed texts
                // are wrapped in std::string.
                return std::visit(
                    Overloaded{[](const ActionCustom& x) { return x.text; },
                               [](const ActionSnapshot& x) { return fmt::format("Snapshot {}", x.number); },
                               [](const ActionNextSnapshot&) { return std::string("Next Snapshot"); },
                               [](const ActionPreviousSnapshot&) { return std::string("Previous Snapshot"); },
                               [](const ActionFader& x) { return fmt::format("Fader {} {} dB", x.channel, x.level); },
                               [](const ActionMute& x) {
                                   return fmt::format("{} {}", x.on ? "Mute" : "Unmute", x.channel);
                               }},
                    c);
            },
            [](const MidiCommand& c) {
                return std::visit(
                    Overloaded{[](const MidiNoteOn& x) { return fmt::format("Note On {}", x.note); },
                               [](const MidiNoteOff& x) { return fmt::format("Note Off {}", x.note); },
                               [](const MidiProgramChange& x) { return fmt::format("Program {}", x.program); },
                               [](const MidiControlChange& x) { return fmt::format("CC {} {}", x.controller, x.value); },
                               [](const MidiCustom& x) { return x.text; }},
                    c);
            },
        },
        command);
}

// Falls back step by step: a device "Desk" with the label "Scene 4" gives "Desk · Scene 4", either
// part alone stands without the separator, and with neither the name is "Control", so the result
// is never empty.
std::string control_track_name(const AutoNameInputs& project, const ControlTrack& track) {
    const std::string device = device_name(project, track.device);
    const std::string label = command_label(track.command);
    if (!device.empty() && !label.empty()) return device + std::string(separator) + label;
    if (!device.empty()) return device;
    if (!label.empty()) return label;
    return "Control";
}

// The index is keyed by cue id and is consulted only by the four actions that target a cue. A
// target that can't be found leaves the bare action label.
std::string go_track_name(const AutoNameInputs& project, const std::unordered_map<std::string_view, const Cue*>& cues,
                          const GoTrack& go) {
    const std::string label(go_action_label(go.mode));
    // Every other action returns from inside the switch, so the code after it runs only for
    // actions with a cue target. A new action without a case here would also drop through to the
    // cue lookup.
    switch (go.mode) {
        case GoAction::StopAllCues:
        case GoAction::StopAllCuesBefore: return label;
        case GoAction::TimecodeStart:
        case GoAction::TimecodeStop: {
            const auto source = std::find_if(project.timecode_sources.begin(), project.timecode_sources.end(),
                                             [&](const TimecodeSource& s) { return s.id == go.target; });
            if (source == project.timecode_sources.end() || source->name.empty()) return label;
            return label + " " + source->name;
        }
        case GoAction::Wait: {
            // Only whole seconds are shown. 3725 gives 3725 / 3600 = 1, 3725 / 60 % 60 = 62 % 60 =
            // 2 and 3725 % 60 = 5, so "Wait 01:02:05". Hours are not wrapped: 360000 seconds reads
            // 100:00:00.
            const std::uint64_t s = go.startoverride.secs;
            return fmt::format("{} {:02}:{:02}:{:02}", label, s / 3600, s / 60 % 60, s % 60);
        }
        case GoAction::SelectCue:
        case GoAction::PlayCue:
        case GoAction::StopCue:
        case GoAction::StopLoop: break;
    }
    const auto cue = cues.find(go.target);
    if (cue == cues.end()) return label;
    // The number is padded to at least three digits: cue 7 named "Intro" gives "Play Cue 007 ·
    // Intro", while 1000 keeps its four digits.
    std::string name = fmt::format("{} {:03}", label, cue->second->number);
    if (!cue->second->name.empty()) name += std::string(separator) + cue->second->name;
    return name;
}

// A template, so that a lazy range of all indices and a caller's span share one loop. Each index
// must be below the number of cues, as it is used unchecked. Results follow the order of the
// indices, and a repeated index repeats its renames.
template <class CueIndices>
std::vector<TrackRename> renames_in(const AutoNameInputs& project, const CueIndices& cue_indices) {
    // Built only when a go track needs it: a show without one pays nothing for its cues.
    std::unordered_map<std::string_view, const Cue*> cues_by_id;
    bool indexed = false;

    std::vector<TrackRename> renames;
    for (const std::size_t c : cue_indices) {
        const auto& tracks = project.cues[c].tracks;
        for (std::size_t t = 0; t < tracks.size(); ++t) {
            const Track& track = tracks[t];
            if (!track.autoname) continue;
            std::string name;
            if (const auto* control = track.control()) {
                name = control_track_name(project, *control);
            } else if (const auto* go = track.go()) {
                if (!indexed) {
                    cues_by_id.reserve(project.cues.size());
                    // The keys view each cue's id and the values point into project.cues, so the
                    // loop must bind by reference; a copy would leave both dangling. If two cues
                    // share an id, the first one is kept.
                    for (const Cue& cue : project.cues) cues_by_id.try_emplace(cue.id, &cue);
                    indexed = true;
                }
                name = go_track_name(project, cues_by_id, *go);
            } else {
                continue;  // audio and click names are never derived
            }
            // Unchanged names are dropped, so once the renames are applied a second pass over the
            // same data returns nothing. The entry identifies the track by cue index and track
            // index, which hold only while neither list is reordered.
            if (name != track.name) renames.push_back({c, t, std::move(name)});
        }
    }
    return renames;
}

}  // namespace

std::vector<TrackRename> refresh_auto_track_names(const AutoNameInputs& project) {
    return renames_in(project, std::views::iota(std::size_t{0}, project.cues.size()));
}

// The indices limit which tracks are renamed, not which cues can be targets: those are looked up
// in the whole project. After a cue's number or name changes, the cues whose go tracks point at it
// must be among the indices too.
std::vector<TrackRename> refresh_auto_track_names(const AutoNameInputs& project, std::span<const std::size_t> cue_indices) {
    return renames_in(project, cue_indices);
}

// The returned view refers to a string literal, so it stays valid for the whole run. The empty
// result after the switch is reached only by a value that is none of the enumerators; the label
// functions below work the same way.
std::string_view eq_band_type_label(BandType type) noexcept {
    switch (type) {
        case BandType::Peak: return "Peak";
        case BandType::LowShelf: return "LowShelf";
        case BandType::HighShelf: return "HighShelf";
        case BandType::LowCut: return "LowCut";
        case BandType::HighCut: return "HighCut";
        case BandType::Notch: return "Notch";
        case BandType::Tilt: return "Tilt";
    }
    return "";
}

std::string_view trigger_mode_label(Trigger trigger) noexcept {
    switch (trigger) {
        case Trigger::AfterPreviousWithDelay: return "After previous";
        case Trigger::ImmediateWithDelay: return "Immediately";
        case Trigger::WithPreviousWithDelay: return "With previous";
        case Trigger::AtMarker: return "At marker";
        case Trigger::EndAtMarker: return "End at marker";
        case Trigger::SyncToClick: return "Sync to click";
    }
    return "";
}

std::string_view frame_rate_label(FrameRate rate) noexcept {
    switch (rate) {
        case FrameRate::Fps24: return "24";
        case FrameRate::Fps25: return "25";
        case FrameRate::Fps2997Df: return "29.97 DF";
        case FrameRate::Fps30: return "30";
    }
    return "";
}

// These texts become part of go track names, so changing one makes the next refresh report a
// rename for every automatically named go track in its range that uses that action.
std::string_view go_action_label(GoAction action) noexcept {
    switch (action) {
        case GoAction::SelectCue: return "Select Cue";
        case GoAction::PlayCue: return "Play Cue";
        case GoAction::StopCue: return "Stop Cue";
        case GoAction::StopLoop: return "Stop Loop";
        case GoAction::StopAllCues: return "Stop All Cues";
        case GoAction::StopAllCuesBefore: return "Stop All Cues Before";
        case GoAction::TimecodeStart: return "Timecode Start";
        case GoAction::TimecodeStop: return "Timecode Stop";
        case GoAction::Wait: return "Wait";
    }
    return "";
}

}  // namespace tolvane::engine
