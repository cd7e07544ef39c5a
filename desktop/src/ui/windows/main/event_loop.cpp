/*
 * Takes messages from the main window's channel one at a time and turns each into a store change
 * or a spawned task. The loop receives and gives way; the dispatcher drops triggers that waited
 * too long and then chooses a handler by message type. Work that has to wait is spawned on the
 * scope, so it does not hold up the next message. The control-device switch is tested when a
 * transport command, cue note or playback action is handled, not when it is queued. All messages
 * share one context, which carries the state that must last between them.
 */
#include "ui/windows/main/event_loop.hpp"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/core.h>

#include "core/log.hpp"
#include "core/log_limit.hpp"
#include "engine/export/export_jobs.hpp"
#include "engine/midi/midi_devices.hpp"
#include "engine/project/ops/add_files.hpp"
#include "engine/settings/settings_file.hpp"
#include "engine/state/analysis.hpp"
#include "engine/state/confirmations.hpp"
#include "engine/state/cue_list.hpp"
#include "engine/state/devices.hpp"
#include "engine/state/import_store.hpp"
#include "engine/state/notifications.hpp"
#include "engine/state/play_gate.hpp"
#include "engine/state/selection.hpp"
#include "runtime/executor.hpp"
#include "ui/components/ui_names.hpp"
#include "ui/windows/main/control_actions.hpp"
#include "ui/windows/main/log_target.hpp"
#include "ui/windows/main/remote_actions.hpp"

namespace tolvane::ui::windows::main {
namespace {

using engine::GoAction;
using engine::TransportCommand;
namespace action = engine::playback_action;

// When the message is a trigger that would start or move playback: the instant it was queued.
// Stops (and everything that is not a trigger) have none and are never dropped for age.
std::optional<runtime::TimePoint> trigger_queued_at(const engine::MainWindowEvent& event) {
    if (const auto* go = std::get_if<engine::GoTrackEvent>(&event)) {
        const bool moves = go->action == GoAction::SelectCue || go->action == GoAction::PlayCue ||
                           go->action == GoAction::TimecodeStart;
        return moves ? std::optional(go->sent_at) : std::nullopt;
    }
    if (const auto* mmc = std::get_if<engine::TransportCommandEvent>(&event)) {
        // Next and Previous only shift the selection, yet they age like Play: replayed after a
        // stall, they would leave it on a cue nobody is asking for any more.
        return mmc->command != TransportCommand::Stop ? std::optional(mmc->received_at) : std::nullopt;
    }
    // A cue note can do nothing but play a cue, so it has a queue time without a look at its
    // content.
    if (const auto* note = std::get_if<engine::CueNoteEvent>(&event)) return note->received_at;
    if (const auto* playback = std::get_if<engine::PlaybackActionEvent>(&event)) {
        const bool moves = std::holds_alternative<action::Go>(playback->action) ||
                           std::holds_alternative<action::Next>(playback->action) ||
                           std::holds_alternative<action::Previous>(playback->action);
        return moves ? std::optional(playback->sent_at) : std::nullopt;
    }
    return std::nullopt;
}

// The flag is read on each call, so switching control devices off also stops messages that are
// already queued.
bool control_devices_enabled() { return engine::settings::control_devices_enabled_flag.load(); }

state::PlayOptions from_start(bool select_next) {
    state::PlayOptions options;
    options.advance_selection = select_next;
    return options;
}

// Plays the cue at `index` as a task; its id is taken now, so the task plays this cue wherever
// the list has moved it by the time it runs.
void spawn_play_at(const EventLoopContext& context, std::uint64_t index, bool select_next) {
    auto cue_id = state::cue_id_at(context.store, index);
    // An index without a cue ends here quietly, and no task is spawned.
    if (!cue_id) return;
    // The lambda captures nothing on purpose of lifetime: the closure is gone after this
    // statement, while parameters are kept in the coroutine's frame. The store is kept as a
    // reference and must outlive the scope's tasks.
    context.scope.spawn([](state::AppStore& store, std::string id, state::PlayOptions options) -> runtime::Task<void> {
        co_await state::play_cue(store, std::move(id), options);
    }(context.store, std::move(*cue_id), from_start(select_next)));
}

void move_selection(const EventLoopContext& context, std::int32_t step) {
    // Within the event loop the steps go to its SelectionMoves together with the current time; a
    // context without one moves the selection at once.
    if (context.moves) {
        context.moves->add(step, context.store.services().clock->now());
    } else {
        state::move_selection(context.store, step);
    }
}

void apply_transport(const EventLoopContext& context, TransportCommand command) {
    state::AppStore& store = context.store;
    // This covers Stop as well: with control devices disabled, an MMC Stop has no effect either.
    if (!control_devices_enabled()) {
        TLOG_INFO_LIMITED(log_target, "control devices disabled, {} ignored", engine::transport_command_label(command));
        return;
    }
    switch (command) {
    case TransportCommand::Stop:
        // Unforced: cues protected from stop-all keep playing.
        context.scope.spawn(state::stop_all_playing(store, false));
        return;
    case TransportCommand::Play:
        // Only Play is refused in pad view; Stop, Next and Previous have been or will be handled
        // as usual.
        if (store.settings().peek().pad_view) {
            TLOG_INFO_LIMITED(log_target, "pad view, MMC Play ignored");
            return;
        }
        // The GO key's play: the selection moves on when the settings ask for it.
        spawn_play_at(context, store.selected_index().peek(), true);
        return;
    case TransportCommand::Next: move_selection(context, +1); return;
    case TransportCommand::Previous: move_selection(context, -1); return;
    }
}

void apply_cue_note(const EventLoopContext& context, std::uint32_t number) {
    if (!control_devices_enabled()) return;
    // The message carries the cue's number, not its place in the list, so it is translated to an
    // index before the play.
    const auto index = state::cue_index_by_number(context.store, number);
    if (!index) {
        TLOG_INFO_LIMITED(log_target, "midi: no cue number {}", number);
        return;
    }
    // The note names its cue itself, so the selection stays where it is, unlike after MMC Play.
    spawn_play_at(context, *index, false);
}

void apply_playback(const EventLoopContext& context, engine::PlaybackAction command, std::string sender) {
    if (!control_devices_enabled()) {
        TLOG_INFO_LIMITED(log_target, "control devices disabled, OSC {} ignored", playback_action_text(command));
        return;
    }
    // Next and Previous take the same path as their MMC counterparts, so steps from both sources
    // meet in one SelectionMoves. Every other command becomes a task.
    if (std::holds_alternative<action::Next>(command)) return move_selection(context, +1);
    if (std::holds_alternative<action::Previous>(command)) return move_selection(context, -1);
    context.scope.spawn(run_control_action(context.store, std::move(command), std::move(sender), context.refused_gos));
}

void apply_remote(const EventLoopContext& context, engine::RemoteActionRequest request) {
    // Only these two are given up when nobody waits for the reply; other remote actions run even
    // then.
    const bool plays = std::holds_alternative<remote_protocol::PlayCue>(request.action) ||
                       std::holds_alternative<remote_protocol::SeekCue>(request.action);
    // The requester gave up: a late play would surprise everyone; dropping the reply tells the
    // server no answer comes.
    if (plays && (!request.reply || request.reply->is_closed())) return;
    context.scope.spawn(run_remote_action(context.store, std::move(request.action), std::move(request.reply)));
}

void apply_project_request(const EventLoopContext& context, bool open) {
    // Another window asked while the main window already asks something: its question wins.
    if (context.alert.peek().open) return;
    // The hooks are optional, so each is tested before its call. The window is brought forward
    // before the question is asked in it.
    if (context.hooks.focus_main_window) context.hooks.focus_main_window();
    if (open) {
        context.scope.spawn(state::confirm_save_before_open(context.store, context.alert, std::nullopt));
    } else {
        context.scope.spawn(state::confirm_save_before_new(context.store, context.alert));
    }
}

void apply_devices_changed(const EventLoopContext& context) {
    context.scope.spawn(state::refresh_output_devices(context.store));
    if (context.hooks.raise_device_rescan) context.hooks.raise_device_rescan();
    // This only requests a rescan. The release order lets a thread that reads the flag with
    // acquire also see what this thread wrote before.
    engine::midi::midi_rescan_requested().store(true, std::memory_order_release);
}

std::string_view dezuvodo_mode_name(remote_protocol::DezuVodoMode mode) {
    switch (mode) {
    case remote_protocol::DezuVodoMode::CuePerFile: return "CuePerFile";
    case remote_protocol::DezuVodoMode::OneCue: return "OneCue";
    case remote_protocol::DezuVodoMode::Multitrack: return "Multitrack";
    }
    // Reached only by a value that matches no enumerator. The switch has no default, so a compiler
    // can warn when a new mode is left out.
    return "";
}

std::string file_count_text(std::size_t count) { return count == 1 ? "1 file" : fmt::format("{} files", count); }

void notify(state::AppStore& store, std::string text) {
    state::push_notification(store, state::NotificationLevel::Info, std::move(text));
}

// The files are opened off the UI thread first; the cues are then made in one turn.
runtime::Task<void> add_dezuvodo_files(state::AppStore& store, std::shared_ptr<runtime::Mutex> in_order,
                                       remote_protocol::DezuVodoMode mode, std::vector<std::filesystem::path> files) {
    // A large add opens its files for longer than a small one sent after it: the adds still
    // become cues in the order they came.
    const auto turn = co_await in_order->lock();
    // `turn` is held across this await and until the coroutine ends, so no other add can make its
    // cues in between.
    const auto playable = co_await engine::project_ops::playable_audio_files(store, std::move(files));
    if (mode == remote_protocol::DezuVodoMode::OneCue) {
        const std::size_t added = engine::project_ops::add_files_as_one_cue(store, playable, true);
        // The text counts what was added, not what arrived: if two of three files are added, it
        // reads "2 files added as one cue". With none added there is no notice.
        if (added > 0) notify(store, fmt::format("DeZuVodo: {} added as one cue", file_count_text(added)));
        co_return;
    }
    // Multitrack does not get this far, as apply_dezuvodo() deals with it before this task is
    // spawned.
    const auto added = engine::project_ops::add_files_as_cues(store, playable, std::nullopt);
    if (added.count > 0) notify(store, fmt::format("DeZuVodo: {} added, a cue each", file_count_text(added.count)));
}

void apply_dezuvodo(const EventLoopContext& context, engine::DezuVodoArrival arrival) {
    state::AppStore& store = context.store;
    std::vector<std::filesystem::path> others;
    for (auto& text : arrival.paths) {
        std::filesystem::path path(std::move(text));
        if (state::is_project_file(path)) {
            // Saved where uploads go; opening it is the operator's choice.
            notify(store, fmt::format("DeZuVodo: project {} saved, open it with Open…", path.filename().string()));
        } else {
            others.push_back(std::move(path));
        }
    }
    // An arrival made up of project files alone is finished once their notices are posted.
    if (others.empty()) return;
    TLOG_INFO(log_target, "dezuvodo: adding {} file(s) as {}", others.size(), dezuvodo_mode_name(arrival.mode));
    if (arrival.mode == remote_protocol::DezuVodoMode::Multitrack) {
        // Counted now, because the update below moves `others` into the store and the notice still
        // needs the number.
        const std::string count = file_count_text(others.size());
        // Each arrival is appended as a list of its own, so the files of two multitracks are not
        // mixed.
        store.field(&state::GlobalStore::pending_multitrack_files, state::StoreField::pending_multitrack_files)
            .update([&](auto& lists) { lists.push_back(std::move(others)); });
        notify(store, fmt::format("DeZuVodo: multitrack with {} waiting, press Add Multitrack Cue to pick its outputs",
                                  count));
        return;
    }
    // The task receives its own shared pointer to the mutex, which keeps the mutex alive for as
    // long as any add is waiting on it.
    context.scope.spawn(add_dezuvodo_files(store, context.dezuvodo_adds, arrival.mode, std::move(others)));
}

}  // namespace

// Writes an age in seconds without trailing zeros. An age of 1.5 s becomes "1.500000000", then
// "1.5", and is returned as "1.5s".
std::string stale_age_text(runtime::Duration age) {
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(age).count();
    // The fraction is padded to nine digits. Without the padding, 1 s and 5 ms would come out as
    // "1.5000000" and be shortened to "1.5s" instead of "1.005s".
    std::string text = fmt::format("{}.{:09}", nanos / 1'000'000'000, nanos % 1'000'000'000);
    while (text.back() == '0') text.pop_back();
    // The loop above stops at the point at the latest, so zeros of the whole seconds survive:
    // "10.000000000" becomes "10." and then "10".
    if (text.back() == '.') text.pop_back();
    return text + "s";
}

std::function<runtime::Task<void>(engine::SendProjectRequest)> send_project_through(engine::exporting::JobHost& jobs) {
    // An ordinary function that returns the job's task, so the request is unpacked before anything
    // suspends and the task does not depend on this closure. `jobs` is held by reference and must
    // outlive both.
    return [&jobs](engine::SendProjectRequest request) {
        engine::exporting::SendRequest send;
        send.desk_name = std::move(request.name);
        send.address = engine::send::DeskAddress{std::move(request.ip), request.port};
        send.password = std::move(request.password);
        return engine::exporting::start_project_send(jobs, std::move(send));
    };
}

void dispatch_main_window_event(const EventLoopContext& context, engine::MainWindowEvent event, runtime::TimePoint now) {
    if (const auto queued = trigger_queued_at(event)) {
        // A queue time later than `now` counts as age zero, so the message is kept and the age
        // never goes negative.
        const runtime::Duration age = now > *queued ? now - *queued : runtime::Duration::zero();
        // Strictly greater: a trigger exactly as old as the limit still runs.
        if (age > stale_trigger_age) {
            // A stalled loop meets its whole backlog at once: a few lines and a count a second.
            TLOG_WARN_LIMITED_EVERY(log_target, 10, std::chrono::seconds(1),
                                    "trigger queued {} ago, dropped as stale (UI was stalled)", stale_age_text(age));
            return;
        }
    }
    state::AppStore& store = context.store;
    // The variant is visited as an rvalue, so a branch may move parts out of its message. Nothing
    // reads `event` after the visit.
    std::visit(
        [&](auto&& message) {
            using M = std::decay_t<decltype(message)>;
            if constexpr (std::is_same_v<M, engine::DevicesChangedEvent>) {
                apply_devices_changed(context);
            } else if constexpr (std::is_same_v<M, engine::NoticeEvent>) {
                // The level arrives as a raw byte, and anything above 2 is treated as 2; a 7, for
                // example, is shown like a 2.
                const auto level = static_cast<state::NotificationLevel>(std::min<std::uint8_t>(message.level, 2));
                state::push_notification(store, level, std::move(message.text));
            } else if constexpr (std::is_same_v<M, engine::TrackChangeEvent>) {
                // Filled by position, so the order here has to follow the members of
                // AnalysisFlags.
                const state::AnalysisFlags flags{message.keep_settings, message.force, message.normalize_loudness,
                                                 message.trim_silence};
                state::apply_track_change(store, message, flags);
            } else if constexpr (std::is_same_v<M, engine::GoTrackEvent>) {
                // A hook replaces the shared clock when it is set. The spawned task is given a
                // reference, so the object behind the hook must outlive it.
                engine::playback::GoTimecode& timecode =
                    context.hooks.go_timecode ? *context.hooks.go_timecode : engine::playback::shared_clock_timecode();
                context.scope.spawn(engine::playback::handle_go_track(store, std::move(message), timecode));
            } else if constexpr (std::is_same_v<M, engine::TransportCommandEvent>) {
                apply_transport(context, message.command);
            } else if constexpr (std::is_same_v<M, engine::CueNoteEvent>) {
                apply_cue_note(context, message.cue_number);
            } else if constexpr (std::is_same_v<M, engine::PlaybackActionEvent>) {
                apply_playback(context, std::move(message.action), std::move(message.sender));
            } else if constexpr (std::is_same_v<M, engine::RemoteActionRequest>) {
                apply_remote(context, std::move(message));
            } else if constexpr (std::is_same_v<M, engine::NewProjectRequest>) {
                apply_project_request(context, false);
            } else if constexpr (std::is_same_v<M, engine::OpenProjectRequest>) {
                apply_project_request(context, true);
            } else if constexpr (std::is_same_v<M, engine::DezuVodoArrival>) {
                apply_dezuvodo(context, std::move(message));
            } else if constexpr (std::is_same_v<M, engine::SendProjectRequest>) {
                // Without this hook the request is dropped.
                if (context.hooks.send_project) context.scope.spawn(context.hooks.send_project(std::move(message)));
            } else {
                // The condition is false for every type but depends on M, so it is checked only if
                // this branch is instantiated. A new message type without a branch above therefore
                // stops the build.
                static_assert(sizeof(M) == 0, "every MainWindowEvent needs its handling");
            }
        },
        std::move(event));
}

runtime::Task<void> main_window_event_loop(engine::state::AppStore& store, engine::state::AlertLens alert,
                                           reactive::Scope& scope, std::optional<engine::MainWindowReceiver> receiver,
                                           EventLoopHooks hooks) {
    // The desk hands its receiver out once, so a second start of this loop gets none and ends here
    // with a log line.
    if (!receiver) {
        TLOG_ERROR(log_target, "No rx channel available");
        co_return;
    }
    // Lives in this coroutine's frame for the whole loop, so steps from separate messages go to
    // the same object; the context only points to it.
    SelectionMoves moves(store, scope);
    // One context serves all messages. Made anew for each, it would not carry the same mutex from
    // one add to the next, and their order would be lost.
    const EventLoopContext context{store, std::move(alert), scope, std::move(hooks), &moves};
    while (auto event = co_await receiver->recv()) {
        // The clock is read anew for each message, so the age of a trigger includes the time it
        // spent behind earlier ones.
        dispatch_main_window_event(context, std::move(*event), store.services().clock->now());
        // A burst of messages does not keep the window from rendering and the started tasks from
        // running: each message gives way once.
        co_await runtime::yield_now{};
    }
}

}  // namespace tolvane::ui::windows::main
