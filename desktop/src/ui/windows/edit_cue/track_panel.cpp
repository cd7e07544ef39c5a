/*
 * Renders the selected track of the Edit Cue window twice over: as a panel of forms, and as a
 * waveform with its playing times. Both entry points resolve the selection again on each render
 * through selected_track_for_render, each with its own cue index hint, and fall back to an empty
 * state or a placeholder when there is none. The panel's callbacks are made once and find their
 * track by an id that each render stores in a shared cell, so an edit lands on the track that was
 * on screen. Editors below are keyed by track id, which keeps the local state of one track out of
 * the next.
 */
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "components/text_input/text_input.hpp"
#include "core/duration_text.hpp"
#include "engine/cue_timing.hpp"
#include "engine/state/global_store.hpp"
#include "engine/text.hpp"
#include "reactive/component.hpp"
#include "reactive/component_hooks.hpp"
#include "reactive/hooks.hpp"
#include "row_playback/row_playback.hpp"
#include "engine/state/track_selectors.hpp"
#include "ui/components/track_audio/audio_track.hpp"
#include "ui/components/track_click/click_track.hpp"
#include "ui/components/track_control/control_track.hpp"
#include "ui/components/track_go/go_track.hpp"
#include "ui/components/tags/tags_editor.hpp"
#include "ui/components/ui_names.hpp"
#include "ui/components/waveform/waveform_editor.hpp"
#include "ui/windows/edit_cue/edit_cue_parts.hpp"
#include "ui/windows/edit_cue/play_commands.hpp"
#include "ui/windows/edit_cue/selected_track.hpp"
#include "ui/windows/edit_cue/track_timing_form.hpp"
#include "utility/shown_text.hpp"

namespace tolvane::ui::windows::edit_cue {
namespace {

using engine::Track;

constexpr const char* empty_state_text = "No tracks. Add one with the buttons above the track list.";
// Without "pointer-events: none" the labels would catch the clicks meant for the waveform beneath
// them, and Ctrl+click could not seek there.
constexpr const char* time_labels_style =
    "position: absolute; bottom: 6px; left: 0px; right: 0px; pointer-events: "
    "none;";
constexpr float waveform_height_px = 140;

// A name typed into a control or go track stays derived from its command while
// the field is blank; any other name, or any other kind, is the user's own.
void write_track_name(const reactive::Lens<Track>& track, std::string text) {
    track.update([&](Track& t) {
        const bool derived = t.control() || t.go();
        // Has to be computed before the next statement, which moves `text` away. Two spaces typed
        // into a go track give autoname true, "Intro" gives false, and an audio track gets false
        // even for a blank name.
        t.autoname = derived && engine::trim_unicode_space(text).empty();
        t.name = std::move(text);
    });
}

// One span per condition, in the track's order; a condition that does not hold
// now is marked.
reactive::VNode tag_conditions_label(state::AppStore& store, const std::vector<engine::TrackTag>& conditions) {
    // Marks each condition by comparing the tag's current state with the state the condition asks
    // for. With tag "Live" inactive, a condition requiring it active shows "Live" as unmet, while
    // one requiring it inactive shows "not Live" unmarked.
    auto label = reactive::el("div").cls("label nowrap-elipsis");
    if (conditions.empty()) return label.text("No tags").build();
    store.project()
        .field(&engine::project::Project::tags, state::project_tags_step)
        .with([&](const std::vector<engine::Tag>& tags) {
            for (std::size_t i = 0; i < conditions.size(); ++i) {
                const engine::TrackTag& condition = conditions[i];
                const engine::Tag* tag = nullptr;
                for (const auto& t : tags) {
                    if (t.id == condition.id) tag = &t;
                }
                // A condition can outlive its tag. It stays visible under this substitute name,
                // and the check below counts it as unmet whichever state it requires.
                const std::string name = tag ? tag->name : "(deleted tag)";
                auto span = reactive::el("span").text(condition.requiresactive ? name : fmt::format("not {}", name));
                if (!tag || tag->active != condition.requiresactive) span.cls("tag-unmet");
                label.child(span);
                if (i + 1 < conditions.size()) label.text(", ");
            }
        });
    return label.build();
}

// The track's conditions in the tags editor, keyed by the track so each selected
// track gets its own (a rename under way does not follow to another track).
reactive::VNode tags_editor(state::AppStore& store, const std::string& cue_id, const Track& track) {
    namespace tags = components::tags;
    return reactive::component(tags::tags_editor, tags::TagsEditorProps{&store, cue_id, track.id},
                               fmt::format("tags-{}", track.id));
}
// The form of the track's kind, keyed by the track so each selected track gets its own.
reactive::VNode kind_editor(const Track& track, const std::string& cue_id, const reactive::Lens<Track>& lens) {
    namespace c = components;
    // The props are moved in exactly one of the branches below, since each of them returns.
    c::track_editor::TrackEditorProps props{cue_id, lens};
    if (track.audio()) return reactive::component(c::track_audio::audio_track, std::move(props), track.id);
    if (track.click()) return reactive::component(c::track_click::click_track, std::move(props), track.id);
    if (track.go()) return reactive::component(c::track_go::go_track, std::move(props), track.id);
    // Control is the fallback, not a tested kind: a track that is none of the three above ends up
    // in this form.
    return reactive::component(c::track_control::control_track, std::move(props), track.id);
}

// Elapsed, remaining and length of the playing track, in whole seconds.
reactive::VNode time_labels(const shared_ui::RowPlayback& rows, const Track& track) {
    // A track that is not sounding gets an empty div, so the waveform editor still receives a
    // child element.
    if (!rows.is_track_sounding(track.id)) return reactive::el("div").build();
    auto text = [](std::string t) { return reactive::el("div").cls("wf-time-label").text(std::move(t)).build(); };
    return reactive::el("div")
        .cls("horizontal center")
        .attr("style", time_labels_style)
        .child(text(core::format_hms(rows.track_elapsed(track.id))))
        .child(text("-" + core::format_hms(rows.track_remaining(track.id))))
        .child(text(core::format_hms(engine::track_length(track))))
        .build();
}

}  // namespace

// Draws the name field, the timing form, the tag conditions and the form of the track's kind. The
// hooks come before the early return for a missing selection, because they must run in the same
// order on every render.
reactive::Element track_panel(const EditCueProps& props) {
    state::AppStore& store = *props.store;
    auto& hint = reactive::use_hook([] { return state::unknown_cue_index; });
    TimingHandlers& timing = use_timing_handlers(store, props.cue_id);
    // Shared with the name callback, which is created once and would otherwise keep the id of the
    // first track shown. Each render that has a track overwrites the content.
    auto shown_id = reactive::use_hook([] { return std::make_shared<std::string>(); });
    const reactive::Callback<std::string> on_name =
        reactive::use_callback<std::string>([&store, cue_id = props.cue_id, shown_id](std::string text) {
            // The track is looked up again when the text arrives, so a track that was moved is
            // still found and one that was removed makes the input a no-op.
            if (auto track = track_by_id(store, cue_id, *shown_id)) write_track_name(track->track(), std::move(text));
        });

    auto selected = selected_track_for_render(props, hint);
    if (!selected) return reactive::el("div").cls("label empty-state").text(empty_state_text).build();

    return selected->tracks.with([&](const std::vector<Track>& tracks) -> reactive::Element {
        const Track& track = tracks[selected->index];
        *shown_id = track.id;
        // Besides building the elements, this call records the track's id for the timing handlers,
        // so it has to run on every render that shows a track.
        TimingForm form = timing_form(tracks, selected->index, timing);

        controls::TextInputProps name;
        name.value = shared_ui::utility::shown_name(track.name);
        name.on_input = on_name;
        name.class_name = "text-center";
        auto heading =
            reactive::el("div")
                .cls("inset-label")
                .child(reactive::el("span").text("Track"))
                .child(reactive::component(controls::text_input, std::move(name), fmt::format("name-{}", track.id)));

        // The sync grid and the marker row are passed in whatever the trigger is; timing_form
        // fills the ones that do not apply with placeholders.
        auto content = reactive::el("div")
                           .cls("content content-panel vertical stretch-2")
                           .child(std::move(form.trigger_and_delay))
                           .child(std::move(form.sync_grid))
                           .child(std::move(form.marker_row))
                           .child(reactive::el("div")
                                      .cls("horizontal space-between")
                                      .child(tag_conditions_label(store, track.tags))
                                      .child(tags_editor(store, props.cue_id, track)))
                           .child(reactive::el("div").cls("cue-row-separator"))
                           .child(kind_editor(track, props.cue_id, selected->track));
        // Two parts in one slot: a box that takes no part in the column's
        // layout.
        return reactive::el("div").attr("style", "display: contents;").child(heading).child(content).build();
    });
}

// Shows the waveform editor for a selected audio track and a placeholder in every other case. The
// row playback handle, the hint and the seek callback are obtained ahead of those returns to keep
// the hook order fixed.
reactive::Element waveform_area(const EditCueProps& props) {
    const auto& rows = reactive::use_context<shared_ui::RowPlaybackHandle>();
    auto& hint = reactive::use_hook([] { return state::unknown_cue_index; });
    // Ctrl+click on the waveform plays the track shown at that moment from there.
    reactive::Scope* scope = &reactive::current_scope();
    // The selected position is peeked when the click happens, not captured at render, so a
    // callback made once still plays the current track. Playback is spawned on this component's
    // scope.
    const reactive::Callback<double> on_seek = reactive::use_callback<double>(
        [scope, store = props.store, cue_id = props.cue_id, selected = props.state.selected_track](double fraction) {
            scope->spawn(play_track_from(*store, cue_id, selected.peek(), fraction));
        });
    auto selected = selected_track_for_render(props, hint);
    if (!selected) return reactive::placeholder();
    // Empty when the selected track has no audio part to edit, which ends the render here.
    auto audio = state::audio_track_selector(selected->track);
    if (!audio) return reactive::placeholder();
    return selected->track.with([&](const Track& track) -> reactive::Element {
        // Having an audio part is not enough: shows_waveform has the last word on whether this
        // track gets an editor.
        if (!shows_waveform(track)) return reactive::placeholder();
        // The editor gets lenses and the shared zoom and scroll signals, not copies of their
        // values, so use_track_selection_by_id can reset the view from outside.
        components::waveform::WaveformEditorProps editor{
            .track = selected->track,
            .audio = *audio,
            .cue = props.store->cue(selected->cue_index),
            .on_seek = on_seek,
            .zoom = props.state.waveform_zoom,
            .scroll = props.state.waveform_scroll,
            .height = waveform_height_px,
            .children = reactive::Element(time_labels(*rows, track)),
        };
        // The box and the editor inside it both carry the track's id in their keys, so selecting
        // another track mounts a new editor.
        return reactive::el("div")
            .key(track.id)
            .attr("style", "position: relative;")
            .child(reactive::component(components::waveform::waveform_editor, std::move(editor),
                                       fmt::format("waveform-{}", track.id)))
            .build();
    });
}

}  // namespace tolvane::ui::windows::edit_cue
