#include "ui/windows/main/keys.hpp"

#include <chrono>

#include "core/debug_quote.hpp"
#include "core/log.hpp"
#include "core/log_limit.hpp"
#include "engine/state/confirmations.hpp"
#include "engine/state/cue_list.hpp"
#include "engine/state/play_gate.hpp"
#include "engine/state/selection.hpp"
#include "process/shortcuts.hpp"
#include "ui/components/ui_names.hpp"
#include "ui/windows/main/log_target.hpp"

namespace tolvane::ui::windows::main {
namespace {

runtime::Task<void> go_task(state::AppStore& store, std::string cue_id) {
    // Select-next moves the selection only while the played cue is still the selected one. Named,
    // not a temporary inside the co_await: g++ 12 frees such a temporary's string twice.
    const state::PlayOptions options;
    const auto index = state::cue_index_by_id(store, cue_id);
    const bool held = index && state::held_by_play_interval(store, *index, false);
    const std::string id = cue_id;
    if (!co_await state::play_cue(store, std::move(cue_id), options) && held)
        TLOG_WARN_LIMITED_EVERY(log_target, 1, std::chrono::seconds(1),
                                "keys: GO of cue {} refused, within the play interval ({} ms) of the last play or stop",
                                core::log_excerpt(id), store.settings().peek().play_cue_min_interval_ms);
}

// The delete key's target: the selected cue when it is shown, else the first multi-selected
// cue (not in the pad view); none when there is nothing to delete.
std::optional<std::uint64_t> delete_target(state::AppStore& store) {
    std::uint64_t target = store.selected_index().peek();
    if (!state::selection_visible(store)) {
        const auto& multi = store.multi_selection().peek();
        if (multi.empty() || store.settings().peek().pad_view) return std::nullopt;
        target = multi.front();
    }
    if (target >= store.cues().peek().size()) return std::nullopt;
    return target;
}

}  // namespace

void MainWindowKeys::handle(const shared_ui::events::WindowEvent& message) {
    const std::string_view type = message.type();
    state::AppStore& store = *handles_.store;

    if (type == "cueTextDidScroll") {
        // "pos" counts only as a JSON integer that is not negative: 3.0 is not row 3.
        auto row = message.whole_number("pos");
        if (row && *row == state::visible_row_index(store, store.selected_index().peek())) {
            store.field(&state::GlobalStore::scroll_after_text_fit, state::StoreField::scroll_after_text_fit).write(false);
        }
        return;
    }
    if (type != "keydown") return;

    const KeyEvent key = key_event(message);
    handles_.scope->enter([&] {
        if (state::alert_handle_key(handles_.alert, key.code)) return;
        // The shared keys (new, open, save, save as, dark mode) never overlap ours.
        handle_shared_shortcut(key, store, handles_.alert);

        if (key.code == "Space") {
            state::clear_multi_selection(store);
            if (!state::selection_visible(store)) return;
            if (auto id = state::cue_id_at(store, store.selected_index().peek())) {
                handles_.scope->spawn(go_task(store, std::move(*id)));
            }
        } else if (key.code == "Escape") {
            handles_.scope->spawn(state::stop_all_playing(store, key.shift));
        } else if (key.code == "KeyE" && key.ctrl) {
            if (state::selection_visible(store) && handles_.openers.edit_cue) {
                handles_.openers.edit_cue(store.selected_index().peek());
            }
        } else if (key.code == "KeyT" && key.ctrl) {
            if (!state::selection_visible(store)) return;
            auto id = state::cue_id_at(store, store.selected_index().peek());
            if (id && handles_.openers.edit_cue_text) handles_.openers.edit_cue_text(*id);
        } else if (key.code == "KeyR" && key.ctrl) {
            state::reset_played_cues(store);
        } else if (key.code == "ArrowUp" && !key.typing) {
            state::move_selection(store, -1);
        } else if (key.code == "ArrowDown" && !key.typing) {
            state::move_selection(store, +1);
        } else if ((key.code == "Delete" || (key.code == "Backspace" && key.ctrl)) && !key.typing) {
            if (auto target = delete_target(store)) {
                handles_.scope->spawn(state::confirm_delete_cues(store, handles_.alert, *target));
            }
        }
    });
}

}  // namespace tolvane::ui::windows::main
