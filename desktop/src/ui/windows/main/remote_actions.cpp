/*
 * Carries out one remote request against the app store and reports yes or no through a one-shot
 * sender. The entry point picks a branch by the type held in the action; requests that name a cue
 * or an output look it up by id first, and an unknown id is logged and answered no. The moment of
 * the answer differs: a play is answered once it is accepted, before it starts, while a stop is
 * answered after the awaited stop returns.
 */
#include "ui/windows/main/remote_actions.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <type_traits>

#include "core/debug_quote.hpp"
#include "core/log.hpp"
#include "core/log_limit.hpp"
#include "engine/playback/live_table.hpp"
#include "engine/state/cue_list.hpp"
#include "engine/state/play_gate.hpp"
#include "ui/windows/main/log_target.hpp"

namespace tolvane::ui::windows::main {
namespace {

using engine::state::AppStore;
using Reply = std::shared_ptr<runtime::oneshot::Sender<bool>>;

// A requester that stopped waiting has closed its side: the answer is dropped without a word.
void answer(const Reply& reply, bool value) {
    // A null reply is allowed: the action runs just the same and nobody is told the outcome.
    if (reply) (void)reply->send(value);
}

// NaN needs its own test because every comparison with it is false, so std::clamp would hand it
// back unchanged. Otherwise 1.7 gives 1.0 and -0.2 gives 0.0.
double clamp_unit(double value) { return std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0); }

// The id is a reference into the action kept in the caller's coroutine frame. It stays valid
// because the caller awaits this task; a detached start would need its own copy.
runtime::Task<void> play(AppStore& store, const std::string& id, double position, bool pad, Reply reply) {
    const auto index = engine::state::cue_index_by_id(store, id);
    if (!index) {
        TLOG_INFO_LIMITED(log_target, "remote: play with unknown cue id {}", core::log_excerpt(id));
        answer(reply, false);
        co_return;
    }
    // Used only to explain a refusal in the log, never to decide one; a cue refused for another
    // reason gets no warning here.
    const bool held = engine::state::held_by_play_interval(store, *index, pad);
    const bool accepted = engine::state::check_cue_playable(store, *index, pad);
    if (!accepted && held)
        TLOG_WARN_LIMITED_EVERY(log_target, 1, std::chrono::seconds(1),
                                "remote: play of cue {} refused, within the play interval ({} ms) of the last "
                                "play or stop",
                                core::log_excerpt(id), store.settings().peek().play_cue_min_interval_ms);
    // The remote hears the decision before the cue starts: the play itself may wait for the
    // playback lock, which the server must not wait for.
    answer(reply, accepted);
    if (!accepted) co_return;
    engine::state::PlayOptions options;
    options.position = position;
    options.advance_selection = false;
    co_await engine::state::start_cue_play(store, *index, options);
}

runtime::Task<void> stop(AppStore& store, const std::string& id, bool pad, Reply reply) {
    const auto index = engine::state::cue_index_by_id(store, id);
    if (!index) {
        TLOG_INFO_LIMITED(log_target, "remote: stop_cue with unknown cue id {}", core::log_excerpt(id));
        answer(reply, false);
        co_return;
    }
    // A stop the repeat guard refused is answered no: the remote must not show a stop that did
    // not happen.
    const bool held = engine::state::held_by_play_interval(store, *index, pad);
    // The interval was checked before this wait, since time passes while the stop is suspended and
    // a later check could give a different reason.
    const bool stopped = co_await engine::state::stop_cue_checked(store, id, std::nullopt, pad);
    if (!stopped && held)
        TLOG_WARN_LIMITED_EVERY(log_target, 1, std::chrono::seconds(1),
                                "remote: stop of cue {} refused, within the play interval ({} ms) of the last "
                                "play or stop",
                                core::log_excerpt(id), store.settings().peek().play_cue_min_interval_ms);
    answer(reply, stopped);
}

void set_output_volume(AppStore& store, const std::string& id, double requested, const Reply& reply) {
    const double volume = clamp_unit(requested);
    const auto& outputs = store.peek().project.outputs;
    const auto found = std::find_if(outputs.begin(), outputs.end(), [&](const engine::Output& o) { return o.id == id; });
    if (found == outputs.end()) {
        TLOG_INFO_LIMITED(log_target, "remote: set_output_volume with unknown output id {}", core::log_excerpt(id));
        answer(reply, false);
        return;
    }
    // The offset from the start, 2 for the third output, lets the store address the same entry for
    // writing; the iterator only reads the peeked list.
    const auto index = static_cast<std::size_t>(found - outputs.begin());
    store.project()
        .field(&engine::project::Project::outputs, engine::state::project_outputs_step)
        .at(index)
        .update([&](engine::Output& output) { output.volume = volume; });
    // Tracks already sounding on the output follow at once.
    engine::playback::set_live_output_volume(store.peek().live_playback, id, volume);
    // Yes means the output was found, even if the level was limited: a request for 1.5 is stored
    // as 1.0 and still answered yes.
    answer(reply, true);
}

// Flips the current value rather than setting one, so a request delivered twice leaves the setting
// as it was.
void toggle_setting(AppStore& store, bool engine::settings::Settings::*flag) {
    store.settings().update([&](engine::settings::Settings& s) { s.*flag = !(s.*flag); });
    store.save_settings();
}

}  // namespace

// The action is taken by value so that its strings outlive each suspension below. A new action
// type needs its own branch that answers: without one it would fall through with no reply sent.
runtime::Task<void> run_remote_action(AppStore& store, remote_protocol::RemoteAction action, Reply reply) {
    if (auto* play_request = std::get_if<remote_protocol::PlayCue>(&action)) {
        co_await play(store, play_request->id, 0.0, play_request->pad, reply);
    } else if (auto* seek = std::get_if<remote_protocol::SeekCue>(&action)) {
        // A seek is a play from a given position, so it passes the same checks and can be refused
        // like one.
        co_await play(store, seek->id, clamp_unit(seek->position), seek->pad, reply);
    } else if (auto* stop_request = std::get_if<remote_protocol::StopCue>(&action)) {
        co_await stop(store, stop_request->id, stop_request->pad, reply);
    } else if (std::holds_alternative<remote_protocol::StopAll>(action)) {
        co_await engine::state::stop_all_playing(store, false);
        answer(reply, true);
    } else if (std::holds_alternative<remote_protocol::ResetPlayedCues>(action)) {
        engine::state::reset_played_cues(store);
        answer(reply, true);
    } else if (std::holds_alternative<remote_protocol::ToggleMultiplay>(action)) {
        toggle_setting(store, &engine::settings::Settings::multiplay);
        answer(reply, true);
    } else if (std::holds_alternative<remote_protocol::ToggleSelectNextOnPlay>(action)) {
        toggle_setting(store, &engine::settings::Settings::select_next_cue_on_play);
        answer(reply, true);
    } else if (auto* volume = std::get_if<remote_protocol::SetOutputVolume>(&action)) {
        set_output_volume(store, volume->id, volume->volume, reply);
    }
}

}  // namespace tolvane::ui::windows::main
