#pragma once
// MainWindowEvent: what engine tasks and threads that cannot reach the store ask of the main
// window. One unbounded channel, many senders, one receiver (the main window's event loop, on the
// UI thread). A send never waits; a message sent after the main window is gone is dropped.
//
// Each kind is added by the subsystem that sends it; the main window's event loop decides what
// it does.
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "engine/events/queue_budget.hpp"
#include "engine/events/transport_command.hpp"
#include "engine/fade_curve.hpp"
#include "engine/tracks/go_track.hpp"
#include "remote_protocol/remote_messages.hpp"
#include "runtime/clock.hpp"
#include "runtime/mpsc.hpp"
#include "runtime/oneshot.hpp"

namespace tolvane::engine {

// A text for the notification list (0 info, 1 warning, 2 error).
struct NoticeEvent {
    std::uint8_t level = 0;
    std::string text;
};

// A play of a cue that go tracks asked for: the cue, and where in it it began (a fraction of its
// length, as the play was given it).
struct GoStart {
    std::string cue;
    double position = 0.0;
    friend bool operator==(const GoStart&, const GoStart&) = default;
};

// A go track's time has come.
struct GoTrackEvent {
    std::string target;  // cue id, or timecode source id for the timecode actions
    core::Duration fade_override;
    core::Duration start_override;
    FadeCurve fade_curve = FadeCurve::Linear;
    GoAction action = GoAction::StopAllCuesBefore;
    runtime::TimePoint sent_at{};
    std::string source_cue;  // the cue that holds the go track
    // The plays that led here along go tracks without any time passing, first to last, the play of
    // `source_cue` last: a go track at the very start of its cue fires at the same moment of the show
    // as the play of its cue, and that play's own list comes before it. Empty when the go track's
    // cue played for a while before it fired (no play repeats itself at the same moment then).
    std::vector<GoStart> at_once;
};

// An audio track's file changed outside the store (import, add from file): applied in order.
// The four flags say how the analysis result is applied: the track keeps its own settings (its
// volume and bounds are fitted only when the file changed), the result is applied even to an
// unchanged file, the volume follows the loudness, the bounds follow the sound.
struct TrackChangeEvent {
    std::string cue_id;
    std::string track_id;
    std::string audio_path;
    bool keep_settings = true;
    bool force = false;
    bool normalize_loudness = false;
    bool trim_silence = false;
};

// A transport button of a console or controller (SQ and MIDI machine control, Wing GPIO), with
// the monotonic instant at which it was received, so a command that waited too long in the queue
// can be dropped as stale.
struct TransportCommandEvent {
    TransportCommand command = TransportCommand::Stop;
    runtime::TimePoint received_at{};
};

// A playback command of the OSC control input or of an audio-link peer's control channel, with
// the monotonic instant it was given (built from the datagram, or when the peer's user gave it).
// `ticket`: the sender's place in the queue, when it bounds how many of its commands wait.
// `sender`: the OSC sender's address, for the log lines about the command; empty for a peer.
struct PlaybackActionEvent {
    PlaybackAction action;
    runtime::TimePoint sent_at{};
    QueueTicket ticket{};
    std::string sender{};
};

// A MIDI note-on asks for the cue with this number ((channel - 1) x 128 + note), with the
// monotonic instant it was handled.
struct CueNoteEvent {
    std::uint32_t cue_number = 0;
    runtime::TimePoint received_at{};
};

// A remote action from the web remote; `reply` takes one yes/no. The remote server waits 2 s for
// it; when it has given up (`reply->is_closed()`), a play or seek is dropped unplayed and every
// other action is still carried out. Dropping the event unanswered drops the reply sender.
struct RemoteActionRequest {
    remote_protocol::RemoteAction action;
    std::shared_ptr<runtime::oneshot::Sender<bool>> reply;
};

// Files that arrived by DeZuVodo and should become cues: full paths in request order,
// duplicates kept.
struct DezuVodoArrival {
    remote_protocol::DezuVodoMode mode = remote_protocol::DezuVodoMode::CuePerFile;
    std::vector<std::string> paths;
};

// A window other than the main window asked for a new project or to open one: the main window
// asks its own save question.
struct NewProjectRequest {};
struct OpenProjectRequest {};

// The audio devices changed (the device watcher, or the outputs panel's refresh button): the
// device tables are read again and the output and MIDI devices looked at anew.
struct DevicesChangedEvent {};

// The Send Project window's send: the show goes to the desk at `ip`:`port`, shown as `name`.
// `password` is that desk's remote password (empty: it has none); it is never logged.
struct SendProjectRequest {
    std::string password;
    std::string ip;
    std::uint16_t port = 0;
    std::string name;
};

using MainWindowEvent = std::variant<NoticeEvent, GoTrackEvent, TrackChangeEvent, TransportCommandEvent,
                                     PlaybackActionEvent, RemoteActionRequest, DezuVodoArrival, CueNoteEvent,
                                     NewProjectRequest, OpenProjectRequest, DevicesChangedEvent, SendProjectRequest>;

using MainWindowSender = runtime::mpsc::UnboundedSender<MainWindowEvent>;
using MainWindowReceiver = runtime::mpsc::Receiver<MainWindowEvent>;

}  // namespace tolvane::engine
