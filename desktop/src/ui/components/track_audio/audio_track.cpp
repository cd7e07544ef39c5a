/*
 * Renders the audio track's form from the store and wires its controls to handlers that outlive a
 * single render. The handlers are made once and share one AudioEdit record; each render that finds
 * an audio track overwrites that record in place, so a later click acts on the track, alert and
 * store of the latest such render. A control's event goes through its handler into the store, and
 * the form shows the result when it reads the track again. Hooks come first, then the checks that
 * may end in a placeholder, then the record, then the rows.
 */
#include "ui/components/track_audio/audio_track.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "assets/assets.hpp"
#include "components/button/button.hpp"
#include "components/slider/slider.hpp"
#include "components/text_input/text_input.hpp"
#include "components/time_input/time_input.hpp"
#include "engine/bounce/bounce.hpp"
#include "engine/state/alert_store.hpp"
#include "engine/state/track_selectors.hpp"
#include "engine/track_levels.hpp"
#include "reactive/component.hpp"
#include "reactive/hooks.hpp"
#include "ui/components/rows/row_types.hpp"
#include "ui/components/track_audio/audio_track_edit.hpp"
#include "ui/components/track_audio/audio_track_rules.hpp"
#include "ui/components/track_editor/editor_form.hpp"
#include "ui/components/track_editor/fade_curve_dropdown.hpp"
#include "ui/components/ui_names.hpp"

namespace tolvane::ui::components::track_audio {
namespace {

using engine::AudioTrack;
using track_editor::form_dropdown;
using track_editor::form_stepper;
using track_editor::output_options;
using track_editor::text_cell;
using track_editor::unit_label;

// An icon button whose name is its tooltip; never disabled.
reactive::VNode icon_button(const char* icon, const char* hint, const reactive::EventHandler& on_click,
                            bool toggled = false) {
    controls::ButtonProps b;
    // The props hold the icon by address, so what the asset lookup returns has to outlive the
    // button.
    b.icon = &shared_ui::asset(icon);
    b.tooltip = hint;
    b.toggled = toggled;
    b.onclick = on_click;
    return reactive::component(controls::default_button, std::move(b));
}

reactive::VNode time_field(core::Duration value, const reactive::Callback<core::Duration>& on_change) {
    return reactive::component(controls::time_input, controls::TimeInputProps{value, on_change});
}

reactive::VNode curve_field(engine::FadeCurve curve, const reactive::Callback<engine::FadeCurve>& on_change) {
    return reactive::component(track_editor::fade_curve_dropdown,
                               track_editor::FadeCurveDropdownProps{curve, on_change});
}

// The seven actions above the rows, spanning the grid.
reactive::VNode header_row(const AudioHandlers& on, bool eq_toggled) {
    return reactive::el("div")
        .cls("horizontal grid-track-span-4")
        .child(icon_button("icons/flip-horizontal-2.svg", "Trim silence", on.trim))
        .child(icon_button("icons/mail-x.svg", "Reset envelope", on.reset_envelope))
        .child(icon_button("icons/chart-line.svg", "Reset automation", on.reset_automation))
        .child(icon_button("icons/text-cursor-input.svg", "Rename from file", on.rename))
        .child(icon_button("icons/sliders-horizontal.svg", "Track EQ", on.track_eq, eq_toggled))
        .child(icon_button("icons/telescope.svg", "Reanalyze", on.reanalyze))
        .child(icon_button("icons/file-output.svg", "Bounce to FLAC", on.bounce))
        .build();
}

// The file's analysis: label and value pairs in a two-column grid.
reactive::VNode source_info_block(const engine::SourceInfo& info) {
    auto grid = reactive::el("div").cls("grid-2-stretch center-2 track-form");
    // The lines are built for this loop alone, so their strings can be moved into the cells;
    // `info` itself stays untouched.
    for (auto& [label, value] : source_info_lines(info)) {
        grid.child(text_cell("label-no-offset", std::move(label)));
        grid.child(text_cell("label-no-offset text-left", std::move(value)));
    }
    return reactive::el("div").cls("vertical start-2").child(grid).build();
}

}  // namespace

reactive::Element audio_track(const track_editor::TrackEditorProps& props) {
    // Climbs to the root scope of the window. Tasks spawned there keep running when this form goes
    // away, for instance while a file dialog or a bounce is still pending; on the form's own scope
    // they would be dropped with it.
    reactive::Scope* window_scope = &reactive::current_scope();
    while (window_scope->parent()) window_scope = window_scope->parent();
    // The record must stay the same object for the life of the form, because the handlers hold
    // this pointer. Assign to its contents, as below; putting a new pointer here would leave the
    // handlers reading the old record.
    auto& edit = reactive::use_hook([] { return std::make_shared<AudioEdit>(); });
    const AudioHandlers& on = reactive::use_hook([&] { return make_audio_handlers(edit); });
    // The three contexts are optional, and a missing one affects only what needs it: without an
    // alert a bounce does not start and an unusable file name is not reported, without an opener
    // the EQ button does nothing, and without a job the standard bounce runs.
    const state::AlertLens* alert = reactive::try_use_context<state::AlertLens>();
    const eq_editor::EqWindowOpener* eq = reactive::try_use_context<eq_editor::EqWindowOpener>();
    const AudioBounceJob* bounce = reactive::try_use_context<AudioBounceJob>();

    state::AppStore* store = rows::use_desk_rows_context().store;
    // On these early exits the record keeps its previous contents. That is harmless to the
    // handlers, since each asks AudioEdit::audio() whether the track is still there before acting.
    if (!store || !props.track.exists()) return reactive::placeholder();
    const auto selector = state::audio_track_selector(props.track);
    if (!selector) return reactive::placeholder();

    *edit = AudioEdit{
        .store = store,
        .track = props.track,
        .cue_id = props.cue_id,
        .track_id = props.track.peek().id,
        .alert = alert ? std::optional<state::AlertLens>(*alert) : std::nullopt,
        .window_scope = window_scope,
        .open_eq = eq ? eq->open : nullptr,
        .bounce = bounce ? bounce->run : BounceJob([](const engine::bounce::BounceRequest& r) {
            // Used only when no context is provided. A provided context is taken as it is, even
            // with an empty function, in which case the bounce click does nothing.
            return engine::bounce::bounce_track(r);
        }),
    };
    using engine::settings::SettingsKey;
    // Subscribes to this one settings key, so a new target renders the form again and other
    // settings do not. The value feeds only the tooltip; the click handler reads the setting
    // afresh.
    const double target = store->settings()
                              .field(&engine::settings::Settings::target_loudness,
                                     state::settings_key_step_offset +
                                         static_cast<std::uint32_t>(SettingsKey::target_loudness))
                              .read();

    // All rows of one render are filled from the same reference to the track, so they cannot show
    // values from different moments.
    return selector->with([&](const AudioTrack& a) -> reactive::Element {
        track_editor::FormGrid rows;
        rows.cell(header_row(on, eq_in_use(a.eq)));

        controls::TextInputProps path;
        path.value = a.path;
        path.on_input = on.path;
        path.class_name = "fill";
        path.show_end = true;
        rows.row("Path", {reactive::component(controls::text_input, std::move(path)),
                          icon_button("icons/folder.svg", "Open file", on.open_file)});
        rows.row("Output", {form_dropdown(output_options(*store), a.output, on.output, true)});

        controls::ButtonProps normalize;
        normalize.label = "Normalize";
        normalize.tooltip = normalize_hint(target);
        normalize.fill = true;
        // Without an analysis there is no measured loudness to work from, so the button waits for
        // one.
        normalize.disabled = !a.sourceinfo;
        normalize.onclick = on.normalize;
        const std::optional<double> loudness = shown_loudness(a);
        // When there is no loudness to show, 0 is just a filler for the stepper, and the last flag
        // tells it so; 0 LUFS is not a reading.
        rows.row("Loudness", {reactive::component(controls::default_button, std::move(normalize)),
                              form_stepper(loudness.value_or(0), 1, 1, on.loudness, !loudness), unit_label("LUFS")});

        // The slider works in positions from 0 to 1, not in gain: fader_position converts on the
        // way in and the handler's volume_for_fader on the way back. The stepper beside it shows
        // the same volume in dB, so both controls edit one field and follow each other.
        controls::SliderProps fader;
        fader.value = engine::fader_position(a.volume);
        fader.min = 0;
        fader.max = 1;
        fader.limit = fader_limit(a);
        fader.on_change = on.fader;
        rows.row("Volume", {reactive::component(controls::default_slider, std::move(fader)),
                            form_stepper(engine::level_db(a.volume), 1, 1, on.level), unit_label("dB")});

        // The time handlers limit what is typed before storing it, so the value shown after an
        // edit can differ from the one entered.
        rows.row("Start", {time_field(a.start, on.start)});
        rows.row("End", {time_field(a.end, on.end)});
        rows.row("Fade In", {time_field(a.fadein, on.fadein)});
        rows.row("Fade In Curve", {curve_field(a.fadeincurve, on.fadeincurve)});
        rows.row("Fade Out", {time_field(a.fadeout, on.fadeout)});
        rows.row("Fade Out Curve", {curve_field(a.fadeoutcurve, on.fadeoutcurve)});

        return rows.build(a.sourceinfo ? std::optional(source_info_block(*a.sourceinfo)) : std::nullopt);
    });
}

}  // namespace tolvane::ui::components::track_audio
