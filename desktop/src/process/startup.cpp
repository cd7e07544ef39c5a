/*
 * Prepares the process environment, the desktop integration and the main window, and carries files
 * to open until that window can take them. The two choose functions change environment variables
 * and so have to run before whatever reads them. The window is configured hidden, and
 * reveal_window shows it once its page reports itself styled or the wait runs out. Paths from open
 * events are collected under a mutex while main_window_built is false, and
 * take_pending_launch_paths hands them over in one go. Failures while registering the file type
 * are logged and do not stop the remaining steps.
 */
#include "process/startup.hpp"

#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <mutex>

#include "app_styles/app_styles.hpp"
#include "assets/assets.hpp"
#include "core/atomic_write.hpp"
#include "core/log.hpp"
#include "platform/session_bus.hpp"
#include "process/menu.hpp"
#include "runtime/select.hpp"
#include "runtime/time.hpp"
#include "webview_shell/default_icon.hpp"

namespace tolvane::startup {
namespace {

namespace fs = std::filesystem;
constexpr std::string_view startup_log_target = "Tolvane";

// Guards pending_launch_paths, which handle_open_files_event appends to and
// take_pending_launch_paths empties.
std::mutex pending_mutex;
std::vector<fs::path> pending_launch_paths;

}  // namespace

// "%XX" sequences of a file URL's path.
std::optional<fs::path> file_url_path(std::string_view url) {
    constexpr std::string_view scheme = "file://";
    if (!url.starts_with(scheme)) return std::nullopt;
    url.remove_prefix(scheme.size());
    if (!url.starts_with('/')) {
        const auto slash = url.find('/');
        if (slash == std::string_view::npos || (url.substr(0, slash) != "localhost" && slash != 0)) return std::nullopt;
        url.remove_prefix(slash);
    }
    std::string out;
    for (std::size_t i = 0; i < url.size(); ++i) {
        // Both characters after the percent sign must exist. In "/a%4" the sign is at index 2 of
        // 4, so the test fails and the text is kept as it stands.
        if (url[i] == '%' && i + 2 < url.size()) {
            const std::string hex(url.substr(i + 1, 2));
            char* end = nullptr;
            const long value = std::strtol(hex.c_str(), &end, 16);
            // The parse has to consume both characters: "%20" becomes a space, while "%4G" stops
            // after the 4 and is copied literally. Each sequence yields one byte, so a UTF-8
            // character written as several sequences comes together again in the output.
            if (end == hex.c_str() + 2) {
                out += static_cast<char>(value);
                i += 2;
                continue;
            }
        }
        out += url[i];
    }
    return fs::path(out);
}

namespace {

void warn_association(const std::string& what, const std::string& why) {
    TLOG_WARN(startup_log_target, "file association write failed for {}: {}", what, why);
}

}  // namespace

// While this is false, handle_open_files_event queues paths; once it is true, that function
// returns without queueing.
std::atomic<bool> main_window_built{false};

std::optional<std::string> choose_toolkit_settings_backend() {
    // An empty value counts as unset here, whereas choose_page_collector leaves even an empty
    // variable alone.
    if (const char* given = std::getenv("GSETTINGS_BACKEND"); given != nullptr && *given != '\0') return std::nullopt;
    if (platform::session_bus_address()) return std::nullopt;
    // Without a bus dconf could write none of it; only what a user's dconf database already holds
    // for the dialogs goes unread.
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    return std::string("memory");
}

std::optional<std::string> choose_page_collector() {
    if (std::getenv("JSC_useGenerationalGC") != nullptr) return std::nullopt;
    ::setenv("JSC_useGenerationalGC", "0", 1);
    return std::string("0");
}

webview_shell::ShellConfig main_window_config(bool dark_mode, std::string_view version_display) {
    auto config = webview_shell::new_shell_config();
    webview_shell::WindowAttributes attributes;
    attributes.title = "Tolvane";
    attributes.inner_size = std::pair{1240, 800};
    attributes.min_inner_size = std::pair{1124, 640};
    // The window starts hidden so that no unstyled page is seen; reveal_window makes it visible.
    attributes.visible = false;
    config.menu_setting = webview_shell::MenuSetting::given(
        std::make_shared<const webview_shell::Menu>(menu::build_menu_bar(version_display)));
    // The attributes are passed on only after every field is filled in.
    config.set_window_attributes(attributes);
    // The page behind the first paint; apply_theme sets the frame before the window is shown.
    config.background_color = dark_mode ? webview_shell::Rgba{0x1e, 0x1e, 0x1e, 0xff} : webview_shell::Rgba{0xff, 0xff, 0xff, 0xff};
    config.custom_head = shared_ui::app_head_html();
    return config;
}

void register_shared_assets(webview_shell::AssetTable& table) {
    for (const shared_ui::Asset& asset : shared_ui::embedded_asset_list()) table.add(std::string(asset.served_name), asset.bytes);
}

// Escapes in two passes, because the entry is read in two layers: the file's string escapes are
// undone first, then the quoting of the command. For /opt/a$b the first pass gives "/opt/a\$b" in
// quotes and the second "/opt/a\\$b"; a single backslash in the path ends up as four.
std::string desktop_exec_line(const fs::path& executable) {
    // Desktop entry quoting: inside double quotes, '"', '`', '$' and '\' are escaped.
    std::string quoted = "\"";
    for (char c : executable.string()) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += "\"";
    // The desktop entry file itself escapes a backslash once more.
    std::string line;
    // This pass must run over the finished quoted text, since it also has to double the
    // backslashes that the first pass added.
    for (char c : quoted) {
        if (c == '\\') line += '\\';
        line += c;
    }
    return line + " %f";
}

// The files are written before the tools run: update-mime-database reads the package file from the
// mime folder, and xdg-mime refers to the desktop entry by its file name.
void register_file_association(const fs::path& executable, const fs::path& data_home, platform::ProgramLauncher& launcher) {
    const fs::path applications = data_home / "applications";
    const fs::path mime = data_home / "mime";
    const fs::path entry = applications / "tolvane.desktop";
    const fs::path package = mime / "packages" / "tolvane.xml";
    auto write = [&](const fs::path& path, const std::string& text) {
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);
        // A failed folder creation is put into the same result type as a failed write, so one
        // branch below reports either of them, and no write is tried without the folder.
        auto written = ec ? core::expected<void, std::error_code>(core::unexpected(ec)) : core::atomic_write(path, text);
        if (!written) warn_association(path.string(), written.error().message());
        return written.has_value();
    };
    write(entry, fmt::format("[Desktop Entry]\nType=Application\nName=Tolvane\nComment=Tolvane Project\n"
                             "Exec={}\nIcon=tolvane\nTerminal=false\nNoDisplay=true\n"
                             "MimeType=application/x-tolvane-project;\n",
                             desktop_exec_line(executable)));
    write(package,
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
          "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
          "  <mime-type type=\"application/x-tolvane-project\">\n"
          "    <comment>Tolvane Project</comment>\n"
          "    <glob pattern=\"*.tvproject\"/>\n"
          "  </mime-type>\n"
          "</mime-info>\n");
    // Two failures are told apart: the launcher giving no result, logged with its error, and a
    // program that ended with a non-zero code, logged with its own error output.
    auto run = [&](const std::string& program, const std::vector<std::string>& arguments, const std::string& what) {
        auto finished = launcher.run_and_wait(program, arguments);
        if (!finished) {
            warn_association(what, finished.error().message());
        } else if (finished->exit_code != 0) {
            warn_association(what, finished->error_output);
        }
    };
    // The icon the entry names ("Icon=tolvane"), in the user's hicolor theme, which every
    // desktop searches; its 512 px folder is the nearest to the icon's own 460 px.
    write(data_home / "icons" / "hicolor" / "512x512" / "apps" / "tolvane.png",
          std::string(webview_shell::default_icon_png()));
    run("update-mime-database", {mime.string()}, mime.string());
    run("xdg-mime", {"default", "tolvane.desktop", "application/x-tolvane-project"}, "application/x-tolvane-project");
}

runtime::Task<void> reveal_window(webview_shell::DesktopHandle window, bool focus) {
    const auto start = std::chrono::steady_clock::now();
    // The script sends its answer once, when the page is ready, and sends nothing if it gives up;
    // the time limit below covers that silence.
    auto script = window->eval(reveal_script);
    // Any answer counts as styled, an evaluation error too; only silence for 1.5 s does not.
    auto answer = co_await runtime::timeout(std::chrono::milliseconds(1500), script->recv());
    // This looks only at whether the timeout was beaten, not at what the answer holds.
    const bool styled = answer.has_value();
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    TLOG_INFO(startup_log_target, "reveal: '{}' after {} ms, styled: {}", window->webview().title(), elapsed.count(), styled);
    // Shown whether styled or not, so a page that never answers delays the window but cannot keep
    // it hidden.
    window->webview().set_visible(true);
    if (focus) window->webview().present();
}

runtime::Task<void> probe_page_state(webview_shell::DesktopHandle window, std::uint32_t page_generation) {
    co_await runtime::sleep(std::chrono::seconds(1));
    // Sends four values: the body's class, the number of children of the main element or -1 if
    // there is none, its computed visibility, and the length of the body's HTML. A count of 0
    // therefore means an empty main element, and -1 a missing one.
    auto probe = window->eval(
        "(function(){var m=document.getElementById('main');"
        "tarsin.send([document.body.className,m?m.childElementCount:-1,"
        "m?getComputedStyle(m).visibility:'',document.body.innerHTML.length]);})();");
    auto answer = co_await probe->recv();
    // A failed evaluation ends the probe without a log line.
    if (!answer) co_return;
    TLOG_INFO(startup_log_target, "webview recovery: page state", core::log::kv("page", page_generation),
              core::log::kv("state", *answer));
}

void handle_open_files_event(const std::vector<std::string>& urls) {
    if (main_window_built.load()) return;
    std::lock_guard lock(pending_mutex);
    for (const auto& url : urls) {
        // URLs that do not name a local file are skipped, and the others keep their order, so the
        // last path is the most recent request.
        if (auto path = file_url_path(url)) pending_launch_paths.push_back(std::move(*path));
    }
}

std::vector<fs::path> take_pending_launch_paths() {
    std::lock_guard lock(pending_mutex);
    // The exchange leaves an empty list behind, so each path is handed out once and a second call
    // gets only what arrived since.
    return std::exchange(pending_launch_paths, {});
}

}  // namespace tolvane::startup
