/*
 * Renders the zoom buttons and the marker button for the selected track, or a placeholder when no
 * track is found or it shows no waveform. The zoom buttons write the window's zoom signal
 * directly. The marker button looks the track up again when clicked, so the handlers can be made
 * once while rendering alone decides what is shown and enabled.
 */
#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "assets/assets.hpp"
#include "components/button/button.hpp"
#include "engine/state/track_list_edits.hpp"
#include "reactive/component.hpp"
#include "reactive/hooks.hpp"
#include "row_playback/row_playback.hpp"
#include "ui/components/ui_names.hpp"
#include "ui/components/waveform/waveform_geometry.hpp"
#include "ui/windows/edit_cue/edit_cue_parts.hpp"
#include "ui/windows/edit_cue/selected_track.hpp"

namespace tolvane::ui::windows::edit_cue {
namespace {

using shared_ui::components::ButtonProps;

using components::waveform::max_zoom;
using components::waveform::min_zoom;

// Kept in a hook, so every render hands the buttons the same handlers.
struct Handlers {
    reactive::EventHandler zoom_in, zoom_out, zoom_fit, add_marker;
};

Handlers make_handlers(const EditCueProps& props) {
    reactive::Signal<double> zoom = props.state.waveform_zoom;
    Handlers h;
    // Doubles the present zoom and caps it: from three quarters of max_zoom the result would be
    // one and a half times the limit, so max_zoom is written. Zooming out halves in the same way
    // and stops at min_zoom.
    h.zoom_in = [zoom](reactive::Event&) { zoom.write(std::min(zoom.peek() * 2.0, max_zoom)); };
    h.zoom_out = [zoom](reactive::Event&) { zoom.write(std::max(zoom.peek() * 0.5, min_zoom)); };
    h.zoom_fit = [zoom](reactive::Event&) { zoom.write(min_zoom); };
    h.add_marker = [store = props.store, cue_id = props.cue_id,
                    selected = props.state.selected_track](reactive::Event&) {
        // The track selected at the moment of the click; a track that does not play
        // gets nothing.
        std::uint64_t hint = state::unknown_cue_index;
        auto tracks = edited_tracks(*store, cue_id, hint);
        if (!tracks) return;
        auto track = tracks->at(selected.peek());
        // The selected index may point past the last track after a removal, so it is checked
        // before the track's id is read.
        if (!track.exists()) return;
        (void)state::add_marker_at_playhead(*store, cue_id, track.peek().id);
    };
    return h;
}

reactive::VNode icon_button(const char* icon, const char* hint, const reactive::EventHandler& onclick,
                            bool disabled = false) {
    ButtonProps b;
    // The name is completed to a path, so "zoom-in" gives "icons/zoom-in.svg". The button keeps a
    // pointer to the asset, not a copy.
    b.icon = &shared_ui::asset(std::string("icons/") + icon + ".svg");
    b.tooltip = hint;
    b.onclick = onclick;
    b.disabled = disabled;
    return reactive::component(shared_ui::components::default_button, std::move(b));
}

}  // namespace

reactive::Element zoom_marker_group(const EditCueProps& props) {
    const auto& rows = reactive::use_context<shared_ui::RowPlaybackHandle>();
    auto& hint = reactive::use_hook([] { return state::unknown_cue_index; });
    const auto& on = reactive::use_hook([&] { return make_handlers(props); });

    auto selected = selected_track_for_render(props, hint);
    if (!selected) return reactive::placeholder();
    // Copies out just the two values needed, so no reference to the track is held beyond the call.
    const auto shown = selected->track.with([](const engine::Track& t) { return std::pair(shows_waveform(t), t.id); });
    if (!shown.first) return reactive::placeholder();
    // Only while the track is heard: a marker is placed where its audio plays
    // now.
    const bool sounding = rows->is_track_sounding(shown.second);

    return reactive::el("div")
        .cls("horizontal")
        .attr("style", "margin-left: auto;")
        .child(icon_button("zoom-in", "Zoom in", on.zoom_in))
        .child(icon_button("zoom-out", "Zoom out", on.zoom_out))
        .child(icon_button("maximize", "Zoom to fit", on.zoom_fit))
        .child(icon_button("map-pin-plus", "Add marker at playhead", on.add_marker, !sounding));
}

}  // namespace tolvane::ui::windows::edit_cue
