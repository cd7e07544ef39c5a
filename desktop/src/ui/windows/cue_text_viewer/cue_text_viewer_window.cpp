#include "ui/windows/cue_text_viewer/cue_text_viewer_window.hpp"

#include <string>
#include <vector>

#include "components/cue_text/cue_text.hpp"
#include "reactive/component.hpp"
#include "ui/components/alert/alert.hpp"
#include "ui/components/ui_names.hpp"
#include "ui/windows/clock/display_window.hpp"
#include "utility/cue_text_format.hpp"
#include "utility/shown_text.hpp"

namespace tolvane::ui::windows::cue_text_viewer {

reactive::Element cue_text_viewer_window(const StoreWindowProps& props) {
    state::AppStore& store = *props.store;
    const display::DisplayWindow window = display::use_display_window(store, display::KeepAbove::always);
    if (window.page.recovering) return reactive::placeholder();
    // An index past the list (an empty show, or cues removed under the selection) shows nothing.
    const std::uint64_t index = store.selected_index().read();
    std::string text = store.cues().with([&](const std::vector<engine::Cue>& cues) {
        return index < cues.size() ? shared_ui::utility::shown_cue_text(cues[index].text) : std::string();
    });
    reactive::ElementBuilder fill = reactive::el("div").cls("center-container full overflow-hidden cue-text-fill");
    if (shared_ui::utility::cue_text_is_empty(text)) {
        fill.child(reactive::el("div").cls("label empty-state").text("No cue text"));
    } else {
        // The page has no cue list, so the view's row and scroll-after-fit act on nothing.
        fill.child(reactive::component(shared_ui::components::cue_text,
                                       shared_ui::components::CueTextProps{std::move(text), "instant", 0, false}));
    }
    return reactive::el("div")
        .attr("style", "display: contents;")
        .child(components::alert::alert_layer(window.alert))
        .child(std::move(fill))
        .build();
}

}  // namespace tolvane::ui::windows::cue_text_viewer
