/*
 * Builds cues and tracks in one expression, so that a test states only the fields it is about. The
 * track builders return plain values, which a second helper can give a trigger, delay and marker
 * before they are collected into a cue.
 */
#pragma once
// Small builders for cues and tracks in tests.
#include <string>
#include <utility>
#include <vector>

#include "engine/cue.hpp"

#include <ostream>

namespace core {
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Duration.
inline void PrintTo(const Duration& d, std::ostream* os) { *os << d.secs << "s+" << d.nanos << "ns"; }
}  // namespace core

namespace tolvane::engine::test {

inline core::Duration secs(double s) { return core::Duration::from_secs_f64(s); }
inline core::Duration ms(std::uint64_t m) { return core::Duration::from_millis(m); }

// Works on its own copy, so a named track passed in stays unchanged and can be reused.
inline Track with(Track track, Trigger trigger, core::Duration delay = {}, std::int32_t marker = 0) {
    track.trigger = trigger;
    track.delay = delay;
    track.marker = marker;
    return track;
}

// An analysed audio track of `length` seconds (48 kHz) with markers (id, seconds in the file).
inline Track audio(std::string id, double length, std::vector<std::pair<std::int32_t, double>> markers = {}) {
    Track track;
    track.id = std::move(id);
    AudioTrack a;
    SourceInfo info;
    info.samplerate = 48000;
    // Adding 0.5 rounds to the nearest frame, since the cast alone would cut a product just below
    // a whole number.
    info.frames = static_cast<std::uint64_t>(length * 48000.0 + 0.5);
    a.sourceinfo = info;
    for (const auto& [marker_id, at] : markers) a.markers.push_back({marker_id, secs(at)});
    track.kind = std::move(a);
    return track;
}

inline Track click(std::string id, double bpm, std::uint32_t beats, std::uint32_t beatsperbar = 4) {
    return {.id = std::move(id), .kind = ClickTrack{.bpm = bpm, .beats = beats, .beatsperbar = beatsperbar}};
}

inline Track go(std::string id, GoAction action = GoAction::StopAllCues, std::string target = {}) {
    return {.id = std::move(id), .kind = GoTrack{.mode = action, .target = std::move(target)}};
}

inline Track control(std::string id, std::string device, ControlCommand command) {
    return {.id = std::move(id), .kind = ControlTrack{std::move(device), std::move(command)}};
}

// Every cue gets the id "cue". Tests that look cues up by id must set their own.
inline Cue cue_of(std::vector<Track> tracks) { return {.id = "cue", .tracks = std::move(tracks)}; }

}  // namespace tolvane::engine::test
