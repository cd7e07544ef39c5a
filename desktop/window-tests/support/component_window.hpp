#pragma once
// One component alone in a real window, without the desk's frame: the shared assets and style
// head, no menu (so a page point is a window point), a data folder of its own that is removed
// afterwards, and `drive(shell)` started once the shell runs. The shell's exit code and the
// driver's end are checked. A component that the main window holds can sit in its page frame
// (`in_main_window`). The tests' short names and per-theme photographs come along
// (window_common.hpp).
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <utility>

#include "app_styles/app_styles.hpp"
#include "assets/assets.hpp"
#include "reactive/component.hpp"
#include "reactive/element.hpp"
#include "runtime/time.hpp"
#include "webview_shell/assets.hpp"
#include "webview_shell/gtk_host.hpp"
#include "webview_shell/testing/outside_programs.hpp"
#include "window_common.hpp"

namespace component_window {

struct Window {
    std::string title;
    // The data folder is "tolvane-{data_name}-{pid}" in the temporary folder.
    std::string data_name;
    std::pair<int, int> size;
};

inline void run(runtime::UiExecutor& executor, reactive::VNode root, const Window& window,
                const std::function<runtime::Task<void>(webview_shell::Shell&)>& drive) {
    webview_shell::AssetTable& table = webview_shell::embedded_assets();
    for (const shared_ui::Asset& asset : shared_ui::embedded_asset_list())
        table.add(std::string(asset.served_name), asset.bytes);
    webview_shell::ShellConfig config;
    config.window_attributes.title = window.title;
    config.window_attributes.inner_size = window.size;
    config.menu_setting = webview_shell::MenuSetting::given(nullptr);
    config.custom_head = shared_ui::app_head_html();
    config.data_directory = std::filesystem::temp_directory_path() /
                            ("tolvane-" + window.data_name + "-" + std::to_string(getpid()));
    runtime::JoinHandle<void> driver;
    const int code = webview_shell::run_shell(
        executor, std::move(root), config,
        [&](webview_shell::Shell& shell, webview_shell::GtkWindowingHost&) { driver = executor.spawn(drive(shell)); });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(driver.is_finished());
    std::error_code ignored;
    std::filesystem::remove_all(*config.data_directory, ignored);
}

// `body` where the main window's root puts its rows: inside its `.main-window` and `.container`,
// so that the main sheet lays it out (height, padding, flex column) as in the desk.
inline reactive::VNode in_main_window(reactive::VNode body) {
    return reactive::el("div")
        .cls("main-window")
        .child(reactive::el("div").cls("container").child(std::move(body)))
        .build();
}

// The X window id of the shown window whose title starts with `title`, once the display has mapped
// it (within 30 s); empty when it never was.
inline runtime::Task<std::string> x_window(std::string title) {
    std::string id;
    for (int tries = 0; tries < 300 && id.empty(); ++tries) {
        id = co_await webview_shell::testing::run_program("xdotool search --onlyvisible --name '^" + title +
                                                          "' | head -n 1");
        if (id.empty()) co_await runtime::sleep(std::chrono::milliseconds(100));
    }
    co_return id;
}

}  // namespace component_window
