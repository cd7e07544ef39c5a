/*
 * Picks the selected cue's text and list row out of the store and hands both to the shared cue
 * text component. The visibility setting is tested twice: Hide ends the render early, while
 * Dynamic can only be decided once the text is known. The helpers take plain values and never
 * touch the store.
 */
#include "ui/windows/main/cue_text_panel.hpp"

#include <algorithm>

#include "components/cue_text/cue_text.hpp"
#include "reactive/component.hpp"
#include "ui/components/ui_names.hpp"
#include "ui/windows/main/settings_effects.hpp"
#include "utility/cue_text_format.hpp"
#include "utility/shown_text.hpp"

namespace tolvane::ui::windows::main {

using engine::settings::CueTextVisibility;

std::string selected_cue_text(const std::vector<engine::Cue>& cues, std::uint64_t selected) {
    return selected < cues.size() ? shared_ui::utility::shown_cue_text(cues[selected].text) : std::string();
}

std::uint64_t selected_cue_row(const std::vector<engine::Cue>& cues, std::uint64_t selected,
                               const std::string& group_filter) {
    if (group_filter.empty()) return selected;
    // The clamp keeps the end iterator inside the list when the selection lies past it. With
    // groups A, B, A, A, selection 3 and filter A, the cues before it are A, B, A, so the row is
    // 2.
    const auto end = cues.begin() + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(selected, cues.size()));
    return static_cast<std::uint64_t>(
        std::count_if(cues.begin(), end, [&](const engine::Cue& cue) { return cue.group == group_filter; }));
}

bool cue_text_panel_shown(CueTextVisibility visibility, const std::string& text) {
    switch (visibility) {
        case CueTextVisibility::Show: return true;
        case CueTextVisibility::Hide: return false;
        case CueTextVisibility::Dynamic: return !shared_ui::utility::cue_text_is_empty(text);
    }
    // Reached only by a value outside the enumerators.
    return false;
}

reactive::Element cue_text_panel(const CueTextPanelProps& props) {
    const state::AppStore& store = *props.store;
    const auto visibility =
        settings_field(store, &engine::settings::Settings::cue_text_visibility, engine::settings::SettingsKey::cue_text_visibility)
            .read();
    // Returning before the reads below keeps a hidden panel from subscribing to the selection and
    // the group filter, so their changes do not render it.
    if (visibility == CueTextVisibility::Hide) return reactive::placeholder();
    const std::uint64_t selected = store.selected_index().read();
    const std::string filter = store.active_group().read();
    shared_ui::components::CueTextProps panel;
    store.cues().with([&](const std::vector<engine::Cue>& cues) {
        panel.text = selected_cue_text(cues, selected);
        panel.scroll_row = selected_cue_row(cues, selected, filter);
    });
    if (!cue_text_panel_shown(visibility, panel.text)) return reactive::placeholder();
    panel.scroll_behavior = "instant";
    panel.scroll_after_fit =
        store.field(&state::GlobalStore::scroll_after_text_fit, state::StoreField::scroll_after_text_fit).read();
    return reactive::Element(reactive::component(shared_ui::components::cue_text, std::move(panel)));
}

}  // namespace tolvane::ui::windows::main
