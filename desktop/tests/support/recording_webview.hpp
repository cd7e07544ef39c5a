#pragma once
// A webview that records what a window's code asked of it (scripts, visibility, presents, keep
// above, the dark frame), for tests of window roots over test_support::FakeLoop, and the window's
// DesktopService over both. UI thread only.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "webview_shell/desktop_context.hpp"

#include "fake_shell.hpp"

namespace test_support {

struct RecordingWebview final : webview_shell::WebviewHost {
    bool visible = false;
    int presented = 0;
    std::vector<std::string> scripts;
    std::vector<bool> keep_above;     // every set_keep_above call, in order
    std::optional<bool> dark_frame;   // the last set_dark_frame
    webview_shell::WindowId id() const override { return 42; }
    core::expected<void, std::string> evaluate_script(std::string script) override {
        scripts.push_back(std::move(script));
        return {};
    }
    core::expected<void, std::string> load_url(std::string_view) override { return {}; }
    void set_visible(bool v) override { visible = v; }
    void present() override { ++presented; }
    std::string title() const override { return "Tolvane - Test"; }
    void set_title(std::string) override {}
    void set_keep_above(bool above) override { keep_above.push_back(above); }
    void open_devtools() override {}
    void set_dark_frame(bool dark) override { dark_frame = dark; }
};

// The window's DesktopService over `loop` (which must outlive it) and `webview`.
inline std::shared_ptr<webview_shell::DesktopService> desktop_over(FakeLoop& loop,
                                                                   std::shared_ptr<webview_shell::WebviewHost> webview) {
    auto shared = std::make_shared<webview_shell::ShellShared>();
    shared->host = &loop;
    return std::make_shared<webview_shell::DesktopService>(shared, std::move(webview), true);
}

}  // namespace test_support
