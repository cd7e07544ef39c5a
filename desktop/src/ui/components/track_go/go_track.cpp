/*
 * Builds the go track's form from the stored track on each render and writes the operator's
 * changes back through handlers that are made once. The render stores the shown track, its id and
 * the cue's id in a shared GoEdit, and the handlers look there when they fire, so they act on the
 * track of the latest full render. go_rows decides which rows follow "Action", and row_control
 * makes the control for each of them.
 */
#include "ui/components/track_go/go_track.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "components/time_input/time_input.hpp"
#include "engine/auto_names.hpp"
#include "engine/state/global_store.hpp"
#include "engine/state/track_selectors.hpp"
#include "reactive/component.hpp"
#include "reactive/hooks.hpp"
#include "ui/components/rows/row_types.hpp"
#include "ui/components/timecode_input/timecode_input.hpp"
#include "ui/components/track_editor/editor_form.hpp"
#include "ui/components/track_editor/fade_curve_dropdown.hpp"
#include "ui/components/track_go/go_track_rules.hpp"
#include "ui/components/ui_names.hpp"

namespace tolvane::ui::components::track_go {
namespace {

using engine::Track;
using track_editor::form_dropdown;

// What the handlers act on, refreshed by every render: the cue and the track the form showed. The
// handlers themselves are made once, so equal rows skip their render.
struct GoEdit {
    // Empty until the first render that finds a go track, because the hook makes the GoEdit before
    // that is known.
    std::optional<reactive::Lens<Track>> track;
    std::string track_id;
    std::string cue_id;

    // One write guard on the go fields, while the shown track is still there and still a go track;
    // a handler that outlives it (deleted, moved away or turned into another kind before the next
    // render) changes nothing.
    template <class F>
    void write(F&& edit) const {
        // The order matters: the track must exist before peek() may look at it, and the id
        // comparison then catches another track that has taken the place this lens points to.
        if (!track || !track->exists()) return;
        const Track& now = track->peek();
        if (now.id != track_id || !now.go()) return;
        state::KindSelector<GoTrack>(track->field(&Track::kind, state::track_kind_step)).update(std::forward<F>(edit));
    }
};

struct GoHandlers {
    controls::DropdownSelectHandler action, target;
    reactive::Callback<core::Duration> start, fade;
    reactive::Callback<engine::FadeCurve> curve;
};

// Each handler shares ownership of the GoEdit and reads it when called, not when made. A render
// can therefore replace its contents without making new handlers.
GoHandlers make_handlers(std::shared_ptr<const GoEdit> e) {
    GoHandlers on;
    on.action = [e](const controls::DropdownOption& chosen) {
        const auto action = go_action_from_label(chosen.value);
        if (!action) return;
        // All fields that depend on the action change inside one update, so the new action is not
        // stored beside the old action's target.
        e->write([&](GoTrack& g) { choose_go_action(g, *action, e->cue_id); });
    };
    // The Cue and the Timecode rows both choose the target; only one of them is ever shown.
    on.target = [e](const controls::DropdownOption& chosen) { e->write([&](GoTrack& g) { g.target = chosen.value; }); };
    // "Start At", "Duration" and "Start Override" all set the start field, each for its actions.
    on.start = [e](core::Duration d) { e->write([d](GoTrack& g) { g.startoverride = d; }); };
    on.fade = [e](core::Duration d) { e->write([d](GoTrack& g) { g.fadeoverride = d; }); };
    on.curve = [e](engine::FadeCurve c) { e->write([c](GoTrack& g) { g.fadecurve = c; }); };
    return on;
}

// Value and label are the same text, since go_action_from_label finds the action again by its
// label.
std::vector<controls::DropdownOption> action_options() {
    std::vector<controls::DropdownOption> out;
    for (GoAction a : go_actions) {
        const std::string text(engine::go_action_label(a));
        out.push_back({text, text});
    }
    return out;
}

reactive::Lens<std::vector<engine::TimecodeSource>> timecode_sources(state::AppStore& store) {
    return store.project().field(&engine::project::Project::timecodes, state::project_timecodes_step);
}

// The key tells the time inputs of the different rows apart, as "Duration" and "Start Override"
// use the same component on the same field.
reactive::VNode duration_field(core::Duration value, const reactive::Callback<core::Duration>& on_change,
                               std::string key) {
    return reactive::component(controls::time_input, controls::TimeInputProps{value, on_change}, std::move(key));
}

reactive::VNode row_control(GoRow row, const GoTrack& go, const GoHandlers& on, state::AppStore& store) {
    switch (row) {
        case GoRow::Cue:
            return form_dropdown(
                store.cues().with([](const std::vector<engine::Cue>& cues) { return cue_options(cues); }), go.target,
                on.target, true, "cue");
        case GoRow::Timecode:
            return form_dropdown(timecode_sources(store).with([](const std::vector<engine::TimecodeSource>& sources) {
                return timecode_options(sources);
            }),
                                 go.target, on.target, true, "timecode");
        // The field counts in the frame rate of the chosen source, so the rate is looked up again
        // from `go.target` on each render that shows this row.
        case GoRow::StartAt: {
            const engine::FrameRate fps = timecode_sources(store).with(
                [&](const std::vector<engine::TimecodeSource>& sources) { return start_at_rate(sources, go.target); });
            return reactive::component(timecode_input::timecode_input,
                                       timecode_input::TimecodeInputProps{go.startoverride, fps, on.start}, "start-at");
        }
        case GoRow::Duration:
            return duration_field(go.startoverride, on.start, "duration");
        case GoRow::StartOverride:
            return duration_field(go.startoverride, on.start, "start-override");
        // Both rows edit the same field and differ only in their label. They can share a key
        // because go_rows gives no action both of them.
        case GoRow::FadeInOverride:
        case GoRow::FadeOverride:
            return duration_field(go.fadeoverride, on.fade, "fade-override");
        case GoRow::FadeCurve:
            return reactive::component(track_editor::fade_curve_dropdown,
                                       track_editor::FadeCurveDropdownProps{go.fadecurve, on.curve}, "fade-curve");
    }
    return reactive::placeholder();
}

}  // namespace

reactive::Element go_track(const track_editor::TrackEditorProps& props) {
    // The hooks stand before the early returns, so each render calls them in the same order even
    // when it ends in a placeholder.
    auto& edit = reactive::use_hook([] { return std::make_shared<GoEdit>(); });
    const GoHandlers& on = reactive::use_hook([&] { return make_handlers(edit); });

    state::AppStore* store = rows::use_desk_rows_context().store;
    if (!store || !props.track.exists()) return reactive::placeholder();
    const auto selector = state::go_track_selector(props.track);
    if (!selector) return reactive::placeholder();
    const GoTrack go = selector->read();
    *edit = GoEdit{props.track, props.track.peek().id, props.cue_id};

    track_editor::FormGrid grid;
    grid.row("Action", {form_dropdown(action_options(), std::string(engine::go_action_label(go.mode)), on.action, true,
                                      "action")});
    for (GoRow row : go_rows(go.mode)) {
        grid.row(std::string(go_row_label(row)), {row_control(row, go, on, *store)});
        // Only Play Cue can get the circle warning, and it belongs directly below the Cue row; for
        // other rows and actions the cue list is not searched.
        if (row != GoRow::Cue || go.mode != GoAction::PlayCue) continue;
        const auto circle = store->cues().with(
            [&](const std::vector<engine::Cue>& cues) { return circle_warning(cues, props.cue_id, edit->track_id); });
        if (circle) grid.unlabelled("label warning grid-track-span-3", *circle);
    }
    return grid.build();
}

}  // namespace tolvane::ui::components::track_go
