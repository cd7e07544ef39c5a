#pragma once
// MainWindowEvent: what engine tasks and threads that cannot reach the store ask of the main
// window. One unbounded channel, many senders, one receiver (the main window's event loop, on the
// UI thread). A send never waits; a message sent after the main window is gone is dropped.
//
// Each kind is added by the subsystem that sends it; the main window's event loop decides what
// it does.
#include <cstdint>
#include <string>
#include <variant>

#include "engine/fade_curve.hpp"
#include "engine/tracks/go_track.hpp"
#include "runtime/clock.hpp"
#include "runtime/mpsc.hpp"

namespace tolvane::engine {

// A text for the notification list (0 info, 1 warning, 2 error).
struct NoticeEvent {
    std::uint8_t level = 0;
    std::string text;
};

// A go track's time has come.
struct GoTrackEvent {
    std::string target;  // cue id, or timecode source id for the timecode actions
    core::Duration fade_override;
    core::Duration start_override;
    FadeCurve fade_curve = FadeCurve::Linear;
    GoAction action = GoAction::StopAllCuesBefore;
    runtime::TimePoint sent_at{};
};

// An audio track's file changed outside the store (import, add from file): applied in order.
struct TrackChangeEvent {
    std::string cue_id;
    std::string track_id;
    std::string audio_path;
};

using MainWindowEvent = std::variant<NoticeEvent, GoTrackEvent, TrackChangeEvent>;

using MainWindowSender = runtime::mpsc::UnboundedSender<MainWindowEvent>;
using MainWindowReceiver = runtime::mpsc::Receiver<MainWindowEvent>;

}  // namespace tolvane::engine
