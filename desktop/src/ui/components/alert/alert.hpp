#pragma once
// The modal alert card of a window: the view of the window's AlertStore and the place where the
// operator answers it. Flows fill the store (show_ok_alert, show_alert, show_progress_alert, ...)
// and await the reply; the card turns its buttons, its text field and a press on the dimmed
// backdrop into answers through alert_respond. The window's key loop routes Enter and Escape to
// the same store (alert_handle_key), not the card.
//
// `message` is a text node; only `message_html` (progress texts this program writes, values
// escaped on the way in) is inserted as markup. An empty `message` counts as no message.
//
// The card takes the store from the window's context (the root provides its AlertLens) and reads
// the whole alert, so any write re-renders it. The root decides whether it exists at all:
// alert_layer renders it only while the alert is open. UI thread only.
#include "engine/state/alert_store.hpp"
#include "reactive/element.hpp"

namespace tolvane::ui::components::alert {

struct AlertPopupProps {
    friend bool operator==(const AlertPopupProps&, const AlertPopupProps&) = default;
};

reactive::Element alert_popup(const AlertPopupProps& props);

// What a window root places for its alert: the popup while `alert` is open, else a placeholder.
// Needs `alert` provided as context above it (reactive::provide_context(alert)).
reactive::VNode alert_layer(const engine::state::AlertLens& alert);

}  // namespace tolvane::ui::components::alert
