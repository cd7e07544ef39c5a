#pragma once
// The password prompt: shown while RemoteApp::password_prompt is set (a guarded request was
// answered 401). Its form logs in with what was typed; the desk's 204 stores the password under
// password_storage_key and closes the prompt, other answers say why it stays open. The typed text
// goes only to the login request and the page's storage: it is never written into the page's
// elements nor logged.
#include <string>

#include "reactive/element.hpp"
#include "web_remote/remote_app.hpp"

namespace web_remote::ui {

struct PasswordPromptProps {
    RemoteApp* app = nullptr;
    friend bool operator==(const PasswordPromptProps&, const PasswordPromptProps&) = default;
};

reactive::Element password_prompt(const PasswordPromptProps& props);

// What the prompt says after a login answered `status` (empty for 204).
std::string login_refusal_text(int status);

}  // namespace web_remote::ui
