/*
 * Builds the window's content and runs the listener that feeds it. Each list the listener delivers
 * goes through publish_receivers into the window's signals, and a render turns those signals into
 * rows, the password field and the buttons. Clicks and typing go back into the same signals
 * through handlers made once. The handlers and the render also share one SendTarget: the render
 * fills it with the selected desk, and the send handler reads it when Send is clicked.
 */
#include "ui/windows/send_project/send_project_body.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "assets/assets.hpp"
#include "components/button/button.hpp"
#include "components/text_input/text_input.hpp"
#include "reactive/component.hpp"
#include "reactive/hooks.hpp"
#include "ui/components/general_settings.hpp"
#include "ui/components/ui_names.hpp"
#include "ui/windows/send_project/receiver_selection.hpp"
#include "webview_shell/desktop_context.hpp"

namespace tolvane::ui::windows::send_project {
namespace {

using engine::send::DiscoveryOptions;

constexpr const char* waiting_text = "Looking for Tolvanes\u2026 Only ones with Remote and its broadcast on are listed.";
constexpr const char* password_help =
    "The receiving Tolvane's Remote password (its Settings \u203a Remote). Leave blank if it has none.";
constexpr const char* footer_text = "Saved into its DeZuVodo folder; nothing opens there.";

// The window's one background task. This desk's own port is read once: a server started after the
// window opened is heard like any other desk.
runtime::Task<void> run_send_discovery(SendWindowState state, engine::state::AppStore* store,
                                       std::shared_ptr<const DiscoveryOptions> options) {
    const auto& desk = store->peek();
    std::optional<std::uint16_t> own_port;
    // While the server is not running, own_port stays empty, so the listener is given no port as
    // this desk's own.
    if (desk.remote_server_running) own_port = desk.remote_server_port;
    // A named copy: g++ 12 destroys a temporary made inside a co_await expression twice. (And an
    // if, not a conditional: it mishandles a conditional's class-type temporaries there too.)
    DiscoveryOptions listen;
    if (options) listen = *options;
    // The callback carries its own copy of the state, whose signals are the ones the render reads.
    // It takes the list by value, so the list can be moved on into the signal without another
    // copy.
    engine::send::DeskListUpdate publish = [state](std::vector<ReceivingDesk> list) {
        publish_receivers(state, std::move(list));
    };
    co_await engine::send::send_discovery_listener(own_port, std::move(publish), std::move(listen));
}

// Does nothing when the handle is null. Otherwise the close is posted under the window's own id.
void close_window(const webview_shell::DesktopHandle& window) {
    if (window) window->post_window_close(window->window_id());
}

// The receiver Send goes to, as found in the list at the last render.
struct SendTarget {
    // Empty when nothing is selected or the selected desk has left the list. The send handler
    // reaches this object through a shared pointer, so a render can change the target without
    // making a new handler.
    std::optional<ReceivingDesk> desk;
};

// The address and name come from the last render, but the password is read from its signal at the
// moment of the call, so the request carries the latest text. The window closes even when there is
// no event channel and no request was sent.
void send_to_selected(const SendTarget& target, const SendWindowState& state, engine::state::AppStore& store,
                      const webview_shell::DesktopHandle& window) {
    // Without a target the window stays open, so the operator can still choose a desk.
    if (!target.desk) return;
    // A closed channel (the main window's loop has ended) drops the request without a word.
    if (const auto& events = store.peek().remote.events) {
        auto sender = *events;
        sender.send(engine::SendProjectRequest{state.password.peek(), engine::send::ipv4_text(target.desk->address.ip),
                                               target.desk->address.port, target.desk->name});
    }
    close_window(window);
}

// The click handler captures a copy of the address and not the desk, because the desk is a
// reference into the list of the current render and the click comes later. The key is the address
// text, so a desk that changes its name keeps its key.
reactive::VNode receiver_row(const ReceivingDesk& desk, bool selected, const SendWindowState& state) {
    const Ipv4Endpoint address = desk.address;
    return reactive::el("div")
        .cls(fmt::format("cue-row horizontal {}", selected ? "multi-selected" : ""))
        .key(desk.address.desk_address().text())
        .on("click", [state, address](reactive::Event&) { select_receiver(state, address); })
        .child(reactive::el("div").cls("label fill nowrap-elipsis").text(desk.name))
        .child(reactive::el("div").cls("label").text(engine::send::ipv4_text(desk.address.ip)))
        .build();
}

// Gives a flat list with a separator between neighbouring desks but none before the first or after
// the last. Three desks make three rows and two separators, five nodes in the six places reserved.
std::vector<reactive::VNode> receiver_rows(const std::vector<ReceivingDesk>& receivers,
                                           const std::optional<Ipv4Endpoint>& selected, const SendWindowState& state) {
    std::vector<reactive::VNode> rows;
    if (receivers.empty()) {
        rows.push_back(reactive::el("div").cls("label empty-state").text(waiting_text).build());
        return rows;
    }
    rows.reserve(receivers.size() * 2);
    for (const auto& desk : receivers) {
        if (!rows.empty()) {
            // The "separator " prefix keeps this key apart from the key of the row that follows,
            // which is the same address text without it.
            rows.push_back(
                reactive::el("div").cls("cue-row-separator").key("separator " + desk.address.desk_address().text()).build());
        }
        // This compares an optional with an address: an empty selection equals no address, so no
        // row is marked when nothing is selected.
        rows.push_back(receiver_row(desk, selected == desk.address, state));
    }
    return rows;
}

}  // namespace

// The hooks' initialisers run at the first render only, so the listener and the handlers keep the
// store and the discovery options given then. Later renders read the signals again and rebuild the
// elements.
reactive::Element send_project_body(const SendProjectBodyProps& props) {
    engine::state::AppStore& store = *props.store;
    const auto& window = reactive::use_hook([] { return webview_shell::current_window_context(); });
    const SendWindowState& state = reactive::use_hook([] {
        return SendWindowState{reactive::Signal<std::vector<ReceivingDesk>>(), reactive::Signal<std::optional<Ipv4Endpoint>>(),
                               reactive::Signal<std::string>(), reactive::Signal<bool>(false)};
    });
    // Started from a hook so that a new render does not start a second listener beside the first.
    reactive::use_hook([&] { return reactive::spawn(run_send_discovery(state, &store, props.discovery)); });

    // Handlers made once, so the controls keep their props while nothing they show changes.
    const auto& target = reactive::use_hook([] { return std::make_shared<SendTarget>(); });
    // Each handler owns copies of what it uses from the state, the shared target and the window
    // handle, so it does not depend on the locals of the render that made it. The store alone is
    // captured by reference and must outlive the handlers.
    const auto& handlers = reactive::use_hook([&] {
        struct Handlers {
            reactive::Callback<std::string> on_password_input;
            reactive::EventHandler toggle_show_password;
            reactive::EventHandler cancel;
            reactive::EventHandler send;
        };
        Handlers made;
        made.on_password_input = [state](std::string text) { on_password_input(state, std::move(text)); };
        made.toggle_show_password = [state](reactive::Event&) { state.show_password.write(!state.show_password.peek()); };
        made.cancel = [window = window](reactive::Event&) { close_window(window); };
        // The pointer to the target is copied, not the desk in it, so the handler sees the value
        // the latest render stored.
        made.send = [target = target, state, &store, window = window](reactive::Event&) {
            send_to_selected(*target, state, store, window);
        };
        return made;
    });

    const auto receivers = state.receivers.read();
    const auto selected = state.selected.read();
    const bool shown = state.show_password.read();
    // Filled in before the Send button is built, so that its label, its disabled state and the
    // desk its handler sends to come from the same lookup.
    target->desk = selected_in_list(receivers, selected);

    controls::TextInputProps field;
    field.value = state.password.read();
    field.class_name = "fill";
    // show_password starts as false, so the text is masked at first and the button below offers
    // "Show password".
    field.masked = !shown;
    field.on_input = handlers.on_password_input;

    controls::ButtonProps eye;
    // The icon and the tooltip tell what a click will do, not the present state: visible text gets
    // the crossed-out eye and "Hide password".
    eye.icon = &shared_ui::asset(shown ? "icons/eye-off.svg" : "icons/eye.svg");
    eye.tooltip = shown ? "Hide password" : "Show password";
    eye.onclick = handlers.toggle_show_password;

    controls::ButtonProps cancel;
    cancel.label = "Cancel";
    cancel.onclick = handlers.cancel;

    controls::ButtonProps send;
    // With a desk named "Stage" selected the label reads "Send to Stage". Without a target it is
    // plain "Send" and the button is disabled.
    send.label = target->desk ? fmt::format("Send to {}", target->desk->name) : std::string("Send");
    send.disabled = !target->desk;
    send.onclick = handlers.send;

    auto list = reactive::el("div")
                    .cls("vertical import-column")
                    .child(reactive::el("div")
                               .cls("cue-list-container content-no-scroll pick-list")
                               .child(reactive::el("div").cls("cue-list content").children(receiver_rows(receivers, selected, state))));
    auto password = reactive::el("div")
                        .cls("grid-2-stretch center-2 settings-grid")
                        .child(reactive::component(components::setting_label,
                                                   components::SettingLabelProps{"Password", password_help}))
                        .child(reactive::el("div")
                                   .cls("horizontal path-row")
                                   .child(reactive::component(controls::text_input, std::move(field)))
                                   .child(reactive::component(controls::default_button, std::move(eye))));
    // The frame's container lays out the list and the footer: this wrapper takes no box of its own.
    return reactive::el("div")
        .style("display", "contents")
        .child(reactive::el("div")
                   .cls("vertical stretch-2 fill")
                   .style("min-height", "0")
                   .child(std::move(list))
                   .child(std::move(password)))
        .child(reactive::el("div")
                   .cls("horizontal end bottom-bar alert-actions")
                   .child(reactive::el("div").cls("label footer-summary").text(footer_text))
                   .child(reactive::component(controls::default_button, std::move(cancel)))
                   .child(reactive::el("div")
                              .cls("alert-button-submit")
                              .child(reactive::component(controls::default_button, std::move(send)))))
        .build();
}

}  // namespace tolvane::ui::windows::send_project
