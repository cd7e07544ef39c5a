// The desk application's start, in a fixed order: the log file, the crash record, the
// single-instance check (a later copy hands its project over and quits here), the WMA library
// loader, the settings (only `dark_mode` is used here), the file association, the menu bar, and
// then the shell with the main window, which owns the main thread until the desk quits.
//
// The main window's root belongs to the main window's code; until it exists, a stand-in root
// keeps its start duties: Open Recent and the built flag, the theme, the reveal and the
// background update check, and it follows the page-recovery contract.
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "api/update.hpp"
#include "api/update_client.hpp"
#include "core/log.hpp"
#include "engine/blocking_jobs.hpp"
#include "engine/playback/wma_client.hpp"
#include "engine/settings/settings_file.hpp"
#include "instance.hpp"
#include "log_file.hpp"
#include "menu.hpp"
#include "panic_hook.hpp"
#include "platform/known_folders.hpp"
#include "reactive/component.hpp"
#include "reactive/element.hpp"
#include "reactive/hooks.hpp"
#include "runtime/blocking_pool.hpp"
#include "runtime/worker_thread.hpp"
#include "startup.hpp"
#include "webview_shell/gtk_host.hpp"

namespace {

constexpr const char* log_target = "Tolvane";
namespace settings = tolvane::engine::settings;

// The check the main window runs once when it is built: only a newer, verified release is told
// (the stand-in has no notification list, so it is logged).
runtime::Task<void> background_update_check() {
    auto outcome = co_await tolvane::engine::run_blocking([] {
        return api::check_for_update(api::update_client_config(), api::check_http_options());
    });
    if (!outcome) co_return;
    if (auto* newer = std::get_if<api::UpdateNewer>(&*outcome)) {
        TLOG_INFO(log_target, "Update available: {}. Install it from Help \u203a Check for Updates.", newer->info.version_display);
    } else if (auto* failed = std::get_if<api::UpdateCheckFailed>(&*outcome)) {
        TLOG_INFO("Tolvane::ui::windows::main", "update check failed: {}", failed->text);
    }
}

struct StandInProps {
    bool operator==(const StandInProps&) const = default;
};

reactive::Element stand_in_root(const StandInProps&) {
    auto page = webview_shell::use_page_generation();
    auto window = webview_shell::current_window_context();
    const auto& loaded = reactive::use_hook([] { return settings::load_settings().settings; });
    reactive::use_hook([&] {
        tolvane::menu::rebuild_recent_menu(window->webview(), loaded.recent_projects);
        tolvane::startup::main_window_built.store(true);
        tolvane::menu::apply_theme(window->webview(), loaded.dark_mode, loaded.ui_size);
        reactive::spawn(tolvane::startup::reveal_window(window, true));
        reactive::spawn(background_update_check());
        return 0;
    });
    auto& seen_generation = reactive::use_hook([&] { return page.generation; });
    if (page.generation != seen_generation) {
        seen_generation = page.generation;
        reactive::spawn(tolvane::startup::probe_page_state(window, page.generation));
        tolvane::menu::apply_theme(window->webview(), loaded.dark_mode, loaded.ui_size);
    }
    if (page.recovering) return reactive::placeholder();
    return reactive::el("div").attr("id", "main").text("Tolvane").build();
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
    // The file log first, so that everything after it (the crash record included) lands there.
    const auto file_log = tolvane::install_file_logging();
    tolvane::install_panic_hook();
    // The console only when there is no log file: the file's filter is fixed, the console's comes
    // from TOLVANE_LOG.
    if (!file_log) {
        for (const auto& problem : core::log::install_console_from_env()) {
            std::fprintf(stderr, "TOLVANE_LOG: %s\n", problem.c_str());
        }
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
        TLOG_ERROR(log_target, "no display: DISPLAY is not set");
        core::log::flush_all();
        return 1;
    }

    runtime::WorkerThread wma_loader("wma-loader", [] { (void)tolvane::engine::playback::preload_wma_library(); });
    const bool dark_mode = settings::load_settings().settings.dark_mode;
    runtime::WorkerThread association("file-assoc", [] {
        std::error_code ec;
        const auto executable = std::filesystem::read_symlink("/proc/self/exe", ec);
        auto data_home = platform::local_app_data_dir();
        if (ec || !data_home) return;
        tolvane::startup::register_file_association(executable, *data_home, platform::system_launcher());
    });
    auto config = tolvane::startup::main_window_config(dark_mode, api::update_client_config().version_display);

    runtime::UiExecutor executor;
    runtime::BlockingPool pool;
    executor.set_blocking_pool(&pool);
    const int code = webview_shell::run_shell(executor, reactive::component(stand_in_root, StandInProps{}), std::move(config));
    TLOG_INFO(log_target, "quit");
    core::log::flush_all();
    return code;
}
