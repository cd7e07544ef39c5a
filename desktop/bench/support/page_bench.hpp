#pragma once
// The program of a benchmark in a real WebKitGTK page: one visible 1024 x 640 window with the
// shared style sheets showing `root`, the benchmarks run once its first render is acknowledged,
// the `prepare` script has run and the number of `settled` elements holds across two painted
// frames. While they run, `shell` and `ui` are the window's shell and UI executor. Run under
// xvfb-run -a with WEBKIT_DISABLE_COMPOSITING_MODE=1.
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
#include <vector>

#include "reactive/component.hpp"
#include "runtime/executor.hpp"
#include "startup.hpp"
#include "webview_shell/assets.hpp"
#include "webview_shell/gtk_host.hpp"
#include "webview_shell/testing/page_pump.hpp"

namespace page_bench {

inline constexpr webview_shell::WindowId window = 1;
inline webview_shell::Shell* shell = nullptr;
inline runtime::UiExecutor* ui = nullptr;

inline std::optional<std::string> ask(const std::string& script) {
    return webview_shell::testing::pump_ask(*shell, *ui, window, script);
}

// The page's number of elements matching `selector`; -1 when the page did not answer.
inline double page_count(const std::string& selector) {
    auto n = ask("return document.querySelectorAll('" + selector + "').length;");
    return n ? std::atof(n->c_str()) : -1;
}

inline double percentile(std::vector<double> v, std::size_t p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, v.size() * p / 100)];
}

// `root` is made once the executor exists; `name` names the page's data folder.
inline int run(int argc, char** argv, const std::string& name, const std::function<reactive::VNode()>& root,
               const std::string& prepare, const std::string& settled) {
    using namespace std::chrono_literals;
    benchmark::Initialize(&argc, argv);
    tolvane::startup::register_shared_assets(webview_shell::embedded_assets());
    runtime::UiExecutor executor;
    ui = &executor;
    auto config = tolvane::startup::main_window_config(false, "bench");
    config.data_directory = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()));
    auto attributes = config.window_attributes;
    attributes.visible = true;
    attributes.inner_size = std::pair{1024, 640};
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
