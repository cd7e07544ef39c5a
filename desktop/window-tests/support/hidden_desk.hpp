#pragma once
// A stand-in desk for the real-window tests and benches of secondary windows: a hidden first
// window (like the desk's main window before its reveal: the shell applies the first window's
// visibility to every page that initialises, so a visible desk would show a secondary window
// before it is styled and leave its own reveal untested), a private web data folder removed
// afterwards, and whether a window's native widget is shown.
#include <gtk/gtk.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "reactive/component.hpp"
#include "reactive/element.hpp"
#include "runtime/executor.hpp"
#include "webview_shell/desktop_context.hpp"
#include "webview_shell/gtk_host.hpp"

namespace hidden_desk {

struct DeskProps {
    bool operator==(const DeskProps&) const = default;
};
inline reactive::Element desk(const DeskProps&) {
    if (webview_shell::use_page_generation().recovering) return reactive::placeholder();
    return reactive::el("p").text("desk").build();
}

inline bool native_visible(webview_shell::DesktopService& window) {
    auto* widget = static_cast<GtkWidget*>(window.webview().native_window());
    return widget != nullptr && gtk_widget_get_visible(widget);
}

// Runs the shell with the hidden desk (optionally of `size`), its web data under a temporary
// folder named `name` and the process id; `start` is called once the shell runs. The shell's
// exit code.
inline int run(runtime::UiExecutor& executor, const std::string& name, std::optional<std::pair<int, int>> size,
               const std::function<void(webview_shell::Shell&)>& start) {
    webview_shell::ShellConfig config;
    config.window_attributes.title = "desk";
    if (size) config.window_attributes.inner_size = *size;
    config.window_attributes.visible = false;
    config.data_directory = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()));
    const int code = webview_shell::run_shell(executor, reactive::component(desk, DeskProps{}), config,
                                              [&](webview_shell::Shell& shell, webview_shell::GtkWindowingHost&) {
                                                  start(shell);
                                              });
    std::error_code ignored;
    std::filesystem::remove_all(*config.data_directory, ignored);
    return code;
}

}  // namespace hidden_desk
