/*
 * Implements the handle through which the name field, toolbar and popups reach the window's cue,
 * and the crossfade, loop and shuffle forms built on it. A form gets its values from rendered()
 * and writes through current(), which looks the cue up afresh at each event. Both share one
 * remembered index, so a lookup by either gives the next one its starting place. The forms call
 * all their hooks before they return a placeholder for a missing cue.
 */
#include "ui/windows/edit_cue/cue_toolbar_popups.hpp"

#include <utility>

#include "components/button/button.hpp"
#include "components/time_input/time_input.hpp"
#include "engine/state/cue_list.hpp"
#include "engine/track_edit.hpp"
#include "reactive/component.hpp"
#include "reactive/component_hooks.hpp"
#include "reactive/hooks.hpp"
#include "ui/components/ui_names.hpp"

namespace tolvane::ui::windows::edit_cue {

using engine::Cue;

// The index sits behind a shared pointer because handlers capture copies of this object; a place
// found by one copy is then known to all of them. It starts as unknown.
EditedCue::EditedCue(engine::state::AppStore* store, std::string cue_id)
    : store_(store),
      cue_id_(std::move(cue_id)),
      hint_(std::make_shared<std::uint64_t>(engine::state::unknown_cue_index)) {}

// A cue last seen at index 4 and pushed down by an insert above it is found by id at 5, and 5 is
// remembered. The index is a plain integer and not reactive, so storing it during a render
// triggers nothing.
std::optional<reactive::Lens<Cue>> EditedCue::rendered() const {
    if (auto index = engine::state::cue_index_by_id(*store_, cue_id_, *hint_)) {
        *hint_ = *index;
        return store_->cue(*index);
    }
    (void)find_edited_cue(*store_, cue_id_, *hint_);
    return std::nullopt;
}

// Also refreshes the shared index, so the render that follows a write starts from the cue's
// present place.
std::optional<reactive::Lens<Cue>> EditedCue::current() const {
    auto index = find_edited_cue(*store_, cue_id_, *hint_);
    if (!index) return std::nullopt;
    *hint_ = *index;
    return store_->cue(*index);
}

void EditedCue::flip(bool Cue::*member, std::uint32_t step) const {
    if (auto cue = current()) {
        const reactive::Lens<bool> flag = cue->field(member, step);
        // Negates the value in the store and not the one last drawn, so two quick clicks before a
        // render go false, true, false. The peek reads it without subscribing.
        flag.write(!flag.peek());
    }
}

void EditedCue::update(const std::function<void(Cue&)>& edit) const {
    if (auto cue = current()) cue->update(edit);
}

// The handle is built on the first render only, so an instance stays with the cue id it was first
// given. The reference points into hook storage; handlers capture a copy.
const EditedCue& use_edited_cue(const EditCueProps& props) {
    return reactive::use_hook([&] { return EditedCue(props.store, props.cue_id); });
}

reactive::VNode form_label(std::string text) { return reactive::el("div").cls("label").text(std::move(text)); }

reactive::VNode popup_text_button(std::string label, bool toggled, reactive::EventHandler onclick,
                                  std::string tooltip) {
    controls::ButtonProps button;
    button.label = std::move(label);
    button.tooltip = std::move(tooltip);
    button.toggled = toggled;
    button.onclick = std::move(onclick);
    return reactive::component(controls::default_button, std::move(button));
}

namespace {

reactive::ElementBuilder popup_form() { return reactive::el("div").cls("grid-2-stretch center-2 popup-form"); }

// A duration field that writes what it delivers into one field of the cue, unchanged.
reactive::VNode duration_field(const EditedCue& cue, core::Duration value, core::Duration Cue::*member,
                               std::uint32_t step) {
    // Registers a hook in the popup that calls this function, so each popup has to build its field
    // on every render, before any early return.
    reactive::Callback<core::Duration> on_change =
        reactive::use_callback<core::Duration>([cue, member, step](core::Duration d) { cue.write(member, step, d); });
    return reactive::component(controls::time_input, controls::TimeInputProps{value, std::move(on_change)});
}

}  // namespace

reactive::Element crossfade_popup(const EditCueProps& props) {
    const EditedCue& cue = use_edited_cue(props);
    const auto lens = cue.rendered();
    // Zero stands in for a missing cue only to keep the field's hook running; the placeholder
    // below is what gets shown.
    const core::Duration crossfade =
        lens ? lens->field(&Cue::trackcrossfade, cue_step::trackcrossfade).read() : core::Duration{};
    reactive::VNode field = duration_field(cue, crossfade, &Cue::trackcrossfade, cue_step::trackcrossfade);
    if (!lens) return reactive::placeholder();
    return popup_form().child(form_label("Crossfade")).child(std::move(field));
}

reactive::Element loop_popup(const EditCueProps& props) {
    const EditedCue& cue = use_edited_cue(props);
    const auto lens = cue.rendered();
    const bool loop = lens && lens->field(&Cue::loop, cue_step::loop).read();
    const core::Duration crossfade =
        lens ? lens->field(&Cue::loopcrossfade, cue_step::loopcrossfade).read() : core::Duration{};
    // This flag sets both the label and the look of its button: false shows "In" unlit, true shows
    // "Out" lit.
    const bool out = lens && lens->field(&Cue::loopcrossfadeout, cue_step::loopcrossfadeout).read();
    reactive::EventHandler flip_loop =
        reactive::use_event_handler([cue](reactive::Event&) { cue.flip(&Cue::loop, cue_step::loop); });
    reactive::VNode field = duration_field(cue, crossfade, &Cue::loopcrossfade, cue_step::loopcrossfade);
    reactive::EventHandler flip_out = reactive::use_event_handler(
        [cue](reactive::Event&) { cue.flip(&Cue::loopcrossfadeout, cue_step::loopcrossfadeout); });
    if (!lens) return reactive::placeholder();
    return popup_form()
        .child(form_label("Loop"))
        .child(popup_text_button("On", loop, flip_loop))
        .child(form_label("Crossfade"))
        .child(reactive::el("div")
                   .cls("horizontal")
                   .child(std::move(field))
                   .child(popup_text_button(out ? "Out" : "In", out, flip_out,
                                            "Crossfade inside the region (shortens the loop) or with audio outside it "
                                            "(keeps the loop length)")));
}

reactive::Element shuffle_popup(const EditCueProps& props) {
    const EditedCue& cue = use_edited_cue(props);
    const auto lens = cue.rendered();
    const bool on_play = lens && lens->field(&Cue::randomize, cue_step::randomize).read();
    const bool after_play = lens && lens->field(&Cue::shuffleafterplay, cue_step::shuffleafterplay).read();
    // A copy of the popup's open signal, for the handlers to close the popup with.
    const reactive::Signal<bool> open = props.state.popups.shuffle;

    reactive::EventHandler now = reactive::use_event_handler([cue, open](reactive::Event&) {
        if (auto current = cue.current()) {
            // Narrows to the track list, so the shuffle writes that field and not the whole cue.
            // The peek skips the write when there are no tracks to reorder.
            const reactive::Lens<std::vector<engine::Track>> tracks = current->field(&Cue::tracks, cue_step::tracks);
            if (!tracks.peek().empty())
                tracks.update([](std::vector<engine::Track>& t) { engine::shuffle_cue_tracks(t); });
        }
        // Runs even when the cue was gone or had no tracks, so a click still closes the popup.
        open.write(false);
    });
    // Switching one order on switches the other off; switching it off leaves the other as it is.
    reactive::EventHandler shuffle_on_play = reactive::use_event_handler([cue, open](reactive::Event&) {
        // With randomize off and shuffleafterplay on, old is false: randomize becomes true and
        // shuffleafterplay becomes true && false, so false. With both on, old is true: only
        // randomize goes off. Both fields change in one update, so no reader sees the two orders
        // switched on in between.
        cue.update([](Cue& c) {
            const bool old = c.randomize;
            c.randomize = !old;
            c.shuffleafterplay = c.shuffleafterplay && old;
        });
        open.write(false);
    });
    reactive::EventHandler shuffle_after_play = reactive::use_event_handler([cue, open](reactive::Event&) {
        // The mirror image: old must be taken before the flag is flipped, because the other flag's
        // new value depends on it.
        cue.update([](Cue& c) {
            const bool old = c.shuffleafterplay;
            c.shuffleafterplay = !old;
            c.randomize = c.randomize && old;
        });
        open.write(false);
    });
    if (!lens) return reactive::placeholder();
    // "Now" is a one-time action with no stored state, so it never looks switched on; the other
    // two show the flags read above.
    return reactive::el("div")
        .cls("horizontal")
        .child(popup_text_button("Now", false, now))
        .child(popup_text_button("On Play", on_play, shuffle_on_play))
        .child(popup_text_button("After Play", after_play, shuffle_after_play));
}

}  // namespace tolvane::ui::windows::edit_cue
