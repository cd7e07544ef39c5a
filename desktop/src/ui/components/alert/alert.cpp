/*
 * Draws the open alert from one reading of the store and turns button clicks, Enter in the text
 * field and a press on the backdrop into alert_respond calls. alert_layer decides whether the
 * popup is mounted; alert_popup then finds its lens through the context, which is why its props
 * are empty. Absent parts of the card are filled with placeholders. The handlers here do not touch
 * the open flag themselves: the popup goes once alert_layer reads it as false.
 */
#include "ui/components/alert/alert.hpp"

#include <string>
#include <utility>

#include "components/button/button.hpp"
#include "components/text_input/text_input.hpp"
#include "reactive/component.hpp"
#include "reactive/component_hooks.hpp"
#include "reactive/event_data.hpp"
#include "reactive/hooks.hpp"
#include "ui/components/ui_names.hpp"

namespace tolvane::ui::components::alert {
namespace {

using shared_ui::components::ButtonProps;
using shared_ui::components::default_button;

// The wrapper div exists for Plain too, just without a class. Submit leaves the switch so that it
// shares the final return.
std::string confirm_wrapper_class(state::AlertButtonStyle style) {
    switch (style) {
        case state::AlertButtonStyle::Plain: return "";
        case state::AlertButtonStyle::Danger: return "alert-button-danger";
        case state::AlertButtonStyle::Submit: break;
    }
    // Any other value is a submit button, as 2 is.
    return "alert-button-submit";
}

reactive::VNode button(std::string label, reactive::EventHandler onclick) {
    ButtonProps props;
    props.label = std::move(label);
    props.onclick = std::move(onclick);
    return reactive::component(default_button, std::move(props));
}

}  // namespace

// The hooks all run before the first branch, so renders call them in the same order whatever the
// alert shows. Keep new hooks above the conditional parts.
reactive::Element alert_popup(const AlertPopupProps&) {
    const state::AlertLens alert = reactive::use_context<state::AlertLens>();
    // Makes a handler for one choice. The lens and the choice are captured by value, as the
    // handler is called long after this render has returned.
    const auto answer = [alert](state::AlertChoice choice) {
        return [alert, choice](reactive::Event&) { state::alert_respond(alert, choice); };
    };
    const reactive::EventHandler confirm = reactive::use_event_handler(answer(state::AlertChoice::Confirm));
    const reactive::EventHandler second = reactive::use_event_handler(answer(state::AlertChoice::Second));
    const reactive::EventHandler cancel = reactive::use_event_handler(answer(state::AlertChoice::Cancel));
    // The typed text lives in the store: an edit goes into text_input, and the next render gives
    // it back to the field as its value.
    const auto on_input = reactive::use_callback<std::string>([alert](std::string text) {
        alert.update([&](state::AlertStore& a) { a.text_input = std::move(text); });
    });
    const auto confirm_from_input =
        reactive::use_callback<>([alert] { state::alert_respond(alert, state::AlertChoice::Confirm); });

    // Read once, so the texts, the buttons and the flags captured by the backdrop all describe the
    // same moment.
    const state::AlertStore shown = alert.read();

    auto card = reactive::el("div");
    // Without the mousedown stop, pressing a button or selecting text in the card would bubble to
    // the backdrop and could cancel the alert.
    card.cls("alert-card vertical")
        .on("click", [](reactive::Event& e) { e.stop_propagation(); })
        .on("mousedown", [](reactive::Event& e) { e.stop_propagation(); })
        .child(reactive::el("div").cls("alert-title label").text(shown.title));
    // The placeholder holds the missing part's position, so the text field stays the fourth child
    // (title, message, markup, field) with or without a message.
    card.child(shown.message.empty() ? reactive::placeholder()
                                     : reactive::el("div").cls("alert-content label").text(shown.message).build());
    card.child(shown.message_html
                   ? reactive::el("div").cls("alert-content label").inner_html(*shown.message_html).build()
                   : reactive::placeholder());
    // Tests whether a text is set, not whether it has characters: a prompt that starts empty still
    // gets its field.
    if (shown.text_input) {
        shared_ui::components::TextInputProps field;
        field.value = *shown.text_input;
        field.on_input = on_input;
        field.class_name = "fill";
        // The prompt takes the keyboard as it opens, its text selected: typing replaces the
        // suggested text and Enter confirms, without a click into the field first.
        field.autofocus = true;
        field.on_enter = confirm_from_input;
        card.child(reactive::component(shared_ui::components::text_input, std::move(field)));
    } else {
        card.child(reactive::placeholder());
    }
    // A busy alert loses the normal row of buttons below. With a cancel_flag it offers Cancel
    // alone, without one no button.
    card.child(shown.busy && shown.cancel_flag
                   ? reactive::el("div").cls("horizontal end alert-actions").child(button("Cancel", cancel)).build()
                   : reactive::placeholder());
    if (!shown.busy) {
        auto actions = reactive::el("div");
        actions.cls("horizontal end alert-actions");
        if (shown.second_label) {
            auto wrapper = reactive::el("div");
            // The class is given only when Cancel stands beside this button, that is, when the
            // card shows three answers.
            if (shown.cancellable) wrapper.cls("alert-button-no");
            actions.child(wrapper.child(button(*shown.second_label, second)));
        } else {
            actions.child(reactive::placeholder());
        }
        actions.child(shown.cancellable ? button("Cancel", cancel) : reactive::placeholder());
        actions.child(
            reactive::el("div").cls(confirm_wrapper_class(shown.style)).child(button(shown.confirm_label, confirm)));
        card.child(std::move(actions));
    } else {
        card.child(reactive::placeholder());
    }

    // The decision is taken on mouse down, with what this render showed: a press that starts in
    // the card and ends outside never reaches here, as the card stops its own presses.
    return reactive::el("div")
        .cls("alert-background")
        .on("mousedown",
            [alert, busy = shown.busy, show_cancel = shown.cancellable](reactive::Event& e) {
                const auto* mouse = e.data<reactive::MouseData>();
                // Button 0 is the main one, so a right-click leaves the alert open. A busy alert
                // ignores the backdrop even when it has a cancel_flag.
                if (mouse == nullptr || mouse->button != 0 || busy || !show_cancel) return;
                state::alert_respond(alert, state::AlertChoice::Cancel);
            })
        .child(std::move(card))
        .build();
}

// Tests the open flag in place. The popup reads the lens from the context, not from this argument,
// so both must refer to the same alert.
reactive::VNode alert_layer(const engine::state::AlertLens& alert) {
    if (!alert.with([](const engine::state::AlertStore& a) { return a.open; })) return reactive::placeholder();
    return reactive::component(alert_popup, AlertPopupProps{});
}

}  // namespace tolvane::ui::components::alert
