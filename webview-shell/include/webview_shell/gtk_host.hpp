#pragma once
// The desk's windows on Linux: GTK 3 windows with one WebKitGTK 4.1 page each, the custom
// scheme registered CORS-enabled on one web context, the shell's loop events through a locked
// queue drained on the GLib main loop. No GTK or WebKit header leaks out of this interface.
// UI (main) thread only, except WindowingHost::post.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "reactive/element.hpp"
#include "runtime/executor.hpp"
#include "webview_shell/app.hpp"
#include "webview_shell/host.hpp"

namespace webview_shell {

class GtkWindowingHost : public WindowingHost {
public:
    // Loop events are handed to `handler` on the UI thread, in posting order.
    virtual void set_event_handler(std::function<void(const ShellLoopEvent&)> handler) = 0;
    // Runs the GLib main loop until quit(); returns the exit code.
    virtual int run() = 0;

    // Tests: one pixel of a window's contents, and the web process's pid of a window's page.
    struct Pixel {
        std::uint8_t r, g, b;
    };
    virtual std::optional<Pixel> window_pixel(WindowId window, int x, int y) = 0;
};

// Initialises GTK; null when there is no display. Pages keep their data in `data_directory`
// (none: WebKit's own default).
std::unique_ptr<GtkWindowingHost> make_gtk_windowing_host(const std::optional<std::filesystem::path>& data_directory);

// Runs the desk's windows on the calling (main) thread until the loop ends; returns the exit
// code (0). `root` becomes the first window; `started` is called once the shell exists.
int run_shell(runtime::UiExecutor& executor, reactive::VNode root, ShellConfig config,
              const std::function<void(Shell&, GtkWindowingHost&)>& started = {});

}  // namespace webview_shell
