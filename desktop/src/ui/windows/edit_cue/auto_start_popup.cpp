// The auto start form: the daily window From-Until in which the cue manager starts the cue, and
// whether it stops the cue at Until and repeats every day. It only edits the cue's fields.
#include <utility>

#include "components/clock_input/clock_input.hpp"
#include "reactive/component.hpp"
#include "reactive/component_hooks.hpp"
#include "reactive/hooks.hpp"
#include "ui/components/ui_names.hpp"
#include "ui/windows/edit_cue/cue_toolbar_popups.hpp"

namespace tolvane::ui::windows::edit_cue {
namespace {

using engine::Cue;

// A time of the window, written as delivered (Until before From is a window across midnight).
// A new window disarms the end-of-window handling of the old one; the cue manager arms it again
// when it finds the cue inside the new window.
reactive::VNode window_time(const EditedCue& cue, core::Duration value, core::Duration Cue::*member) {
    reactive::Callback<core::Duration> on_change =
        reactive::use_callback<core::Duration>([cue, member](core::Duration d) {
            cue.update([&](Cue& c) {
                c.*member = d;
                c.autoplay_window_active = false;
            });
        });
    return reactive::component(controls::clock_input, controls::ClockInputProps{value, std::move(on_change)});
}

}  // namespace

reactive::Element auto_start_popup(const EditCueProps& props) {
    const EditedCue& cue = use_edited_cue(props);
    const auto lens = cue.rendered();
    const auto flag = [&](bool Cue::*member, std::uint32_t step) { return lens && lens->field(member, step).read(); };
    const auto time = [&](core::Duration Cue::*member, std::uint32_t step) {
        return lens ? lens->field(member, step).read() : core::Duration{};
    };

    reactive::EventHandler flip_autostart =
        reactive::use_event_handler([cue](reactive::Event&) { cue.flip(&Cue::autostart, cue_step::autostart); });
    reactive::VNode from = window_time(cue, time(&Cue::starttime, cue_step::starttime), &Cue::starttime);
    reactive::VNode until = window_time(cue, time(&Cue::endtime, cue_step::endtime), &Cue::endtime);
    reactive::EventHandler flip_autostop =
        reactive::use_event_handler([cue](reactive::Event&) { cue.flip(&Cue::autostop, cue_step::autostop); });
    // Switched on for a cue its auto start already marked as played, Every Day lets it start
    // again in the next window.
    reactive::EventHandler flip_every_day = reactive::use_event_handler([cue](reactive::Event&) {
        cue.update([](Cue& c) {
            const bool old = c.autorearm;
            c.autorearm = !old;
            if (!old && c.autoplay_ran) c.finished = false;
        });
    });
    if (!lens) return reactive::placeholder();

    return reactive::el("div")
        .cls("grid-2-stretch center-2 popup-form")
        .child(form_label("Auto Start"))
        .child(popup_text_button("On", flag(&Cue::autostart, cue_step::autostart), flip_autostart))
        .child(form_label("From"))
        .child(std::move(from))
        .child(form_label("Until"))
        .child(std::move(until))
        .child(form_label("Stop at Until"))
        .child(popup_text_button("On", flag(&Cue::autostop, cue_step::autostop), flip_autostop))
        .child(form_label("Every Day"))
        .child(popup_text_button("On", flag(&Cue::autorearm, cue_step::autorearm), flip_every_day));
}

}  // namespace tolvane::ui::windows::edit_cue
