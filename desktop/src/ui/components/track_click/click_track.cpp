#include "ui/components/track_click/click_track.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "assets/assets.hpp"
#include "components/button/button.hpp"
#include "components/slider/slider.hpp"
#include "components/time_input/time_input.hpp"
#include "engine/cue_timing.hpp"
#include "engine/state/cue_list.hpp"
#include "engine/state/row_playback.hpp"
#include "engine/state/track_selectors.hpp"
#include "engine/track_levels.hpp"
#include "engine/track_timing_edit.hpp"
#include "reactive/component.hpp"
#include "reactive/hooks.hpp"
#include "ui/components/rows/row_types.hpp"
#include "ui/components/track_click/click_track_rules.hpp"
#include "ui/components/track_editor/editor_form.hpp"
#include "ui/components/ui_names.hpp"

namespace tolvane::ui::components::track_click {
namespace {

using engine::Cue;
using engine::Track;
using track_editor::form_dropdown;
using track_editor::form_stepper;
using track_editor::output_options;
using track_editor::text_cell;
using track_editor::unit_label;

constexpr const char* reset_hint = "Reset pitches to preset default";

// What the handlers act on, refreshed by every render: the track the form showed and the first
// marker it offered. The handlers themselves are made once, so equal rows skip their render.
struct ClickEdit {
    state::AppStore* store = nullptr;
    std::optional<reactive::Lens<Track>> track;
    std::string track_id;
    std::int32_t first_marker = 0;

    // The shown track, while it is still there and still a click track; a handler that outlives it
    // (deleted, moved away or turned into another kind before the next render) changes nothing.
    const Track* shown() const {
        if (!track || !track->exists()) return nullptr;
        const Track& now = track->peek();
        return now.id == track_id && now.click() ? &now : nullptr;
    }
    // One write guard on the click fields: the edit, then one notification for all it changed.
    template <class F>
    bool write(F&& edit) const {
        if (!shown()) return false;
        state::KindSelector<engine::ClickTrack>(track->field(&Track::kind, state::track_kind_step))
            .update(std::forward<F>(edit));
        return true;
    }
    void set_volume(double gain) const {
        if (!write([gain](engine::ClickTrack& c) { c.volume = gain; })) return;
        // After the write is released: a playing instance of the track follows at once.
        if (store->services().set_live_track_volume) store->services().set_live_track_volume(track_id, gain);
    }
};

struct ClickHandlers {
    controls::DropdownSelectHandler output, sound, length_mode, end_marker;
    reactive::Callback<double> pitch, accent_pitch, bpm, beats_per_bar, beats, fader, level;
    reactive::EventHandler reset_pitches;
    reactive::Callback<core::Duration> length;
};

ClickHandlers make_handlers(std::shared_ptr<const ClickEdit> e) {
    using engine::ClickTrack;
    ClickHandlers on;
    on.output = [e](const controls::DropdownOption& chosen) {
        e->write([&](ClickTrack& c) { c.output = chosen.value; });
    };
    on.sound = [e](const controls::DropdownOption& chosen) {
        const auto sound = click_sound_from_text(chosen.value);
        if (!sound) return;
        // A new sound starts from its own default pitches.
        e->write([&](ClickTrack& c) {
            c.preset = *sound;
            c.pitch = 0;
            c.accentpitch = 0;
        });
    };
    on.pitch = [e](double v) { e->write([p = pitch_from_input(v)](ClickTrack& c) { c.pitch = p; }); };
    on.accent_pitch = [e](double v) { e->write([p = pitch_from_input(v)](ClickTrack& c) { c.accentpitch = p; }); };
    on.reset_pitches = [e](reactive::Event&) {
        e->write([](ClickTrack& c) {
            c.pitch = 0;
            c.accentpitch = 0;
        });
    };
    on.bpm = [e](double v) { e->write([b = bpm_from_input(v)](ClickTrack& c) { c.bpm = b; }); };
    on.beats_per_bar = [e](double v) {
        e->write([n = beats_per_bar_from_input(v)](ClickTrack& c) { c.beatsperbar = n; });
    };
    on.length_mode = [e](const controls::DropdownOption& chosen) {
        const Track* track = e->shown();
        if (!track) return;
        const core::Duration current = engine::track_length(*track);
        e->write([&](ClickTrack& c) { choose_length_mode(c, chosen.value, e->first_marker, current); });
    };
    on.length = [e](core::Duration d) { e->write([d](ClickTrack& c) { c.length = d; }); };
    on.beats = [e](double v) { e->write([n = beats_from_input(v)](ClickTrack& c) { c.beats = n; }); };
    on.end_marker = [e](const controls::DropdownOption& chosen) {
        const auto id = engine::parse_marker_value(chosen.value);
        if (!id) return;
        e->write([id = *id](ClickTrack& c) { c.endmarker = id; });
    };
    on.fader = [e](double x) { e->set_volume(gain_for_fader(x)); };
    on.level = [e](double db) { e->set_volume(click_gain_for_db(db)); };
    return on;
}

std::vector<controls::DropdownOption> sound_options() {
    std::vector<controls::DropdownOption> out;
    for (ClickSound s : {ClickSound::Beep, ClickSound::Wood, ClickSound::Tick, ClickSound::FullRange}) {
        const std::string text(click_sound_text(s));
        out.push_back({text, text});
    }
    return out;
}

std::vector<controls::DropdownOption> length_mode_options(bool with_marker) {
    std::vector<controls::DropdownOption> out{{"time", "Time"}, {"beats", "Beats"}};
    if (with_marker) out.push_back({"marker", "Marker"});
    return out;
}

// Whether the cue's timing gives this click its end at its marker: the marker has a time, lies
// after the click's start and stays where it is once the click ends there. Tracks whose tag
// conditions do not hold are left out, as at play.
bool reaches_end_marker(state::AppStore& store, std::size_t cue_index, const std::string& track_id) {
    const state::EngineRowPlayback rows(store);
    const engine::TagTest tag_test = [&rows](const engine::TrackTag& tag) {
        return rows.tag_condition_holds(tag.id, tag.requiresactive);
    };
    return store.cue(cue_index).with(
        [&](const Cue& cue) { return engine::cue_track_schedule(cue, tag_test).tables.stops.contains(track_id); });
}

reactive::VNode length_control(const engine::ClickTrack& click, LengthMode mode, const ClickHandlers& on,
                               const std::vector<controls::DropdownOption>& markers) {
    switch (mode) {
        case LengthMode::Time:
            return reactive::component(controls::time_input, controls::TimeInputProps{click.length, on.length},
                                       "length-time");
        case LengthMode::Beats:
            return form_stepper(static_cast<double>(click.beats), 1, 0, on.beats, false, "length-beats");
        case LengthMode::Marker:
            break;
    }
    return form_dropdown(markers, engine::marker_value_text(click.endmarker), on.end_marker, true, "length-marker");
}

}  // namespace

reactive::Element click_track(const track_editor::TrackEditorProps& props) {
    auto& cue_hint = reactive::use_hook([] { return state::unknown_cue_index; });
    auto& edit = reactive::use_hook([] { return std::make_shared<ClickEdit>(); });
    const ClickHandlers& on = reactive::use_hook([&] { return make_handlers(edit); });

    state::AppStore* store = rows::use_desk_rows_context().store;
    if (!store || !props.track.exists()) return reactive::placeholder();
    const auto selector = state::click_track_selector(props.track);
    if (!selector) return reactive::placeholder();
    const engine::ClickTrack click = selector->read();
    const std::string track_id = props.track.peek().id;

    // The edited cue's place is looked up at every render: the list may have changed since.
    const std::optional<std::uint64_t> cue_index = state::cue_index_by_id(*store, props.cue_id, cue_hint);
    if (cue_index) cue_hint = *cue_index;
    // Built once: the Marker mode option, the mode handler's default marker and the marker dropdown
    // with its missing-marker test all use it.
    std::vector<controls::DropdownOption> markers;
    if (cue_index) {
        markers = store->cue(*cue_index)
                      .field(&Cue::tracks, state::cue_tracks_step)
                      .with([](const std::vector<Track>& tracks) { return marker_options(tracks); });
    }

    *edit = ClickEdit{store, props.track, track_id,
                      markers.empty() ? 0 : engine::parse_marker_value(markers.front().value).value_or(0)};

    track_editor::FormGrid grid;
    grid.row("Output", {form_dropdown(output_options(*store), click.output, on.output, true)});
    grid.row("Sound", {form_dropdown(sound_options(), std::string(click_sound_text(click.preset)), on.sound, true)});

    const std::optional<double> pitch = shown_pitch(click, false);
    const std::optional<double> accent = shown_pitch(click, true);
    controls::ButtonProps reset;
    reset.icon = &shared_ui::asset("icons/rotate-ccw.svg");
    reset.tooltip = reset_hint;
    reset.disabled = click.pitch == 0 && click.accentpitch == 0;
    reset.onclick = on.reset_pitches;
    grid.row("Pitch", {form_stepper(pitch.value_or(0), 50, 1, on.pitch, !pitch), unit_label("Hz"),
                       reactive::component(controls::default_button, std::move(reset))});
    grid.row("Accent Pitch", {form_stepper(accent.value_or(0), 50, 1, on.accent_pitch, !accent), unit_label("Hz")});
    grid.row("BPM", {form_stepper(click.bpm, 1, 1, on.bpm)});
    grid.row("Beats per Bar", {form_stepper(static_cast<double>(click.beatsperbar), 1, 1, on.beats_per_bar,
                                            click.preset == ClickSound::FullRange)});

    const LengthMode mode = length_mode(click);
    std::vector<reactive::VNode> length;
    length.push_back(form_dropdown(length_mode_options(!markers.empty()), std::string(length_mode_value(mode)),
                                   on.length_mode, false));
    length.push_back(length_control(click, mode, on, markers));
    if (mode == LengthMode::Marker) {
        const std::string stored = engine::marker_value_text(click.endmarker);
        const bool listed = std::any_of(markers.begin(), markers.end(),
                                        [&](const controls::DropdownOption& m) { return m.value == stored; });
        // The cue's timing, the one costly step of the form, runs only in this mode.
        if (!listed) {
            length.push_back(text_cell("label", "marker missing"));
        } else if (!reaches_end_marker(*store, *cue_index, track_id)) {
            length.push_back(text_cell("label", "marker unreachable"));
        }
    }
    grid.row("Length", std::move(length));

    controls::SliderProps fader;
    fader.value = engine::fader_position(click.volume);
    fader.min = 0;
    fader.max = 1;
    fader.limit = 1.0;  // the same as the maximum: the fill is never held short
    fader.on_change = on.fader;
    grid.row("Volume", {reactive::component(controls::default_slider, std::move(fader)),
                        form_stepper(engine::level_db(click.volume), 1, 1, on.level), unit_label("dB")});
    return grid.build();
}

}  // namespace tolvane::ui::components::track_click
