/*
 * Carries one control command from its due time to the device. control_track_timer sleeps, then
 * hands the command to a ControlSender and waits on a oneshot channel; the engine's sender runs
 * send_control_command on its own strand, which encodes the command by family and passes it on.
 * Two signals link the halves: the cancellation token tells the job that the timer is gone, and
 * the oneshot tells the timer that the job has ended. Problems are logged inside the job and not
 * returned to the timer.
 */
#include "engine/playback/control/dispatch.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <fmt/core.h>

#include "core/debug_quote.hpp"
#include "core/log.hpp"
#include "core/overloaded.hpp"
#include "engine/osc/osc_packet.hpp"
#include "engine/playback/control/environment.hpp"
#include "engine/playback/control/net.hpp"
#include "engine/playback/control/tasks.hpp"
#include "engine/playback/control/vocabulary.hpp"
#include "engine/playback/control/wire_forms.hpp"
#include "engine/settings/settings_file.hpp"
#include "runtime/engine.hpp"
#include "runtime/time.hpp"

namespace tolvane::engine::playback::control {
namespace {

namespace asio = boost::asio;
using core::debug_quoted;

void warn_missing_device(std::string_view device_ref, const ControlCommand& command) {
    TLOG_WARN(log_target, "control command not sent, device {} is missing or of another type: {}",
              debug_quoted(device_ref), structural_text(command));
}

void send_to_device_connection(const ControlEnvironment& env, std::string_view device_ref, Packet bytes) {
    if (env.registry->send(device_ref, std::move(bytes)))
        TLOG_WARN(log_target, "control command dropped: no live connection task for device {}", debug_quoted(device_ref));
}

// For the log only: the bytes 0x90, 0x3C, 0x7F become "[90, 3C, 7F]", and no bytes give "[]".
std::string hex_list(std::span<const std::uint8_t> bytes) {
    std::string text = "[";
    for (std::size_t i = 0; i < bytes.size(); ++i) text += fmt::format("{}{:02X}", i ? ", " : "", bytes[i]);
    return text + "]";
}

// Null both when there is no device and when it is of another kind, so callers handle the two
// cases with one test. The pointer refers into `kind` and is valid only as long as that is.
template <class Kind>
const Kind* kind_as(const std::optional<ControlDeviceKind>& kind) {
    return kind ? std::get_if<Kind>(&*kind) : nullptr;
}

// The reference parameters are sound because send_control_command awaits this coroutine directly,
// and its frame owns what they refer to. Do not spawn it detached.
asio::awaitable<void> send_grandma(const ControlEnvironment& env, const std::string& device_ref,
                                   const std::optional<ControlDeviceKind>& kind, const ControlCommand& command,
                                   const GrandMaCommand& grandma, runtime::CancellationToken signal) {
    if (const auto* custom = std::get_if<GrandMaCustom>(&grandma)) {
        if (!co_await send_grandma_command(env, device_ref, kind, custom->text)) warn_missing_device(device_ref, command);
        co_return;
    }
    const auto& timed = std::get<GrandMaCustomDuration>(grandma);
    // The duration counts from before the first text is handed over.
    const auto start = std::chrono::steady_clock::now();
    // If the first text finds no device, the pair is given up and the second text is not tried.
    if (!co_await send_grandma_command(env, device_ref, kind, timed.text)) {
        warn_missing_device(device_ref, command);
        co_return;
    }
    // With a duration of 5 s and a first send that takes 1 s, the wait is the remaining 4 s. The
    // result of the wait is ignored on purpose: cancellation shortens it, but the second text is
    // still sent, so a stopped cue gets its closing command early instead of never.
    const auto due = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(timed.duration.to_chrono());
    (void)co_await sleep_until_or_cancelled(due, signal);
    (void)co_await send_grandma_command(env, device_ref, kind, timed.text2);
}

// Takes everything by value because the job runs detached and can outlive the timer and the cue
// that started it.
asio::awaitable<void> send_control_command(std::shared_ptr<const ControlEnvironment> env, std::string device_ref,
                                           std::optional<ControlDeviceKind> kind, ControlCommand command,
                                           runtime::CancellationToken signal) {
    // Read once, before anything is encoded. Relaxed order is enough, since the flag stands alone
    // and guards no other data.
    if (!settings::control_devices_enabled_flag.load(std::memory_order_relaxed)) {
        TLOG_INFO(log_target, "control devices disabled, command not sent: {}", structural_text(command));
        co_return;
    }
    // Each case fetches the variant alternative that belongs to its family. A `break` means the
    // device is absent or of the wrong kind and leads to the shared warning after the switch;
    // every other outcome ends with co_return.
    switch (control_family(command)) {
        case ControlFamily::None: co_return;
        case ControlFamily::GrandMa:
            co_await send_grandma(*env, device_ref, kind, command, std::get<GrandMaCommand>(command), signal);
            co_return;
        case ControlFamily::Behringer: {
            if (!kind_as<DeviceBehringerWing>(kind)) break;
            const auto& text = std::get<BehringerCommand>(command).text;
            auto packet = osc::osc_message_from_text(text, false);
            if (!packet) {
                TLOG_WARN(log_target, "Wing: not a valid OSC command, not sent: {}", debug_quoted(text));
                co_return;
            }
            send_to_device_connection(*env, device_ref, std::move(*packet));
            co_return;
        }
        case ControlFamily::AllenHeath: {
            if (!kind_as<DeviceAllenHeathSQ>(kind)) break;
            const auto& sq = std::get<SqCommand>(command);
            auto bytes = sq_command_bytes(sq);
            // An encoding without bytes is refused like a failed one, so an empty block never
            // reaches the connection.
            if (!bytes || bytes->empty()) {
                TLOG_WARN(log_target, "SQ: invalid command, not sent: {}", structural_text(sq));
                co_return;
            }
            send_to_device_connection(*env, device_ref, std::move(*bytes));
            co_return;
        }
        case ControlFamily::Resolume: {
            const auto* device = kind_as<DeviceOSC>(kind);
            if (!device) break;
            const auto& action = std::get<ControlAction>(command);
            const auto text = control_action_osc(device->preset, action);
            // A preset that has no text for this action yields no packet, and so takes the same
            // refusal path as text that does not parse. Past that check `text` is known to hold a
            // value.
            auto packet = text ? osc::osc_message_from_text(*text, device->preset == ConsoleModel::DigicoS) : std::nullopt;
            if (!packet) {
                TLOG_WARN(log_target, "OSC: not a valid command for preset {}, not sent: {}",
                          console_model_identifier(device->preset), structural_text(action));
                co_return;
            }
            TLOG_INFO(log_target, "OSC: sending {} to {}", debug_quoted(*text), socket_address_text(device->ip, device->port));
            co_await deliver_osc_packet(*env, device_ref, std::move(*packet), socket_address_text(device->ip, device->port));
            co_return;
        }
        case ControlFamily::Midi: {
            // `kind` is not looked at here: device_ref names a MIDI device, which is not in the
            // list of control devices, so an empty kind is normal.
            const auto& message = std::get<MidiCommand>(command);
            const auto bytes = midi_command_bytes(message);
            if (!bytes) {
                TLOG_WARN(log_target, "MIDI: invalid message, not sent: {}", structural_text(message));
                co_return;
            }
            // The environment may have no MIDI output; that is reported like a device that refused
            // the message.
            if (env->midi && env->midi->send_midi_message(device_ref, *bytes))
                TLOG_INFO(log_target, "MIDI: sent {} to {}", hex_list(*bytes), debug_quoted(device_ref));
            else
                TLOG_WARN(log_target, "MIDI: device {} missing or not connected, not sent: {}", debug_quoted(device_ref),
                          structural_text(message));
            co_return;
        }
    }
    // Reached only through a `break` above.
    warn_missing_device(device_ref, command);
}

// Runs send jobs on the engine's executor. The environment must not be null; each job gets its own
// shared reference, so it can finish after this sender is destroyed.
class EngineControlSender final : public ControlSender {
public:
    explicit EngineControlSender(std::shared_ptr<const ControlEnvironment> env) : env_(std::move(env)) {}

    void start_send_job(std::string device_ref, std::optional<ControlDeviceKind> kind, ControlCommand command,
                        runtime::CancellationToken signal, runtime::oneshot::Sender<bool> ended) override {
        // On a strand of its own: its waits are woken from other threads.
        runtime::spawn_on_strand(env_->executor,
                                 send_control_command(env_, std::move(device_ref), std::move(kind), std::move(command),
                                                      std::move(signal)),
                                 [ended = std::make_shared<runtime::oneshot::Sender<bool>>(std::move(ended))](
                                     std::exception_ptr failure) { ended->send(!failure); });
    }

private:
    std::shared_ptr<const ControlEnvironment> env_;
};

}  // namespace

std::unique_ptr<ControlSender> make_engine_control_sender(std::shared_ptr<const ControlEnvironment> env) {
    return std::make_unique<EngineControlSender>(std::move(env));
}

// `sender` is held by reference across the sleep, so it must outlive the task. An abort during the
// sleep leaves nothing to undo, as no job exists yet.
runtime::Task<void> control_track_timer(ControlSender& sender, std::string device_ref,
                                        std::optional<ControlDeviceKind> kind, ControlCommand command,
                                        runtime::TimePoint due) {
    co_await runtime::sleep_until(due);
    runtime::CancellationToken signal;
    // Created before the job starts, so that destroying this coroutine at the wait below sets the
    // signal. The wait matters for the same reason: returning straight after the start would fire
    // the guard and cut every CustomDuration pause short.
    const auto guard = signal.drop_guard();
    auto [ended, job_end] = runtime::oneshot::channel<bool>();
    sender.start_send_job(std::move(device_ref), std::move(kind), std::move(command), signal, std::move(ended));
    // How the job ended does not matter: a failed job has logged what it could.
    (void)co_await job_end;
}

// The first device with the id wins. Returning a copy lets a running timer keep its kind while the
// project's device list is edited.
std::optional<ControlDeviceKind> control_device_kind(const std::vector<ControlDevice>& devices,
                                                     const std::string& device_id) {
    for (const auto& device : devices)
        if (device.id == device_id) return device.kind;
    return std::nullopt;
}

}  // namespace tolvane::engine::playback::control
