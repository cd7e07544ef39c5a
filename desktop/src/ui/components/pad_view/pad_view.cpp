#include "ui/components/pad_view/pad_view.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "components/pad_grid/pad_grid.hpp"
#include "engine/state/cue_list.hpp"
#include "engine/state/global_store.hpp"
#include "engine/state/play_gate.hpp"
#include "engine/state/selection.hpp"
#include "reactive/component.hpp"
#include "reactive/component_hooks.hpp"
#include "reactive/hooks.hpp"
#include "ui/components/pad_view/pad_positions.hpp"
#include "ui/components/rows/row_types.hpp"
#include "ui/components/ui_names.hpp"

namespace tolvane::ui::components::pad_view {
namespace {

using rows::CueRows;
using shared_ui::components::GroupEntry;
using shared_ui::components::PadGridProps;
using shared_ui::components::SeekHandler;

// A pad's fire or seek. The gate answers for itself: a refused play posts its own notice or none,
// so the outcome is not looked at here.
runtime::Task<void> play_from_pad(state::AppStore& store, std::string cue_id, double position, bool advance_selection) {
    state::PlayOptions options;
    options.position = position;
    options.advance_selection = advance_selection;
    (void)co_await state::play_cue(store, std::move(cue_id), options, true);
}

runtime::Task<void> stop_from_pad(state::AppStore& store, std::string cue_id) {
    (void)co_await state::stop_cue_checked(store, std::move(cue_id), std::nullopt, true);
}

runtime::Task<void> no_seek() { co_return; }

// The window's root scope: its tasks end with the window, not with this view.
reactive::Scope& window_scope() {
    reactive::Scope* scope = &reactive::current_scope();
    while (scope->parent() != nullptr) scope = scope->parent();
    return *scope;
}

std::vector<GroupEntry> group_entries(state::AppStore& store) {
    std::vector<GroupEntry> entries;
    store.project()
        .field(&engine::project::Project::groups, state::project_groups_step)
        .with([&](const std::vector<engine::Group>& groups) {
            entries.reserve(groups.size());
            for (const engine::Group& group : groups) entries.push_back({group.id, group.name, group.color});
        });
    return entries;
}

reactive::Lens<std::uint64_t> pad_page(state::AppStore& store) {
    return store.field(&state::GlobalStore::pad_view_index, state::StoreField::pad_view_index);
}

}  // namespace

reactive::Element pad_view(const PadViewProps& props) {
    state::AppStore* store = rows::use_desk_rows_context().store;
    reactive::Scope* scope = &window_scope();
    const bool pinned = props.pinned;
    auto strip = reactive::use_reactive(pinned);

    // The strip never reads the group tab, so switching tabs leaves it alone.
    // A write to one cue judges that cue alone (a show of 20,000 cues gets one per track on open).
    const auto& kept = reactive::use_hook([] { return std::make_shared<PadPositions>(); });
    auto positions = reactive::use_memo([store, strip, kept] {
        if (store == nullptr) return PadPositionList(std::make_shared<const std::vector<std::size_t>>());
        const bool in_strip = strip.read();
        const std::string group = in_strip ? std::string() : store->active_group().read();
        return kept->update(*store, in_strip, group);
    });

    // The grid's handlers keep their identity for the view's life and follow the newest props.
    // Each takes the cue's id when the gesture arrives, so an insert or a delete before the task
    // runs cannot turn it onto another cue; a position that no longer names a cue does nothing.
    auto on_page = reactive::use_callback<std::size_t>([store, pinned](std::size_t page) {
        if (!pinned) pad_page(*store).write(page);
    });
    auto on_play = reactive::use_callback<std::size_t>([store, scope, pinned](std::size_t at) {
        std::optional<std::string> id = state::cue_id_at(*store, at);
        if (!id) return;
        // Selected first, so that "select next cue on play" moves on from the fired cue.
        if (!pinned) state::select_cue_at(*store, static_cast<std::int64_t>(at), false);
        scope->spawn(play_from_pad(*store, std::move(*id), 0.0, true));
    });
    auto on_stop = reactive::use_callback<std::size_t>([store, scope](std::size_t at) {
        std::optional<std::string> id = state::cue_id_at(*store, at);
        if (id) scope->spawn(stop_from_pad(*store, std::move(*id)));
    });
    SeekHandler& on_seek = reactive::use_hook([] { return SeekHandler(); });
    on_seek.repoint([store](std::size_t at, double fraction) {
        std::optional<std::string> id = state::cue_id_at(*store, at);
        if (!id) return no_seek();
        // A seek plays the cue from there and moves no selection, as a seek in the cue list.
        return play_from_pad(*store, std::move(*id), fraction, false);
    });

    if (store == nullptr) return reactive::placeholder();
    std::vector<std::size_t> indices = *positions.read();
    if (pinned && indices.empty()) return reactive::placeholder();

    PadGridProps<CueRows> grid{.items = store->cues()};
    grid.indices = std::move(indices);
    grid.groups = group_entries(*store);
    grid.on_page = on_page;
    grid.on_play = on_play;
    grid.on_stop = on_stop;
    grid.on_seek = on_seek;
    grid.page = pinned ? 0 : pad_page(*store).read();
    return shared_ui::components::pad_view_grid(std::move(grid), pinned);
}

}  // namespace tolvane::ui::components::pad_view
