/*
 * Shows a login form while the app's password_prompt signal is true and turns its submit event
 * into a login request. The submit handler takes the password from the event and spawns a task
 * that awaits the host's status. That task shares two signals with the form: busy blocks further
 * submits, and message holds the refusal text. Status 204 stores the password and hides the form;
 * another status leaves it open for a retry.
 */
#include "password_prompt.hpp"

#include <fmt/format.h>

#include <utility>
#include <variant>

#include "components/button/button.hpp"
#include "reactive/component.hpp"
#include "reactive/component_hooks.hpp"
#include "reactive/event_data.hpp"
#include "reactive/hooks.hpp"

namespace web_remote::ui {
namespace {

// Serves as both the input's name attribute and the key looked up in the submitted data, so the
// two cannot drift apart.
constexpr std::string_view field_name = "password";

// The typed password as the form's submit event carries it.
std::string typed_password(const reactive::Event& event) {
    if (const auto* form = event.data<reactive::FormData>())
        for (const reactive::FormValue& field : form->values)
            if (field.key == field_name)
                if (const auto* text = std::get_if<std::string>(&field.value)) return *text;
    return {};
}

runtime::Task<void> log_in(RemoteApp& app, std::string password, reactive::Signal<std::string> message,
                           reactive::Signal<bool> busy) {
    const int status = co_await app.host->login(password);
    // Cleared before the status is examined, so the button comes back after a refusal as well as a
    // success.
    busy.write(false);
    if (status == 204) {
        app.host->store(password_storage_key, std::move(password));
        // Drops an earlier refusal, which would otherwise still show when the prompt next opens.
        message.set_if_different(std::string());
        app.password_prompt.set_if_different(false);
        co_return;
    }
    message.write(login_refusal_text(status));
}

}  // namespace

// Status 0 stands for no answer at all; an unlisted status is shown by number, so 500 reads "The
// desk answered 500".
std::string login_refusal_text(int status) {
    switch (status) {
        case 204: return {};
        case 401: return "Wrong password";
        case 429: return std::string(throttled_text);
        case 0: return "No answer from the desk";
        default: return fmt::format("The desk answered {}", status);
    }
}

reactive::Element password_prompt(const PasswordPromptProps& props) {
    RemoteApp& app = *props.app;
    const reactive::Signal<std::string> message = reactive::use_signal(std::string());
    const reactive::Signal<bool> busy = reactive::use_signal(false);
    reactive::Scope& scope = reactive::current_scope();
    const auto submit = reactive::use_event_handler([&app, &scope, message, busy](reactive::Event& event) {
        // The page must not navigate; a second press while the desk answers sends nothing.
        event.prevent_default();
        if (app.host == nullptr || busy.peek()) return;
        // Set before the task is spawned, so a submit arriving ahead of the answer is already
        // turned away.
        busy.write(true);
        scope.spawn(log_in(app, typed_password(event), message, busy));
    });

    // Hidden only after the hooks above have run, which keeps their order the same in every
    // render.
    if (!app.password_prompt.read()) return reactive::placeholder();
    const std::string said = message.read();

    shared_ui::components::ButtonProps log_in_button;
    log_in_button.label = "Log in";
    log_in_button.disabled = busy.read();
    return reactive::el("div")
        .cls("alert-background password-prompt")
        .child(reactive::el("form")
                   .cls("alert-card vertical stretch-2")
                   .on("submit", submit)
                   .child(reactive::el("div").cls("label alert-title").text("Remote password"))
                   .child(reactive::el("input")
                              .attr("type", "password")
                              .attr("name", std::string(field_name))
                              .attr("autocomplete", "current-password")
                              .build())
                   .child(said.empty() ? reactive::placeholder()
                                       : reactive::el("div").cls("label warning").text(said).build())
                   .child(reactive::el("div")
                              .cls("alert-actions horizontal end")
                              .child(reactive::el("div")
                                         .cls("alert-button-submit")
                                         .child(reactive::component(shared_ui::components::default_button,
                                                                    std::move(log_in_button))))))
        .build();
}

}  // namespace web_remote::ui
