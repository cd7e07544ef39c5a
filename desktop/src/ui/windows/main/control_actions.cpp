#include "ui/windows/main/control_actions.hpp"

#include <chrono>
#include <optional>
#include <type_traits>

#include <fmt/core.h>

#include "core/log.hpp"
#include "core/log_limit.hpp"
#include "engine/events/trouble_notices.hpp"
#include "engine/state/cue_list.hpp"
#include "engine/state/notifications.hpp"
#include "engine/state/play_gate.hpp"
#include "engine/state/selection.hpp"
#include "runtime/time.hpp"
#include "ui/windows/main/cue_commands.hpp"
#include "ui/windows/main/log_target.hpp"

namespace tolvane::ui::windows::main {
namespace {

using engine::state::AppStore;
namespace action = engine::playback_action;

std::string optional_number_text(const std::optional<std::uint32_t>& number) {
    return number ? fmt::format("Some({})", *number) : std::string("None");
}

// The cue a numbered command names, or the selected cue without a number (none in the pad view,
// which has no selection to act on, and none past the end of the list).
std::optional<std::string> target_cue(AppStore& store, const engine::PlaybackAction& command,
                                      const std::optional<std::uint32_t>& number) {
    if (number) {
        const auto index = find_cue_by_number(store, *number);
        if (!index) return std::nullopt;
        return engine::state::cue_id_at(store, *index);
    }
    if (store.settings().peek().pad_view) {
        TLOG_INFO_LIMITED(log_target, "pad view, OSC {} ignored", playback_action_text(command));
        return std::nullopt;
    }
    return engine::state::cue_id_at(store, store.selected_index().peek());
}

// The play interval's refusal, counted in one line a second (GOs and stops each their own): a
// flood of requests must not fill the log, and one refused GO must still show.
void report_interval_refusal(AppStore& store, const engine::PlaybackAction& command, const std::string& sender) {
    const auto interval = store.settings().peek().play_cue_min_interval_ms;
    const std::string text = playback_action_text(command);
    if (sender.empty()) {
        TLOG_WARN_LIMITED_EVERY(log_target, 1, std::chrono::seconds(1),
                                "link: {} refused, within the play interval ({} ms) of the last play or stop", text,
                                interval);
    } else if (std::holds_alternative<action::Go>(command)) {
        TLOG_WARN_LIMITED_EVERY(log_target, 1, std::chrono::seconds(1),
                                "osc: {} from {} refused, within the play interval ({} ms) of the last play or stop",
                                text, sender, interval);
    } else {
        TLOG_WARN_LIMITED_EVERY(log_target, 1, std::chrono::seconds(1),
                                "osc: {} from {} refused, within the play interval ({} ms) of the last play or stop",
                                text, sender, interval);
    }
}

// A flood of GOs that the play interval holds back is told in the notification list too: once
// when it starts from a sender, once when it has stopped. The task of the refusal that started it
// stays to watch for the end (one such task a sender, so a flood leaves no more behind).
runtime::Task<void> tell_refused_go(AppStore& store, std::shared_ptr<engine::TroubleNotices> notices,
                                    const std::string& sender) {
    const auto& clock = runtime::UiExecutor::current().clock();
    const auto started = notices->occurred(sender.empty() ? std::string_view("the audio link") : sender, clock.now());
    if (!started) co_return;
    engine::state::push_notification(store, engine::state::NotificationLevel::Warning, *started);
    while (notices->active()) {
        co_await runtime::sleep(std::chrono::seconds(1));
        for (auto& text : notices->ended(clock.now()))
            engine::state::push_notification(store, engine::state::NotificationLevel::Info, std::move(text));
    }
}

bool held_by_interval(AppStore& store, const std::string& cue_id) {
    const auto index = engine::state::cue_index_by_id(store, cue_id);
    return index && engine::state::held_by_play_interval(store, *index, false);
}

}  // namespace

std::string playback_action_text(const engine::PlaybackAction& command) {
    return std::visit(
        [](const auto& a) -> std::string {
            using A = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<A, action::Go>) return "Go(" + optional_number_text(a.cue_number) + ")";
            if constexpr (std::is_same_v<A, action::Stop>) return "Stop(" + optional_number_text(a.cue_number) + ")";
            if constexpr (std::is_same_v<A, action::Next>) return "Next";
            if constexpr (std::is_same_v<A, action::Previous>) return "Previous";
            if constexpr (std::is_same_v<A, action::StopAll>) return "StopAll";
            if constexpr (std::is_same_v<A, action::ForceStopAll>) return "ForceStopAll";
        },
        command);
}

runtime::Task<void> run_control_action(AppStore& store, engine::PlaybackAction command, std::string sender,
                                       std::shared_ptr<engine::TroubleNotices> refused_gos) {
    if (const auto* go = std::get_if<action::Go>(&command)) {
        auto cue_id = target_cue(store, command, go->cue_number);
        if (!cue_id) co_return;
        engine::state::PlayOptions options;
        options.advance_selection = false;
        const bool held = held_by_interval(store, *cue_id);
        if (!co_await engine::state::play_cue(store, std::move(*cue_id), options) && held) {
            report_interval_refusal(store, command, sender);
            if (refused_gos) co_await tell_refused_go(store, std::move(refused_gos), sender);
        }
    } else if (const auto* stop = std::get_if<action::Stop>(&command)) {
        auto cue_id = target_cue(store, command, stop->cue_number);
        if (!cue_id) co_return;
        const bool held = held_by_interval(store, *cue_id);
        if (!co_await engine::state::stop_cue_checked(store, std::move(*cue_id)) && held)
            report_interval_refusal(store, command, sender);
    } else if (std::holds_alternative<action::Next>(command)) {
        engine::state::move_selection(store, +1);
    } else if (std::holds_alternative<action::Previous>(command)) {
        engine::state::move_selection(store, -1);
    } else if (std::holds_alternative<action::StopAll>(command)) {
        co_await engine::state::stop_all_playing(store, false);
    } else if (std::holds_alternative<action::ForceStopAll>(command)) {
        co_await engine::state::stop_all_playing(store, true);
    }
}

}  // namespace tolvane::ui::windows::main
