/*
 * Rewrites the cue numbers to follow the list order, once the user has agreed.
 * confirm_renumber_cues waits for open alerts, shows the question and hands its reply to
 * answer_renumber_prompt, which calls renumber_cues only on a confirmed answer. The tasks hold the
 * store by reference across their awaits, so it must outlive them.
 */
#include "ui/windows/main/renumber.hpp"

#include "ui/components/ui_names.hpp"

#include <algorithm>
#include <limits>

namespace tolvane::ui::windows::main {

namespace {
// Step of the cue-number counter in store paths (the project record's field order).
constexpr std::uint32_t project_cue_counter_step = 10;
}  // namespace

void renumber_cues(state::AppStore& store) {
    store.cues().update([](std::vector<engine::Cue>& cues) {
        std::uint32_t number = 0;
        for (auto& cue : cues) {
            // Numbers saturate like new cues' numbers do; a list that long is not a show.
            if (number != std::numeric_limits<std::uint32_t>::max()) ++number;
            cue.number = number;
        }
    });
    // Cues numbered 7, 7 and 12 have just become 1, 2 and 3, and the counter is written as 3; an
    // empty list writes 0.
    const auto count = store.cues().peek().size();
    // Capped before the cast, which would otherwise wrap: a 64-bit count of 4294967296 would
    // become 0.
    store.project()
        .field(&engine::project::Project::next_cue_number, project_cue_counter_step)
        .write(static_cast<std::uint32_t>(std::min<std::size_t>(count, std::numeric_limits<std::uint32_t>::max())));
}

runtime::Task<void> answer_renumber_prompt(state::AppStore& store, state::AlertReplyReceiver reply) {
    const auto answer = co_await state::wait_alert_reply(std::move(reply));
    // An empty answer means that no choice arrived, and counts as a refusal.
    if (!answer || answer->choice != state::AlertChoice::Confirm) co_return;
    renumber_cues(store);
}

runtime::Task<void> confirm_renumber_cues(state::AppStore& store, state::AlertLens alert) {
    co_await state::wait_until_alert_closed(alert);
    auto reply = state::show_alert(alert, state::AlertQuestion{"Renumber Cues",
                                                               "Renumber all cues 1, 2, 3\u2026 in their current list order?",
                                                               "Renumber", std::nullopt, state::AlertButtonStyle::Submit,
                                                               true, std::nullopt});
    co_await answer_renumber_prompt(store, std::move(reply));
}

void show_no_cues_to_edit(const state::AlertLens& alert) {
    (void)state::show_ok_alert(alert, "Batch Edit Cues", "The project has no cues to edit.");
}

}  // namespace tolvane::ui::windows::main
