#pragma once
// Command dispatch of control tracks. When a cue plays, each of its control tracks becomes a
// timer task on the UI executor (the executor of the go-track timers): `control_track_timer`
// sleeps until the track is due, then starts the send job as a detached engine coroutine and
// waits for it. The job checks the global switch, picks the delivery path by the command's family
// and the device's kind, encodes and hands the bytes over: MIDI to the MIDI output, grandMA lines
// to the grandMA channel, Wing and SQ blocks to the device's live connection, console actions to
// the OSC device's connection or as a one-off datagram. Every refusal is a log record; nothing is
// retried and nothing reaches the operator.
//
// Stopping the cue aborts the timer: before it is due nothing is sent; while the job runs the job
// goes on, but its cancellation signal is set (the timer's guard sets it when the timer ends in
// any way), which cuts the wait of a grandMA CustomDuration command short.
//
// Asio-free: the playback manager includes this.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/control_command.hpp"
#include "engine/devices.hpp"
#include "runtime/cancellation.hpp"
#include "runtime/clock.hpp"
#include "runtime/oneshot.hpp"
#include "runtime/task.hpp"

namespace tolvane::engine::playback::control {

struct ControlEnvironment;

// Starts send jobs. The engine implementation runs them on the engine executor; tests may record.
class ControlSender {
public:
    virtual ~ControlSender() = default;
    // Starts the send job; `ended` is sent (or dropped) when it has ended, however it ended.
    virtual void start_send_job(std::string device_ref, std::optional<ControlDeviceKind> kind, ControlCommand command,
                                runtime::CancellationToken signal, runtime::oneshot::Sender<bool> ended) = 0;
};

std::unique_ptr<ControlSender> make_engine_control_sender(std::shared_ptr<const ControlEnvironment> env);

// The timer task of one control track: `kind` is a copy of the addressed control device's kind as
// it was when the cue started (none when the project has no control device with that id; MIDI
// commands name a MIDI device instead). Spawn it on the UI executor; aborting it is the cue's stop.
runtime::Task<void> control_track_timer(ControlSender& sender, std::string device_ref,
                                        std::optional<ControlDeviceKind> kind, ControlCommand command,
                                        runtime::TimePoint due);

// The kind of the control device with that id, copied; none when there is none.
std::optional<ControlDeviceKind> control_device_kind(const std::vector<ControlDevice>& devices,
                                                     const std::string& device_id);

}  // namespace tolvane::engine::playback::control
