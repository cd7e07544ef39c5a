// The desk application's start, in a fixed order: how freed memory is kept, the log file, the
// crash record, the single-instance check (a later copy hands its project over and quits here),
// the interface's raised priority, the WMA library loader, the settings (only `dark_mode` is used
// here), the file association, the menu bar, and then the shell with the main window, which owns
// the main thread until the desk quits.
//
// The main window's root (ui/windows/main) builds the application state and starts the engine
// behind it; the engine threads (Asio) and the blocking pool are made here, before the shell, and
// outlive the window.
#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "api/update_client.hpp"
#include "core/log.hpp"
#include "engine/playback/wma_client.hpp"
#include "engine/settings/settings_file.hpp"
#include "platform/known_folders.hpp"
#include "platform/realtime_priority.hpp"
#include "process/instance.hpp"
#include "process/log_file.hpp"
#include "process/memory_policy.hpp"
#include "process/menu.hpp"
#include "process/page_queries.hpp"
#include "process/panic_hook.hpp"
#include "process/startup.hpp"
#include "reactive/component.hpp"
#include "remote_page/install_web_remote.hpp"
#include "runtime/blocking_pool.hpp"
#include "runtime/engine.hpp"
#include "runtime/worker_thread.hpp"
#include "ui/windows/main/main_window_root.hpp"
#include "webview_shell/gtk_host.hpp"

namespace {

constexpr const char* main_log_target = "Tolvane";
namespace settings = tolvane::engine::settings;

// The interface thread, the web processes it starts and the desk's threads made after it run above
// ordinary programs where the system allows: on a machine kept busy by other programs the screen
// must still paint what the operator does within a frame or two. Background work (analysis,
// export, bounce) lowers itself, and the audio threads ask for more.
void raise_interface_priority() {
    const auto raised = platform::raise_nice(platform::interface_nice);
    if (raised) {
        TLOG_INFO(main_log_target, "interface priority", core::log::kv("nice", raised->nice), core::log::kv("by", raised->by));
    } else {
        TLOG_INFO(main_log_target, "interface priority not raised", core::log::kv("reason", raised.error()));
    }
}

bool has_display() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    tolvane::keep_freed_memory();
    // The file log first, so that everything after it (the crash record included) lands there.
    const auto file_log = tolvane::install_file_logging();
    tolvane::install_panic_hook();
    // The console only when there is no log file: the file's filter is fixed, the console's comes
    // from TOLVANE_LOG.
    if (!file_log) {
        for (const auto& problem : core::log::install_console_from_env()) {
            std::fprintf(stderr, "TOLVANE_LOG: %s\n", problem.c_str());
        }
        TLOG_WARN(main_log_target, "no log file: {}", file_log.error());
    }

    // Before anything that reads the environment from another thread.
    if (const auto backend = tolvane::startup::choose_toolkit_settings_backend()) {
        TLOG_INFO(main_log_target, "no session bus: the toolkit keeps its settings in memory", core::log::kv("backend", *backend));
    }
    if (const auto collector = tolvane::startup::choose_page_collector()) {
        TLOG_INFO(main_log_target, "the pages' script engine collects its whole heap each time",
                  core::log::kv("JSC_useGenerationalGC", *collector));
    }

    std::optional<tolvane::instance::CheckResult> instance;
    if (auto context = tolvane::instance::check_context_from_environment(argc, argv)) {
        instance = tolvane::instance::run_single_instance_check(std::move(*context));
        if (instance->quit) {
            core::log::flush_all();
            return 0;
        }
    }
    if (!has_display()) {
        std::fprintf(stderr, "tolvane: no display. Set DISPLAY, or run it under xvfb-run.\n");
        TLOG_ERROR(main_log_target, "no display: DISPLAY is not set");
        core::log::flush_all();
        return 1;
    }
    raise_interface_priority();

    runtime::WorkerThread wma_loader("wma-loader", [] { (void)tolvane::engine::playback::preload_wma_library(); });
    const bool dark_mode = settings::load_settings().settings.dark_mode;
    runtime::WorkerThread association("file-assoc", [] {
        std::error_code ec;
        const auto executable = std::filesystem::read_symlink("/proc/self/exe", ec);
        auto data_home = platform::local_app_data_dir();
        if (ec || !data_home) return;
        tolvane::startup::register_file_association(executable, *data_home, platform::system_launcher());
    });
    tolvane::startup::register_shared_assets(webview_shell::embedded_assets());
    // The browser remote's files, before the main window's first hook starts the server.
    tolvane::web_remote::install_web_remote();
    auto config = tolvane::startup::main_window_config(dark_mode, api::update_client_config().version_display);
    // The name the toolkit gives the desk, as in the shell's own file dialogs' titles.
    g_set_application_name("Tolvane");

    runtime::UiExecutor executor;
    runtime::EngineExecutor engine;
    // Engine jobs on the pool hold engine executors: the pool ends after the engine has stopped
    // (their results are dropped there) and before the engine is destroyed.
    runtime::BlockingPool pool;
    executor.set_blocking_pool(&pool);
    auto host = std::make_shared<tolvane::ui::windows::main::EngineHost>();
    host->executor = &executor;
    host->engine = &engine;
    host->pool = &pool;
    tolvane::ui::windows::main::MainWindowProps root{host, std::vector<std::string>(argv + 1, argv + argc)};
    // Process tests ask the page through this seam (page_queries.hpp); it is off unless asked for.
    std::optional<runtime::JoinHandle<void>> page_queries;
    const auto started = [&](webview_shell::Shell& shell, webview_shell::GtkWindowingHost&) {
        if (auto folder = tolvane::page_queries::folder_from_environment())
            page_queries = executor.spawn(tolvane::page_queries::serve(*folder, [&shell] { return shell.contexts(); }));
    };
    const int code = webview_shell::run_shell(executor, reactive::component(tolvane::ui::windows::main::main_window_root, std::move(root)),
                                              std::move(config), started);
    page_queries.reset();
    engine.shutdown();
    TLOG_INFO(main_log_target, "quit");
    core::log::flush_all();
    return code;
}
