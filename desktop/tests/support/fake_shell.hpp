#pragma once
// A window's shell without GTK or WebKit, for mounting a window's root on a VirtualDom (tests and
// benchmarks): a webview that evaluates nothing, a loop that records the windows it was asked to
// close, and the DesktopService a root finds as its DesktopHandle. UI thread only.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "webview_shell/desktop_context.hpp"

namespace test_support {

struct FakeWebview final : webview_shell::WebviewHost {
    webview_shell::WindowId id() const override { return 42; }
    core::expected<void, std::string> evaluate_script(std::string) override { return {}; }
    core::expected<void, std::string> load_url(std::string_view) override { return {}; }
    void set_visible(bool) override {}
    void present() override {}
    std::string title() const override { return "Tolvane - Edit Cue"; }
    void set_title(std::string) override {}
    void set_keep_above(bool) override {}
    void open_devtools() override {}
    void set_dark_frame(bool) override {}
};

struct FakeLoop final : webview_shell::WindowingHost {
    std::vector<webview_shell::WindowId> closed;  // CloseWindow posts, in order
    std::unique_ptr<webview_shell::WebviewHost> create_window(const webview_shell::ShellConfig&, bool,
                                                              webview_shell::PageCallbacks) override {
        return nullptr;
    }
    bool post(webview_shell::ShellLoopEvent event) override {
        if (auto* close = std::get_if<webview_shell::ShellLoopEvent::CloseWindow>(&event.value))
            closed.push_back(close->window);
        return true;
    }
    core::expected<void, std::string> open_external(std::string_view) override { return {}; }
    void quit(int) override {}
    void choose_files(const webview_shell::FileDialogRequest&, std::function<void(std::vector<std::string>)>) override {
    }
};

// The window's DesktopService over `loop` (which must outlive it) and a FakeWebview.
inline std::shared_ptr<webview_shell::DesktopService> fake_desktop(FakeLoop& loop) {
    auto shared = std::make_shared<webview_shell::ShellShared>();
    shared->host = &loop;
    return std::make_shared<webview_shell::DesktopService>(shared, std::make_shared<FakeWebview>(), true);
}

}  // namespace test_support
