/*
 * Draws the whole page from the RemoteApp found in context: the top bar, the one chosen screen,
 * the bottom panel, then the banner, toast and password prompt. Button handlers change nothing on
 * the page directly; they write the app's signals, and the reads during render bring the new
 * values back into the tree. The setup hook applies the stored theme first, so the first body
 * class and the first icons already agree with it.
 */
#include <fmt/format.h>

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "assets/assets.hpp"
#include "components/button/button.hpp"
#include "components/popup_button/popup_button.hpp"
#include "frame.hpp"
#include "password_prompt.hpp"
#include "reactive/component.hpp"
#include "reactive/component_hooks.hpp"
#include "reactive/hooks.hpp"
#include "reactive/mounted_element.hpp"
#include "web_remote_ui/screens.hpp"

namespace web_remote::ui {
namespace {

using shared_ui::components::ButtonProps;

// Callers keep the address of the result in their props, so this hands on the asset's own
// reference and never a local copy. The stem "list" gives "icons/list.svg".
const shared_ui::Asset& icon(std::string_view stem) { return shared_ui::asset(fmt::format("icons/{}.svg", stem)); }

reactive::VNode button(ButtonProps props) {
    return reactive::component(shared_ui::components::default_button, std::move(props));
}

// Ties a RemoteScreen value to its picker button (icon stem, tooltip) and to the function and key
// it is mounted with. The views do not own their text, so they must point at literals or other
// static data.
struct ScreenChoice {
    RemoteScreen screen;
    std::string_view icon;
    std::string_view tooltip;
    reactive::Element (*render)();
    std::string_view key;
};

// The order here is the order of the picker's buttons. The handler array takes its size from this
// table, so a new row needs no other change in this file. A RemoteScreen value without a row would
// have no button and would show an empty body.
constexpr std::array<ScreenChoice, 3> screens{{
    {RemoteScreen::List, "list", "Cue list", &list_screen, "list"},
    {RemoteScreen::Pads, "grid-2x2", "Pads", &pads_screen, "pads"},
    {RemoteScreen::Monitor, "audio-lines", "Monitor", &monitor_screen, "monitor"},
}};

// Shown over the page while the event stream is down; the page keeps its last state meanwhile.
reactive::VNode disconnected_banner() {
    return reactive::el("div")
        .cls("focus-overlay connection-lost center-container vertical")
        .child(reactive::el("div").cls("connection-spinner").build())
        .child(reactive::el("div").text("disconnected"))
        .child(reactive::el("div").cls("connection-detail").text("Reconnecting to the desk…"))
        .build();
}

}  // namespace

// Without a RemoteApp in context there is nothing to show, and the page is a bare placeholder.
// Past that check the handlers may hold the app by reference, so the app must outlive this
// component.
reactive::Element remote_root() {
    RemoteApp* found = reactive::try_use_context<RemoteApp>();
    if (found == nullptr) return reactive::placeholder();
    RemoteApp& app = *found;

    // The stored theme wins over the default, before anything is drawn.
    reactive::use_hook([&app] {
        // Without a host, or with no stored choice, app.dark keeps the value it already has.
        if (app.host != nullptr)
            if (const std::optional<bool> dark = stored_dark(*app.host)) app.dark.set_if_different(*dark);
        return true;
    });
    // The page stays hidden until the body names its theme (main.css).
    reactive::use_effect([&app] { (void)reactive::eval(body_class_script(app.dark.read())); });

    // The value is peeked because a handler runs outside a render. Going from dark to light writes
    // false to the signal and "0" to the host's storage; without a host the change lasts only as
    // long as the page.
    const auto flip_theme = reactive::use_event_handler([&app](reactive::Event&) {
        const bool dark = !app.dark.peek();
        app.dark.write(dark);
        if (app.host != nullptr) app.host->store(theme_storage_key, dark ? "1" : "0");
    });
    // The empty string is the state of having no notice; the toast further down is built only for
    // a text that is not empty.
    const auto dismiss = reactive::use_event_handler([&app](reactive::Event&) { app.notice.write(std::string()); });
    // pick[i] belongs to screens[i]. The table's size is fixed at compile time, so the loop makes
    // the same number of handlers on every render that reaches it. Pressing the button of the
    // screen already shown writes nothing.
    std::array<reactive::EventHandler, screens.size()> pick;
    for (std::size_t i = 0; i < screens.size(); ++i)
        pick[i] = reactive::use_event_handler(
            [&app, screen = screens[i].screen](reactive::Event&) { app.screen.set_if_different(screen); });
    const reactive::Signal<bool> volumes_open = reactive::use_signal(false);

    const RemoteScreen shown = app.screen.read();
    const bool dark = app.dark.read();
    const std::string notice = app.notice.read();

    auto picker = reactive::el("div");
    picker.cls("mode-picker horizontal");
    // Exactly the row that matches the shown screen replaces this placeholder, so one screen is
    // mounted at a time. With Pads chosen, the second button is toggled and pads_screen becomes
    // the body.
    reactive::VNode body = reactive::placeholder();
    for (std::size_t i = 0; i < screens.size(); ++i) {
        const ScreenChoice& choice = screens[i];
        ButtonProps b;
        b.icon = &icon(choice.icon);
        b.tooltip = std::string(choice.tooltip);
        b.toggled = choice.screen == shown;
        b.onclick = pick[i];
        picker.child(button(std::move(b)));
        if (choice.screen == shown) body = mount_screen(choice.render, std::string(choice.key));
    }

    shared_ui::components::PopupButtonProps volumes;
    volumes.children = reactive::Element(mount_screen(&output_volumes, "volumes"));
    volumes.tooltip = "Output volume";
    volumes.open = volumes_open;
    volumes.icon = &icon("volume-2");
    ButtonProps theme;
    // The icon tells the theme in force, not the one a press would give: a moon while dark, a sun
    // while light.
    theme.icon = &icon(dark ? "moon" : "sun");
    theme.tooltip = "Toggle dark mode";
    theme.onclick = flip_theme;

    // A placeholder stands in when there is no notice, as it does for the banner, so the root's
    // children keep their number and order whichever of them are showing.
    reactive::VNode toast = reactive::placeholder();
    if (!notice.empty()) {
        ButtonProps close;
        close.icon = &icon("x");
        close.flat = shared_ui::components::FlatStyle::FlatMini;
        close.tooltip = "Dismiss";
        close.onclick = dismiss;
        toast = reactive::el("div")
                    .cls("notification-toast notification-warning remote-notice")
                    .child(reactive::el("div").cls("label").text(notice))
                    .child(button(std::move(close)))
                    .build();
    }

    // The password prompt is always mounted and given the app; whether it shows is decided there,
    // not here.
    return reactive::el("div")
        .cls("remote container")
        .child(reactive::el("div")
                   .cls("mobile-bar top-bar horizontal space-between")
                   .child(std::move(picker))
                   .child(reactive::el("div")
                              .cls("horizontal end")
                              .child(reactive::component(shared_ui::components::popup_button, std::move(volumes)))
                              .child(button(std::move(theme)))))
        .child(std::move(body))
        .child(reactive::el("div").cls("bottom-bar").child(mount_screen(&dezuvodo_panel, "dezuvodo")))
        .child(app.connected.read() ? reactive::placeholder() : disconnected_banner())
        .child(std::move(toast))
        .child(reactive::component(password_prompt, PasswordPromptProps{&app}))
        .build();
}

}  // namespace web_remote::ui
