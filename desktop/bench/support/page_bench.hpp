#pragma once
// The program of a benchmark in a real WebKitGTK page: one visible window with the shared style
// sheets showing `root`, the benchmarks run once its first render is acknowledged,
// the `prepare` script has run and the number of `settled` elements holds across two painted
// frames. While they run, `shell` and `ui` are the window's shell and UI executor. The waits and
// timings are the shared controls' page benchmarks' own. Run under xvfb-run -a.
#include <benchmark/benchmark.h>

#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "process/startup.hpp"
#include "reactive/component.hpp"
#include "reactive/event.hpp"
#include "reactive/event_data.hpp"
#include "reactive/mounted.hpp"
#include "reactive/virtual_dom.hpp"
#include "runtime/executor.hpp"
#include "webview_shell/assets.hpp"
#include "webview_shell/gtk_host.hpp"
#include "webview_shell/testing/page_pump.hpp"

#include "../../../shared-ui/window-bench/page_bench.hpp"

namespace page_bench {

// The page id of the first element `tag` with the class `cls` (and, when given, the text `text`)
// under `node`; 0 when there is none.
inline std::uint32_t find_element(const reactive::MountedNode& node, std::string_view tag, std::string_view cls,
                           std::optional<std::string_view> text = std::nullopt) {
    if (node.kind == reactive::MountedNode::Kind::element && node.tag == tag) {
        bool has_class = false;
        for (const auto& a : node.attributes)
            has_class = has_class || (a.name == "class" && std::holds_alternative<std::string>(a.value) &&
                                      std::get<std::string>(a.value) == cls);
        bool has_text = !text;
        for (const auto& child : node.children)
            has_text = has_text || (child->kind == reactive::MountedNode::Kind::text && child->text == *text);
        if (has_class && has_text) return node.id;
    }
    for (const auto& child : node.children)
        if (const auto id = find_element(*child, tag, cls, text)) return id;
    return 0;
}

// What the page sends when the operator types `text` into the field `element`.
inline void type_into(std::uint32_t element, std::string text) {
    reactive::Event input("input", reactive::FormData{std::move(text), {}, std::nullopt}, true);
    shell->dom(window)->handle_event("input", input, element);
}

// A click on the tab button `title`, as the page delivers it; false when the window shows none.
inline bool click_tab_button(std::string_view title) {
    auto* dom = shell->dom(window);
    const std::uint32_t id = find_element(*dom->root(), "button", "tab-btn", title);
    if (id == 0) return false;
    reactive::Event click("click", reactive::MouseData{}, true);
    dom->handle_event("click", click, id);
    return true;
}

// `root` is made once the executor exists; `name` names the page's data folder. The window is
// `size` inside, or the main window's size when none is given.
inline int run(int argc, char** argv, const std::string& name, const std::function<reactive::VNode()>& root,
               const std::string& prepare, const std::string& settled,
               std::optional<std::pair<int, int>> size = std::pair{1024, 640}) {
    using namespace std::chrono_literals;
    benchmark::Initialize(&argc, argv);
    tolvane::startup::register_shared_assets(webview_shell::embedded_assets());
    runtime::UiExecutor executor;
    ui = &executor;
    auto config = tolvane::startup::main_window_config(false, "bench");
    config.data_directory = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()));
    auto attributes = config.window_attributes;
    attributes.visible = true;
    if (size) attributes.inner_size = *size;
    config.set_window_attributes(std::move(attributes));
    const int code = webview_shell::run_shell(
        executor, root(), config, [&](webview_shell::Shell& s, webview_shell::GtkWindowingHost& host) {
            shell = &s;
            webview_shell::testing::run_pumped_then_quit(host, [&] {
                const auto deadline = std::chrono::steady_clock::now() + 30s;
                if (webview_shell::testing::pump_until_first_render(*shell, window, deadline) && ask(prepare) &&
                    webview_shell::testing::pump_until_count_settled(*shell, *ui, window, settled, deadline))
                    benchmark::RunSpecifiedBenchmarks();
                else
                    std::fprintf(stderr, "the page never settled\n");
            });
        });
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(*config.data_directory, ignored);
    return code;
}

}  // namespace page_bench
