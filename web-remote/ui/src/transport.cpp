/*
 * Builds the transport bar and the handlers behind its buttons. A press becomes a remote action
 * passed to send_action, and no handler touches local state, so the toggles change only when new
 * settings are read from the snapshot. Play and stop depend on the selected cue; the other actions
 * are the same whatever is selected.
 */
#include "transport.hpp"

#include <fmt/format.h>

#include <string>
#include <string_view>
#include <utility>

#include "assets/assets.hpp"
#include "components/button/button.hpp"
#include "components/overlay_press/overlay_press.hpp"
#include "frame.hpp"
#include "hold_keys.hpp"
#include "reactive/component.hpp"
#include "reactive/component_hooks.hpp"
#include "reactive/hooks.hpp"

namespace web_remote::ui {
namespace {

using shared_ui::components::ButtonProps;

// The common part of the bar's buttons; callers add the disabled state and class name where they
// need them.
ButtonProps icon_button(std::string_view stem, std::string tooltip, reactive::EventHandler onclick) {
    ButtonProps b;
    b.icon = &shared_ui::asset(fmt::format("icons/{}.svg", stem));
    b.tooltip = std::move(tooltip);
    b.onclick = std::move(onclick);
    return b;
}

reactive::VNode button(ButtonProps props) {
    return reactive::component(shared_ui::components::default_button, std::move(props));
}

// A mode that is off tints its button through the wrapper's class, as on the desk's bar.
reactive::VNode mode_toggle(bool on, std::string_view icon_on, std::string_view icon_off, std::string tooltip,
                            reactive::EventHandler onclick) {
    // The class goes on the wrapper only while the mode is off, and the icon changes with it, so
    // both come from the same flag.
    auto wrapper = reactive::el("div");
    if (!on) wrapper.cls("mode-off");
    return wrapper.child(button(icon_button(on ? icon_on : icon_off, std::move(tooltip), std::move(onclick)))).build();
}

}  // namespace

// props.app is dereferenced at once and must not be null, although the props default to it. The
// handlers keep references to the app and the scope, so both must still exist when a button is
// pressed.
reactive::Element transport(const TransportProps& props) {
    RemoteApp& app = *props.app;
    reactive::Scope& scope = reactive::current_scope();
    // The selection is taken when the button is pressed: the desk may have moved it since.
    auto on_selected = [&scope, &app](auto make) {
        // make builds the action from the id found at the press, so GO plays the cue selected
        // then, not the one selected at the last render. If the selection has gone by that time,
        // nothing is sent, even if the button has not yet been redrawn as disabled.
        return reactive::use_event_handler([&scope, &app, make](reactive::Event&) {
            if (const std::optional<std::string>& id = app.selected.peek()) send_action(scope, app, make(*id));
        });
    };
    // For actions that need no cue id: the action is fixed here and the handler keeps its own
    // copy, so it can be sent again on each press.
    auto always = [&scope, &app](remote_protocol::RemoteAction action) {
        return reactive::use_event_handler(
            [&scope, &app, action](reactive::Event&) { send_action(scope, app, action); });
    };
    const auto go = on_selected([](const std::string& id) { return remote_protocol::PlayCue{id, false}; });
    const auto stop = on_selected([](const std::string& id) { return remote_protocol::StopCue{id, false}; });
    const auto stop_all = always(remote_protocol::StopAll{});
    const auto reset = always(remote_protocol::ResetPlayedCues{});
    const auto multiplay = always(remote_protocol::ToggleMultiplay{});
    const auto select_next = always(remote_protocol::ToggleSelectNextOnPlay{});

    // Read, not peeked, so that the bar is rendered again when the selection changes and the
    // disabled states follow it.
    const bool has_selection = app.selected.read().has_value();
    const RemoteSettings settings =
        app.snapshot.lens().field(&RemoteSnapshot::settings, snapshot_field::settings).read();

    // The transport acts on the first press, whatever popup is open (it closes too).
    const std::string fires(shared_ui::components::fires_cues_class);
    // Play and stop are disabled without a selection, while stop all stays available, since it
    // names no cue. These three carry the class that lets the first press through an open popup;
    // reset and the mode toggles do not.
    ButtonProps play = icon_button("play", "Play selected cue", go);
    play.disabled = !has_selection;
    play.class_name = fires;
    ButtonProps stop_selected = icon_button("square", "Stop selected cue", stop);
    stop_selected.disabled = !has_selection;
    stop_selected.class_name = fires;
    ButtonProps stop_all_button = icon_button("ban", "Stop all cues", stop_all);
    stop_all_button.class_name = fires;

    // Cue actions and reset form the left group, the two modes and the hold keys the right one.
    // Each toggle is drawn from the desk's settings, so a press shows no change until those
    // settings do.
    return reactive::el("div")
        .cls("transport horizontal space-between")
        .child(reactive::el("div")
                   .cls("horizontal")
                   .child(reactive::el("div").cls("transport-go").child(button(std::move(play))))
                   .child(button(std::move(stop_selected)))
                   .child(reactive::el("div")
                              .cls("transport-panic")
                              .child(button(std::move(stop_all_button))))
                   .child(button(icon_button("rotate-ccw", "Reset played", reset))))
        .child(reactive::el("div")
                   .cls("horizontal")
                   .child(mode_toggle(settings.multiplay, "ellipsis", "dot", "Toggle single/multi play", multiplay))
                   .child(mode_toggle(settings.select_next_cue_on_play, "corner-down-left", "minus",
                                      "Toggle select next after play", select_next))
                   .child(hold_keys()))
        .build();
}

}  // namespace web_remote::ui
