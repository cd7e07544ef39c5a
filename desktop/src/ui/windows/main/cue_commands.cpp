/*
 * Resolves a cue number or a list row through the engine's cue list, and sends a row's play on to
 * the engine's play_cue.
 */
#include "ui/windows/main/cue_commands.hpp"

#include "core/log.hpp"
#include "core/log_limit.hpp"
#include "engine/state/cue_list.hpp"
#include "engine/state/play_gate.hpp"
#include "ui/windows/main/log_target.hpp"

namespace tolvane::ui::windows::main {

using engine::state::AppStore;

std::optional<std::size_t> find_cue_by_number(AppStore& store, std::uint32_t number) {
    if (auto index = engine::state::cue_index_by_number(store, number)) return static_cast<std::size_t>(*index);
    // Rate-limited, since a control input can repeat an unknown number quickly.
    TLOG_INFO_LIMITED(log_target, "osc: no cue number {}", number);
    return std::nullopt;
}

runtime::Task<void> play_cue_from_list(AppStore& store, std::size_t index, double position) {
    // Taken before the wait below, so later list edits cannot redirect the play.
    auto cue_id = engine::state::cue_id_at(store, index);
    if (!cue_id) co_return;
    engine::state::PlayOptions options;
    options.position = position;
    options.advance_selection = false;
    co_await engine::state::play_cue(store, std::move(*cue_id), options);
}

}  // namespace tolvane::ui::windows::main
