#pragma once
// Pieces of the program's start that run beside the shell: the per-user file association, the
// reveal of a styled window, the page-state probe after a page recovery, the queue of files the
// platform asks to open before the main window exists, and the main window's configuration.
#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/program_launcher.hpp"
#include "runtime/task.hpp"
#include "webview_shell/assets.hpp"
#include "webview_shell/config.hpp"
#include "webview_shell/desktop_context.hpp"

namespace tolvane::startup {

// The main window as start-up configures it: hidden until revealed, 1240 x 800, at least
// 1124 x 640, the menu bar, the frame theme from `dark_mode`, the shared style head (font and
// style sheets) in its page.
webview_shell::ShellConfig main_window_config(bool dark_mode, std::string_view version_display);
// Puts the shared UI's embedded files (style sheets, font, icons) under their served names into
// `table`, so pages can load them from "/assets/". Once at start, before any window exists.
void register_shared_assets(webview_shell::AssetTable& table);

// Registers *.tvproject with `executable` for this user under `data_home` ($XDG_DATA_HOME):
// applications/tolvane.desktop, mime/packages/tolvane.xml, then update-mime-database and
// xdg-mime default through `launcher`. Each failure is one WARN "file association write failed
// for {}: {}"; the rest goes on.
void register_file_association(const std::filesystem::path& executable, const std::filesystem::path& data_home,
                               platform::ProgramLauncher& launcher);
// The Exec line of the desktop entry: the executable quoted for the desktop entry rules, then %f.
std::string desktop_exec_line(const std::filesystem::path& executable);

// Waits (at most 1.5 s) for the page to report its theme class, style sheets and body, shows the
// window, logs "reveal: '{}' after {} ms, styled: {}", and with `focus` brings it to the front.
runtime::Task<void> reveal_window(webview_shell::DesktopHandle window, bool focus);
// One second after a page recovery, logs the page's state ("webview recovery: page state").
runtime::Task<void> probe_page_state(webview_shell::DesktopHandle window, std::uint32_t page_generation);
inline constexpr std::string_view reveal_script =
    "(function(){var tries=0,sent=false;"
    "function ready(){if(!/\\b(dark|light)\\b/.test(document.body.className))return false;"
    "var links=document.querySelectorAll('link[rel=stylesheet]');"
    "for(var i=0;i<links.length;i++){if(!links[i].sheet)return false;}"
    // The theme is set by the shell directly, the body comes by the edit stream: on a busy machine
    // the theme can land first, and a window shown then is blank until its body arrives.
    "var m=document.getElementById('main');return !m||m.firstElementChild!==null;}"
    "function answer(){if(sent||!ready())return sent;sent=true;watch.disconnect();tarsin.send(true);return true;}"
    // The theme class and the body usually land just after this script has run: answered as they
    // land, not a poll later (a fresh window's reveal took one 16 ms step more).
    "var watch=new MutationObserver(answer);"
    "watch.observe(document.body,{attributes:true,attributeFilter:['class'],childList:true,subtree:true});"
    // A style sheet that never loads must not poll forever.
    "function poll(){if(answer())return;if(++tries<90)setTimeout(poll,16);else watch.disconnect();}"
    "poll();})();";

// GLib's settings backend for the toolkit's own state (the file chooser keeps its sizes and
// choices there), chosen before the toolkit starts and before any thread: "memory" when the user
// set none and no session bus can be found (platform::session_bus_address), else GLib's choice.
// Its usual backend, dconf, writes through the session bus; without one GLib tries to start a bus
// with dbus-launch and dconf warns on every write, dozens of lines per dialog. Sets
// GSETTINGS_BACKEND for the process (and what it starts); returns the backend it set, if any.
std::optional<std::string> choose_toolkit_settings_backend();

// How the pages' script engine (JavaScriptCore, in each window's web process) collects: every
// collection goes over the whole heap. By default it collects the young objects only, and an
// element that was alive at one such collection (every row in view whenever one runs, some five
// times a second while the list scrolls) is old from then on and goes with the next whole-heap
// collection alone, which came seconds apart or not at all: under a flood of far scrolls, where
// each move makes the list's rows anew, the rows kept that way grew the main window's web process
// by 10 to 18 MB a second (560 MB in a minute), where whole collections keep it within some
// 100 MB. The page's heap is some 10 to 20 MB, so a whole collection takes a few milliseconds.
// Sets JSC_useGenerationalGC for the process and the web processes it starts, before any thread,
// unless the user set it; returns the value it set, if any.
std::optional<std::string> choose_page_collector();

// Files the platform asked to open before the main window was built; the main window takes the
// last one. (Linux hands files over on the command line; this is for platforms with an event.)
void handle_open_files_event(const std::vector<std::string>& urls);
// The local path of a "file://" URL (host empty or "localhost"), "%XX" sequences decoded; none
// for any other URL.
std::optional<std::filesystem::path> file_url_path(std::string_view url);
std::vector<std::filesystem::path> take_pending_launch_paths();
extern std::atomic<bool> main_window_built;

}  // namespace tolvane::startup
