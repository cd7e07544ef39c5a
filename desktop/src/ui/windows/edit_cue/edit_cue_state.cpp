#include "ui/windows/edit_cue/edit_cue_state.hpp"

#include "engine/state/cue_list.hpp"

namespace tolvane::ui::windows::edit_cue {

std::optional<std::uint64_t> find_edited_cue(engine::state::AppStore& store, const std::string& cue_id,
                                             std::uint64_t hint) {
    (void)store.cues().with([](const auto&) { return 0; });  // depend on the list, without a copy
    return engine::state::cue_index_by_id(store, cue_id, hint);
}

}  // namespace tolvane::ui::windows::edit_cue
