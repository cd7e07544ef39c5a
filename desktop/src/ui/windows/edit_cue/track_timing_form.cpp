/*
 * Builds the timing part of the track panel and the handlers behind its controls. The handlers are
 * created once per window and share a cell with the id of the shown track; timing_form fills that
 * cell on each render, and a handler reads it when the user acts. Every edit then takes the same
 * path: find the track by id, change a copy, and write the copy back if the edit accepted the
 * value. The trigger decides which of the delay input, sync grid and marker row appear.
 */
#include "ui/windows/edit_cue/track_timing_form.hpp"

#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "components/button/button.hpp"
#include "components/stepper/stepper.hpp"
#include "components/time_input/time_input.hpp"
#include "engine/track_timing_edit.hpp"
#include "reactive/component.hpp"
#include "reactive/component_hooks.hpp"
#include "reactive/hooks.hpp"
#include "ui/components/ui_names.hpp"
#include "ui/windows/edit_cue/selected_track.hpp"

namespace tolvane::ui::windows::edit_cue {
namespace {

using engine::AudioTrack;
using engine::Track;
using engine::Trigger;

constexpr const char* sync_grid_style = "grid-auto-rows: calc(var(--element-height) + var(--border-width) * 2);";
constexpr const char* end_hint = "Track ends on the marker instead of starting there (count-ins)";

// Runs `edit` on a copy of the shown track, given the tracks above it, and
// writes the copy back when `edit` reports a change. Nothing when the cue or
// the track is gone.
template <class F>
void edit_shown_track(state::AppStore& store, const std::string& cue_id, const std::string& track_id, F&& edit) {
    const auto found = track_by_id(store, cue_id, track_id);
    if (!found) return;
    const std::vector<Track>& list = found->tracks.peek();
    // Editing a copy lets `edit` refuse a value after it has started, without the store seeing a
    // partial change.
    Track value = list[found->index];
    // The span ends just before the edited track: at index 2 the edit sees tracks 0 and 1. It
    // views the stored list, so it must not be used after the write.
    if (edit(value, std::span<const Track>(list).first(found->index))) found->track().write(std::move(value));
}

// The same for an edit of the audio fields; nothing for another kind.
template <class F>
void edit_shown_audio(state::AppStore& store, const std::string& cue_id, const std::string& track_id, F&& edit) {
    // Reports a change for every audio track, so the track is written back even when the field
    // already held that value.
    edit_shown_track(store, cue_id, track_id, [&](Track& t, std::span<const Track>) {
        AudioTrack* audio = t.audio();
        if (!audio) return false;
        edit(*audio);
        return true;
    });
}

std::vector<controls::DropdownOption> dropdown_options(const std::vector<engine::TimingOption>& options) {
    std::vector<controls::DropdownOption> out;
    out.reserve(options.size());
    for (const auto& o : options) out.push_back({o.value, o.label});
    return out;
}

reactive::VNode list(std::vector<engine::TimingOption> options, std::string value,
                     const controls::DropdownSelectHandler& on_select, std::optional<std::string> key = std::nullopt) {
    return controls::fill_dropdown(dropdown_options(options), std::move(value), on_select, std::nullopt,
                                   std::move(key));
}

reactive::VNode label(std::string classes, std::string text) {
    return reactive::el("div").cls(std::move(classes)).text(std::move(text)).build();
}

reactive::VNode stepper(double value, const reactive::Callback<double>& on_change) {
    controls::StepperProps props;
    props.value = value;
    props.on_change = on_change;
    return reactive::component(controls::default_stepper, std::move(props));
}

reactive::VNode sync_grid(std::span<const Track> tracks, std::size_t index, const AudioTrack& audio,
                          const TimingHandlers& on) {
    const std::string& id = tracks[index].id;
    auto cell = [](const char* name) {
        return reactive::el("div").cls("horizontal").child(label("label width-60", name));
    };

    // A list of one entry is treated as having no click track to offer, so the dropdown appears
    // from two entries on.
    auto clicks = engine::sync_click_options(tracks, index);
    auto click = cell("Click");
    if (clicks.size() == 1) {
        click.child(label("label placeholder", "No click tracks above"));
    } else {
        click.child(list(std::move(clicks), audio.syncclick, on.sync_click, fmt::format("sync-click-{}", id)));
    }

    auto marker = cell("Marker");
    if (audio.markers.empty()) {
        marker.child(label("label placeholder", "No markers on this track"));
    } else {
        // The marker travels through the dropdown as text: marker_value_text writes it here and
        // parse_marker_value reads it back in the sync_marker handler.
        marker.child(list(engine::own_marker_options(audio), engine::marker_value_text(audio.syncmarker),
                          on.sync_marker, fmt::format("sync-marker-{}", id)));
    }

    return reactive::el("div")
        .cls("grid-2 center-2")
        .attr("style", sync_grid_style)
        .child(click)
        .child(cell("After").child(stepper(audio.syncbeats, on.sync_beats)).child(label("label", "beats")))
        .child(marker)
        .child(cell("Offset").child(stepper(audio.syncoffset, on.sync_offset)).child(label("label", "ms")))
        .build();
}

reactive::VNode marker_row(std::span<const Track> tracks, std::size_t index, const TimingHandlers& on) {
    const Track& track = tracks[index];
    // The choices come from the tracks above this one, unlike the sync grid's marker list, which
    // offers the track's own markers.
    auto options = engine::markers_above_options(tracks, index);
    auto controls = reactive::el("div").cls("horizontal");
    if (options.empty()) {
        controls.child(label("label fill placeholder", "No markers above"));
    } else {
        controls.child(list(std::move(options), engine::marker_value_text(track.marker), on.marker,
                            fmt::format("marker-{}", track.id)));
    }
    // Added whether or not there are markers to choose from, so the trigger can be switched
    // between its two marker modes even next to the "No markers above" label.
    controls::ButtonProps end;
    end.label = "End";
    end.tooltip = end_hint;
    end.toggled = track.trigger == Trigger::EndAtMarker;
    end.onclick = on.end_toggle;
    controls.child(reactive::component(controls::default_button, std::move(end)));
    return reactive::el("div").cls("grid-2 center-2").child(label("label", "Marker")).child(controls).build();
}

}  // namespace

// Returns the same handlers on every render, which keeps the controls' callbacks stable. They keep
// the cue id of the first render and a reference to the store, which must outlive them.
TimingHandlers& use_timing_handlers(state::AppStore& store, const std::string& cue_id) {
    return reactive::use_hook([&store, cue_id] {
        TimingHandlers h;
        h.shown_track_id = std::make_shared<std::string>();
        // Each handler edits the track the form showed when the user acted.
        auto track_edit = [&store, cue_id, shown = h.shown_track_id](auto edit) {
            // Works in two stages: `edit(value)` turns the control's value into a function on the
            // track, and edit_shown_track runs that function only if the track is still there. The
            // cell is read at this moment, not when the handler is made.
            return [&store, cue_id, shown, edit](auto value) { edit_shown_track(store, cue_id, *shown, edit(value)); };
        };
        auto audio_edit = [&store, cue_id, shown = h.shown_track_id](auto edit) {
            return [&store, cue_id, shown, edit](auto value) { edit_shown_audio(store, cue_id, *shown, edit(value)); };
        };
        // The dropdown's values are the trigger labels themselves, so the chosen text goes
        // straight to choose_trigger, which also gets the tracks above and decides whether
        // anything is written.
        h.trigger = track_edit([](controls::DropdownOption chosen) {
            return [label = std::move(chosen.value)](Track& t, std::span<const Track> above) {
                return engine::choose_trigger(t, above, label);
            };
        });
        h.delay = track_edit([](core::Duration d) {
            return [d](Track& t, std::span<const Track>) {
                t.delay = d;
                return true;
            };
        });
        h.marker = track_edit([](controls::DropdownOption chosen) {
            return [id = engine::parse_marker_value(chosen.value)](Track& t, std::span<const Track>) {
                // Text that does not parse as a marker leaves the track unwritten, so the previous
                // marker stays.
                if (!id) return false;
                t.marker = *id;
                return true;
            };
        });
        h.sync_click = audio_edit([](controls::DropdownOption chosen) {
            return [click = std::move(chosen.value)](AudioTrack& a) { a.syncclick = click; };
        });
        // The number is converted once, before the track is looked up, so the edit only stores the
        // finished value.
        h.sync_beats = audio_edit([](double n) {
            return [beats = engine::sync_beats_from_input(n)](AudioTrack& a) { a.syncbeats = beats; };
        });
        h.sync_offset = audio_edit(
            [](double n) { return [ms = engine::sync_offset_from_input(n)](AudioTrack& a) { a.syncoffset = ms; }; });
        // Goes through track_edit although it sets an audio field, because audio_edit has no way
        // to refuse: here an unparsed marker or a track of another kind must end without a write.
        h.sync_marker = track_edit([](controls::DropdownOption chosen) {
            return [id = engine::parse_marker_value(chosen.value)](Track& t, std::span<const Track>) {
                if (!id || !t.audio()) return false;
                t.audio()->syncmarker = *id;
                return true;
            };
        });
        // Written out instead of using track_edit, since a click brings an event and no value; the
        // new trigger is worked out from the one the track has at that moment.
        h.end_toggle = [&store, cue_id, shown = h.shown_track_id](reactive::Event&) {
            edit_shown_track(store, cue_id, *shown, [](Track& t, std::span<const Track>) {
                t.trigger = engine::toggle_end_at_marker(t.trigger);
                return true;
            });
        };
        return h;
    });
}

// `index` must be a valid position in `tracks`. The call also stores the track's id in the
// handlers' shared cell, so skipping it on a render would send later edits to the track shown
// before.
TimingForm timing_form(std::span<const Track> tracks, std::size_t index, TimingHandlers& on) {
    const Track& track = tracks[index];
    *on.shown_track_id = track.id;
    const AudioTrack* audio = track.audio();
    const bool sync = track.trigger == Trigger::SyncToClick;

    auto timing = reactive::el("div").cls("grid-2").child(list(engine::track_trigger_options(audio != nullptr),
                                                               std::string(engine::shown_trigger_label(track.trigger)),
                                                               on.trigger));
    // A track synced to a click gets no delay input. For the other triggers the input is keyed by
    // track, so text being typed does not carry over to the next track shown.
    if (!sync) {
        timing.child(reactive::component(controls::time_input, controls::TimeInputProps{track.delay, on.delay},
                                         fmt::format("delay-{}", track.id)));
    }
    const bool marker_mode = track.trigger == Trigger::AtMarker || track.trigger == Trigger::EndAtMarker;
    // At most one of the last two parts is real, as the sync and marker triggers exclude each
    // other. A sync trigger on a track without audio yields two placeholders and leaves only the
    // trigger dropdown.
    return TimingForm{
        timing.build(),
        sync && audio ? sync_grid(tracks, index, *audio, on) : reactive::placeholder(),
        marker_mode ? marker_row(tracks, index, on) : reactive::placeholder(),
    };
}

}  // namespace tolvane::ui::windows::edit_cue
