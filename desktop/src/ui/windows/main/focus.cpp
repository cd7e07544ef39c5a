/*
 * Joins the main window to the desktop around it, through coroutines that wait on a channel and a
 * plain handler for native events. Paths from second launches and from system open requests both
 * end in the caller's `open` callback. Focus travels two ways: the page's own reports are written
 * to the store, while native focus changes are only logged, so the two can differ without the
 * store noticing.
 */
#include "ui/windows/main/focus.hpp"

#include "core/log.hpp"
#include "process/startup.hpp"
#include "ui/windows/main/log_target.hpp"

namespace tolvane::ui::windows::main {
namespace {

// The page sends JSON; a boolean is the bare word.
std::optional<bool> json_bool(std::string_view json) {
    while (!json.empty() && (json.front() == ' ' || json.front() == '\n' || json.front() == '\t' || json.front() == '\r')) json.remove_prefix(1);
    while (!json.empty() && (json.back() == ' ' || json.back() == '\n' || json.back() == '\t' || json.back() == '\r')) json.remove_suffix(1);
    if (json == "true") return true;
    if (json == "false") return false;
    // The match is exact after trimming: " true\n" gives true, but "1", "null" or the quoted
    // string "\"true\"" gives no value, which ends track_webview_focus.
    return std::nullopt;
}

}  // namespace

const std::string_view webview_focus_script =
    "(function(){"
    "window.addEventListener('focus',function(){tarsin.send(true);});"
    "window.addEventListener('blur',function(){tarsin.send(false);});"
    // Corrects the field when the page had (or had lost) the focus before the listeners existed.
    "setTimeout(function(){tarsin.send(document.hasFocus());},2000);"
    "})();";

void focus_main_window(MainWindowNative& window) {
    if (!window.is_visible()) return;
    if (window.is_minimised()) window.restore();
    // Asked only after the restore, so a window that restoring already brought to the foreground
    // is not presented again.
    if (!window.is_foreground()) window.present();
}

runtime::Task<void> bring_main_window_to_front(runtime::mpsc::Receiver<std::optional<std::string>> launches,
                                               std::shared_ptr<MainWindowNative> window, OpenProjectPath open) {
    while (auto launch = co_await launches.recv()) {
        if (window) focus_main_window(*window);
        // Two optionals are nested here: an empty outer one means the channel has closed and ends
        // the loop, an empty inner one is a launch without a project, which only raises the
        // window.
        if (*launch && open) open(std::filesystem::path(**launch));
    }
}

runtime::Task<void> track_webview_focus(engine::state::AppStore& store, std::shared_ptr<reactive::Evaluator> page) {
    if (!page) co_return;
    auto focused = store.field(&engine::state::GlobalStore::main_window_focused, engine::state::StoreField::main_window_focused);
    for (;;) {
        auto value = co_await page->recv();
        if (!value) co_return;
        auto has_focus = json_bool(*value);
        // The field keeps the last value written once this loop ends.
        if (!has_focus) co_return;
        TLOG_INFO(log_target, "main window: webview focus", core::log::kv("focused", *has_focus));
        focused.write(*has_focus);
    }
}

void handle_window_focus(const NativeWindowEvent& event, const OpenProjectPath& open) {
    if (const auto* focus = std::get_if<NativeFocusChanged>(&event)) {
        TLOG_INFO(log_target, "main window: native focus", core::log::kv("focused", focus->focused));
    } else if (std::holds_alternative<AppSuspended>(event)) {
        TLOG_INFO(log_target, "app suspended (background or locked)");
    } else if (std::holds_alternative<AppResumed>(event)) {
        TLOG_INFO(log_target, "app resumed");
    } else if (const auto* request = std::get_if<OpenUrlsRequested>(&event)) {
        for (const auto& url : request->urls) {
            if (auto path = startup::file_url_path(url); path && open) open(std::move(*path));
        }
    }
}

}  // namespace tolvane::ui::windows::main
