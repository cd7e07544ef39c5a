// A desk window end to end under a private X display: a real WebKitGTK page renders a
// component, a click comes back and re-renders, a real click and keys made while the page is busy
// reach it in order, a query and an element rectangle return, a
// menu item reaches the loop, a secondary window opens in the same web process, the process is
// killed and both windows come back with the same state, the secondary window closes, and the
// screen shows the colour the component rendered. Then busy windows go in every way a window goes,
// round after round, and nothing reaches a view that has gone.
#include <gtest/gtest.h>

#include <dirent.h>
#include <glib.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/log.hpp"
#include "reactive/component.hpp"
#include "reactive/component_hooks.hpp"
#include "reactive/element.hpp"
#include "reactive/event_data.hpp"
#include "reactive/hooks.hpp"
#include "runtime/time.hpp"
#include "webview_shell/gtk_host.hpp"
#include "webview_shell/testing/outside_programs.hpp"
#include "webview_shell/testing/page_queries.hpp"
#include "webview_shell/testing/web_process_guard.hpp"

using namespace webview_shell;
using webview_shell::testing::ask;
using webview_shell::testing::wait_until;
using namespace std::chrono_literals;

// The X window of `toplevel` destroyed by another client (x11_destroy.cpp); whether it was sent.
bool destroy_from_outside(GtkWidget* toplevel);
// X errors of the desk's own on its display, waited for (x11_destroy.cpp): the resource named.
unsigned long free_a_pixmap_twice(GtkWidget* toplevel);
unsigned long map_a_window_never_made(GtkWidget* toplevel);

namespace {

// Keeps the shell's log lines (sender threads log too).
struct LogLines : core::log::Sink {
    std::mutex mutex;
    std::vector<std::string> lines;
    std::vector<std::string> errors;  // the lines logged as errors
    void write(const core::log::Record& r) override {
        std::lock_guard lock(mutex);
        lines.push_back(r.message);
        if (r.level == core::log::Level::Error) errors.push_back(r.message);
    }
    // The lines that start with `start`, all of them or only the errors.
    std::vector<std::string> starting(std::string_view start, bool errors_only) {
        std::lock_guard lock(mutex);
        std::vector<std::string> found;
        for (const auto& l : errors_only ? errors : lines)
            if (l.starts_with(start)) found.push_back(l);
        return found;
    }
    int count(std::string_view message) {
        std::lock_guard lock(mutex);
        return static_cast<int>(std::count(lines.begin(), lines.end(), message));
    }
    bool has(std::string_view start, std::string_view end) {
        std::lock_guard lock(mutex);
        for (const auto& l : lines)
            if (l.starts_with(start) && l.ends_with(end)) return true;
        return false;
    }
};

struct Seen {
    std::shared_ptr<reactive::MountedElement> block;
    int mounted = 0;
    std::string typed;  // the text field's events as they reached the application: "i" input, "k" keydown
};

struct RootProps {
    Seen* seen;
    bool operator==(const RootProps&) const = default;
};

reactive::Element root(const RootProps& props) {
    auto count = reactive::use_signal(0);
    auto page = use_page_generation();
    if (page.recovering) return reactive::placeholder();
    Seen* seen = props.seen;
    return reactive::el("div")
        .child(reactive::el("div")
                   .attr("id", "block")
                   .attr("style", "position:fixed;left:0;top:0;width:300px;height:200px;background:rgb(255,0,0)")
                   .on("mounted",
                       [seen](reactive::Event& e) {
                           seen->block = e.data<reactive::MountedData>()->element;
                           ++seen->mounted;
                       }))
        .child(reactive::el("input")
                   .attr("id", "box")
                   .attr("type", "checkbox")
                   .attr("style", "position:fixed;left:10px;top:250px")
                   .on("click",
                       [count](reactive::Event& e) {
                           count.write(count.peek() + 1);
                           e.prevent_default();
                       }))
        .child(reactive::el("input")
                   .attr("id", "text")
                   .attr("style", "position:fixed;left:10px;top:350px")
                   .on("input", [seen](reactive::Event&) { seen->typed += 'i'; })
                   .on("keydown", [seen](reactive::Event&) { seen->typed += 'k'; }))
        .child(reactive::el("p")
                   .attr("id", "count")
                   .attr("style", "position:fixed;left:10px;top:300px")
                   .text(std::to_string(count.read()) + " gen " + std::to_string(page.generation)))
        .build();
}

struct SecondProps {
    Seen* seen;
    bool operator==(const SecondProps&) const = default;
};
reactive::Element second(const SecondProps& props) {
    auto page = use_page_generation();
    if (page.recovering) return reactive::placeholder();
    Seen* seen = props.seen;
    return reactive::el("p")
        .attr("id", "second")
        .text("second gen " + std::to_string(page.generation))
        .on("mounted", [seen](reactive::Event&) { ++seen->mounted; })
        .build();
}

// The page's origin in its toplevel window (below the menu bar), in window pixels.
std::pair<int, int> page_origin(GtkWidget* widget, GtkWidget* toplevel) {
    if (std::string_view(G_OBJECT_TYPE_NAME(widget)) == "WebKitWebView") {
        int x = 0, y = 0;
        gtk_widget_translate_coordinates(widget, toplevel, 0, 0, &x, &y);
        return {x, y};
    }
    if (!GTK_IS_CONTAINER(widget)) return {-1, -1};
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    std::pair<int, int> found{-1, -1};
    for (GList* c = children; c && found.first < 0; c = c->next) found = page_origin(GTK_WIDGET(c->data), toplevel);
    g_list_free(children);
    return found;
}

// Waits until `script` answers `expected` (the page renders asynchronously).
runtime::Task<bool> page_shows(DesktopHandle context, std::string script, std::string expected) {
    auto started = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - started < 30s) {
        auto value = co_await ask(context, script);
        if (value == expected) co_return true;
        co_await runtime::sleep(50ms);
    }
    ADD_FAILURE() << "page never showed " << expected << " for " << script;
    co_return false;
}

// The menu item with this label in a window's menu bar, submenus included.
GtkMenuItem* find_menu_item(GtkWidget* widget, std::string_view label) {
    if (GTK_IS_MENU_ITEM(widget)) {
        const char* text = gtk_menu_item_get_label(GTK_MENU_ITEM(widget));
        if (text && label == text) return GTK_MENU_ITEM(widget);
        if (GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(widget)))
            if (GtkMenuItem* found = find_menu_item(submenu, label)) return found;
    }
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    GtkMenuItem* found = nullptr;
    for (GList* c = children; c && !found; c = c->next) found = find_menu_item(GTK_WIDGET(c->data), label);
    g_list_free(children);
    return found;
}

std::vector<pid_t> web_processes() {
    std::vector<pid_t> found;
    DIR* proc = opendir("/proc");
    while (dirent* entry = readdir(proc)) {
        pid_t pid = static_cast<pid_t>(atoi(entry->d_name));
        if (pid <= 0) continue;
        std::ifstream comm("/proc/" + std::string(entry->d_name) + "/comm");
        std::string name;
        std::getline(comm, name);
        std::ifstream status("/proc/" + std::string(entry->d_name) + "/status");
        std::string line;
        pid_t parent = 0;
        while (std::getline(status, line))
            if (line.starts_with("PPid:")) parent = static_cast<pid_t>(atoi(line.c_str() + 5));
        if (name.starts_with("WebKitWebProces") && parent == getpid()) found.push_back(pid);
    }
    closedir(proc);
    return found;
}

// The size of the first icon a mapped window titled `title` offers the window manager
// (_NET_WM_ICON, as xprop reads it), or xprop's answer when it offers none.
std::string window_icon_size(const std::string& title) {
    const std::string command = "xdotool search --onlyvisible --name '^" + title +
                                "$' | head -1 | xargs -r -I{} xprop -id {} -notype -f _NET_WM_ICON 32c "
                                "'=$0x$1\\n' _NET_WM_ICON 2>&1";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
        ::pclose(pipe);
    }
    if (const auto at = out.find('='); at != std::string::npos) out = out.substr(at + 1);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

runtime::Task<void> drive(Shell& shell, GtkWindowingHost& host, Seen& seen, Seen& second_seen,
                          std::shared_ptr<LogLines> log) {
    const WindowId id = 1;
    auto context = shell.context(id);
    EXPECT_TRUE(co_await wait_until([&] { return seen.block != nullptr; })) << "the page never rendered";
    if (!seen.block) {
        host.quit(1);
        co_return;
    }

    // A query, and the click that comes back, prevents the checkbox's default and re-renders.
    EXPECT_TRUE(co_await page_shows(context, "return document.getElementById('count').textContent", "\"0 gen 0\""));
    co_await ask(context, "document.getElementById('box').click(); return null");
    EXPECT_TRUE(co_await page_shows(context, "return document.getElementById('count').textContent", "\"1 gen 0\""));
    EXPECT_EQ(co_await ask(context, "return document.getElementById('box').checked"), std::optional<std::string>("false"));

    // A text field's input goes without an answer, its keydown waits for one: they still reach
    // the application in the order they happened.
    co_await ask(context, "const t = document.getElementById('text'); for (let i = 0; i < 20; ++i) { "
                          "t.dispatchEvent(new KeyboardEvent('keydown', { bubbles: true, cancelable: true })); "
                          "t.dispatchEvent(new Event('input', { bubbles: true })); } return null");
    std::string in_order;
    for (int i = 0; i < 20; ++i) in_order += "ki";
    EXPECT_TRUE(co_await wait_until([&] { return seen.typed.size() >= in_order.size(); }, 10s)) << seen.typed;
    EXPECT_EQ(seen.typed, in_order);

    // A click on the text field and keys straight after it, made while the page is busy, reach
    // it in order: the view sends keys and buttons apart, and Ctrl+A overtaking the click would
    // select the document instead of the field's text.
    {
        auto* toplevel = static_cast<GtkWidget*>(context->webview().native_window());
        const auto [left, top] = page_origin(toplevel, toplevel);
        const std::string window = co_await webview_shell::testing::run_program("xdotool search --name '^desk$' | head -n 1");
        EXPECT_FALSE(window.empty()) << "no X window";
        (void)co_await ask(context, "const t = document.getElementById('text'); t.value = 'abcdef'; t.blur();"
                                    "setTimeout(() => { const end = Date.now() + 1500; while (Date.now() < end); }, 0);"
                                    "return null");
        (void)co_await webview_shell::testing::run_program(
            "xdotool windowfocus --sync " + window + " mousemove --window " + window + " " + std::to_string(left + 40) +
            " " + std::to_string(top + 360) + " click 1 key ctrl+a type xy");
        const std::string value = "return document.getElementById('text').value";
        EXPECT_TRUE(co_await page_shows(context, value, "\"xy\""));
    }

    // The default menu bar: a chosen item reaches the loop as its id. An item that lost its id
    // is refused with a log line, and the window goes on.
    std::vector<std::string> menu_ids;
    const std::size_t menu_handler = context->add_window_event_handler([&menu_ids](const ShellLoopEvent& e) {
        if (const auto* chosen = std::get_if<ShellLoopEvent::NativeMenuEvent>(&e.value)) menu_ids.push_back(chosen->id);
    });
    GtkMenuItem* select_all = find_menu_item(static_cast<GtkWidget*>(context->webview().native_window()), "Select All");
    EXPECT_NE(select_all, nullptr);
    if (select_all) {
        gtk_menu_item_activate(select_all);
        EXPECT_TRUE(co_await wait_until([&] { return !menu_ids.empty(); }, 10s));
        EXPECT_EQ(menu_ids, std::vector<std::string>{"edit.select-all"});
        g_object_set_data(G_OBJECT(select_all), "tarsin-id", nullptr);
        gtk_menu_item_activate(select_all);
        EXPECT_EQ(log->count("menu item 'Select All' carries no command; ignored"), 1);
        co_await runtime::sleep(200ms);
        EXPECT_EQ(menu_ids.size(), 1u);
    }
    context->remove_window_event_handler(menu_handler);

    // A page error that repeats is reported three times.
    co_await ask(context, "for (let i = 0; i < 5; ++i) setTimeout(() => { throw new Error('again'); }, 0); return null");
    EXPECT_TRUE(co_await wait_until([&] { return log->count("javascript error in a window") >= 3; }, 10s));
    co_await runtime::sleep(200ms);
    EXPECT_EQ(log->count("javascript error in a window"), 3);

    // The element handle measures the block.
    auto rect = co_await seen.block->client_rect();
    EXPECT_TRUE(rect.has_value());
    if (rect) {
        EXPECT_EQ(*rect, (reactive::ClientRect{0, 0, 300, 200}));
    }

    // The screen shows the block's colour.
    co_await runtime::sleep(300ms);
    auto pixel = host.window_pixel(id, 100, 100);
    EXPECT_TRUE(pixel.has_value());
    if (pixel) {
        EXPECT_EQ(pixel->r, 255);
        EXPECT_EQ(pixel->g, 0);
        EXPECT_EQ(pixel->b, 0);
    }

    // A secondary window opens and renders; its page joins the desk's web process.
    ShellConfig config;
    config.data_directory = std::filesystem::temp_directory_path() / ("tolvane-webview-" + std::to_string(getpid()));
    config.window_attributes.title = "second";
    config.menu_setting = MenuSetting::given(nullptr);
    auto opened = context->open_secondary_window(
        std::make_unique<reactive::VirtualDom>(runtime::UiExecutor::current(),
                                               reactive::component(second, SecondProps{&second_seen})),
        config);
    auto second_context = co_await opened;
    EXPECT_TRUE(second_context && *second_context);
    EXPECT_EQ(shell.window_count(), 2u);
    EXPECT_TRUE(co_await wait_until([&] { return second_seen.mounted > 0; })) << "the second window never rendered";
    EXPECT_EQ(web_processes().size(), 1u) << "one web process serves both pages";
    // Neither configures an icon, so both show the built-in one to the window manager.
    for (const char* title : {"desk", "second"}) EXPECT_EQ(window_icon_size(title), "460x460") << title;

    // The web process dies; both windows come back with the same state.
    webview_shell::testing::web_process_killed_on_purpose();
    auto victims = web_processes();
    EXPECT_FALSE(victims.empty());
    for (pid_t pid : victims) kill(pid, SIGKILL);
    EXPECT_TRUE(co_await wait_until([&] { return context->page_generation == 1; })) << "never re-attached";
    EXPECT_TRUE(co_await page_shows(context, "return document.getElementById('count').textContent", "\"1 gen 1\""));
    EXPECT_TRUE(log->has("webview recovery: 'desk' web content process died, reloading", ""));
    EXPECT_TRUE(log->has("webview recovery: 'desk' re-attached ", " ms after the crash (page generation 1)"));
    if (second_context && *second_context) {
        DesktopHandle other = *second_context;
        EXPECT_TRUE(co_await wait_until([&] { return other->page_generation == 1; })) << "second never re-attached";
        EXPECT_TRUE(co_await page_shows(other, "return document.getElementById('second').textContent",
                                        "\"second gen 1\""));
        context->post_window_close(other->window_id());
    }
    EXPECT_TRUE(co_await wait_until([&] { return shell.window_count() == 1; }));

    (void)shell.shared()->host->post(ShellLoopEvent{ShellLoopEvent::Shutdown{}});
}

// Runs the desk of a test: its window "desk" of `size` showing `root`, its web data in a folder of
// its own named after `name` (removed at the end), and `start` called once the shell runs, to
// spawn the driver that ends with a shutdown. A limit of `seconds` on the run fails the test and
// ends the process instead of hanging; it is removed at the end, so that the next test has its
// own. Checks that the shell ended well and the driver ran to its end.
void run_desk(const std::string& name, std::pair<int, int> size, guint seconds, reactive::VNode root,
              const std::function<runtime::JoinHandle<void>(runtime::UiExecutor&, Shell&, GtkWindowingHost&)>& start) {
    const guint limit = g_timeout_add_seconds(seconds, [](gpointer) -> gboolean {
        ADD_FAILURE() << "timed out";
        std::_Exit(1);
    }, nullptr);
    runtime::UiExecutor executor;
    ShellConfig config;
    config.window_attributes.title = "desk";
    config.window_attributes.inner_size = size;
    config.data_directory = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()));
    runtime::JoinHandle<void> driver;
    const int code = run_shell(executor, std::move(root), config,
                               [&](Shell& shell, GtkWindowingHost& host) { driver = start(executor, shell, host); });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(driver.is_finished());
    g_source_remove(limit);
    std::error_code ignored;
    std::filesystem::remove_all(*config.data_directory, ignored);
}

TEST(Window, RendersClicksQueriesOpensWindowsAndRecoversFromACrash) {
    auto log = std::make_shared<LogLines>();
    core::log::add_sink(log, core::log::Filter(core::log::Level::Info));
    Seen seen, second_seen;
    run_desk("tolvane-window", {640, 480}, 150, reactive::component(root, RootProps{&seen}),
             [&](runtime::UiExecutor& executor, Shell& shell, GtkWindowingHost& host) {
                 return executor.spawn(drive(shell, host, seen, second_seen, log));
             });
    core::log::remove_sink(log);
}

// A secondary window that keeps its page busy: a task of its own changes what it renders and
// evaluates a script every few milliseconds, and its teardown evaluates one more, as components
// that put listeners into the page do.
struct BusyProps {
    int* rendered;
    bool operator==(const BusyProps&) const = default;
};
runtime::Task<int> keep_busy(reactive::Signal<int> tick, reactive::DocumentHandle document) {
    for (;;) {
        tick.write(tick.peek() + 1);
        (void)document->eval("window.busyTick = (window.busyTick || 0) + 1; return null");
        co_await runtime::sleep(3ms);
    }
    co_return 0;
}
reactive::Element busy(const BusyProps& props) {
    auto page = use_page_generation();
    auto tick = reactive::use_signal(0);
    reactive::DocumentHandle& document = reactive::use_context<reactive::DocumentHandle>();
    reactive::use_future([&] { return keep_busy(tick, document); });
    reactive::use_drop([document] { (void)document->eval("window.tornDown = true"); });
    if (page.recovering) return reactive::placeholder();
    int* rendered = props.rendered;
    auto list = reactive::el("ul").on("mounted", [rendered](reactive::Event&) { ++*rendered; });
    for (int i = 0; i < 20; ++i) list.child(reactive::el("li").text(std::to_string(tick.read() + i)));
    return list.build();
}

// GLib's criticals and warnings of any library (GTK, GDK, WebKit), counted and printed. A window
// whose X window another client destroyed is torn down as any closed window is: GTK and GDK have
// nothing to complain of either (no "unexpectedly destroyed", no frame clock that has gone).
std::atomic<int> criticals{0};
void count_critical(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
    if ((level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) != 0) ++criticals;
    std::fprintf(stderr, "[ glib ] %s: %s\n", domain ? domain : "?", message);
}

enum class Going { Closed, Replaced, DestroyedFromOutside, ClosedWhileLoading, WebProcessKilled };
const char* going_name(Going g) {
    switch (g) {
        case Going::Closed: return "closed by the shell";
        case Going::Replaced: return "replaced by a fresh one";
        case Going::DestroyedFromOutside: return "destroyed from outside";
        case Going::ClosedWhileLoading: return "closed while its page loads";
        case Going::WebProcessKilled: return "closed as its web process is killed";
    }
    return "?";
}

runtime::Task<DesktopHandle> open_busy(DesktopHandle main, int& rendered) {
    ShellConfig config;
    config.window_attributes.title = "busy";
    config.menu_setting = MenuSetting::given(nullptr);
    auto opened = main->open_secondary_window(
        std::make_unique<reactive::VirtualDom>(runtime::UiExecutor::current(),
                                               reactive::component(busy, BusyProps{&rendered})),
        config);
    auto window = co_await opened;
    co_return window ? *window : nullptr;
}

runtime::Task<void> go_every_way(Shell& shell, Seen& seen, std::shared_ptr<LogLines> log) {
    auto main = shell.context(1);
    EXPECT_TRUE(co_await wait_until([&] { return seen.block != nullptr; })) << "the page never rendered";
    const Going ways[] = {Going::Closed, Going::Replaced, Going::DestroyedFromOutside, Going::ClosedWhileLoading,
                          Going::WebProcessKilled};
    for (int round = 0; round < 4; ++round) {
        for (Going way : ways) {
            SCOPED_TRACE(std::string(going_name(way)) + ", round " + std::to_string(round));
            int rendered = 0;
            DesktopHandle window = co_await open_busy(main, rendered);
            EXPECT_TRUE(window) << "no window";
            if (!window) continue;
            if (way != Going::ClosedWhileLoading) {
                EXPECT_TRUE(co_await wait_until([&] { return rendered > 0; }, 30s)) << "the busy window never rendered";
            }
            const std::size_t before = shell.window_count();
            switch (way) {
                case Going::Closed:
                case Going::ClosedWhileLoading:
                    main->post_window_close(window->window_id());
                    break;
                case Going::Replaced: {
                    int fresh_rendered = 0;
                    auto fresh = co_await open_busy(main, fresh_rendered);
                    main->post_window_close(window->window_id());
                    EXPECT_TRUE(co_await wait_until([&] { return fresh_rendered > 0; }, 30s)) << "the fresh one";
                    if (fresh) main->post_window_close(fresh->window_id());
                    break;
                }
                case Going::DestroyedFromOutside:
                    EXPECT_TRUE(destroy_from_outside(static_cast<GtkWidget*>(window->webview().native_window())));
                    // Until the desk reads the DestroyNotify it still acts on the window, and the
                    // X server refuses that (BadWindow): an error GDK's own handler ends the
                    // program for.
                    window->webview().set_title("still drawn into");
                    gdk_display_sync(gdk_display_get_default());
                    break;
                case Going::WebProcessKilled:
                    webview_shell::testing::web_process_killed_on_purpose();
                    for (pid_t pid : web_processes()) kill(pid, SIGKILL);
                    main->post_window_close(window->window_id());
                    break;
            }
            EXPECT_TRUE(co_await wait_until([&] { return shell.window_count() < before; }, 30s))
                << "the window never went";
            // A task that still holds the window evaluates into nothing, at once.
            auto late = window->eval("return 1");
            EXPECT_FALSE((co_await late->join()).has_value()) << "a gone window answered";
            EXPECT_EQ(window->webview().native_window(), nullptr);
        }
        EXPECT_TRUE(co_await wait_until([&] { return shell.window_count() == 1; }, 30s));
    }
    // The main window still answers, whatever happened to its web process on the way.
    EXPECT_TRUE(co_await wait_until([&] { return main->page_generation >= 1 || !main->in_recovery(); }, 30s));
    EXPECT_TRUE(co_await page_shows(main, "return document.getElementById('block') !== null", "true"));
    EXPECT_EQ(criticals.load(), 0) << "GLib criticals or warnings (printed above)";
    // What the desk still asked of the windows destroyed from outside is ignored in debug lines,
    // never an error.
    EXPECT_FALSE(log->starting("x11: Bad", false).empty()) << "no X error of a gone window was met";
    const std::vector<std::string> x11_errors = log->starting("x11: ", true);
    EXPECT_EQ(x11_errors.size(), 0u) << "the first: " << x11_errors.front();
    (void)shell.shared()->host->post(ShellLoopEvent{ShellLoopEvent::Shutdown{}});
}

// An X error of the kinds a window destroyed from outside leaves (BadPixmap, BadWindow, ...) that
// names a resource which went with no such window is the desk's own fault: logged as an error
// with its request's codes, never hidden in a debug line; the desk goes on.
struct OwnXError {
    const char* what;
    unsigned long (*provoke)(GtkWidget*);
    const char* error;
    const char* request;
};
// Outside the coroutine: g++ 12 mishandles braced arrays built in a coroutine frame.
constexpr OwnXError own_x_error_cases[] = {
    {"a pixmap freed twice", free_a_pixmap_twice, "BadPixmap", "54.0"},
    {"a window never made, mapped", map_a_window_never_made, "BadWindow", "8.0"},
};

runtime::Task<void> own_x_errors(Shell& shell, std::shared_ptr<LogLines> log) {
    auto main = shell.context(1);
    auto* toplevel = static_cast<GtkWidget*>(main->webview().native_window());
    for (const OwnXError& c : own_x_error_cases) {
        SCOPED_TRACE(c.what);
        const unsigned long resource = c.provoke(toplevel);
        EXPECT_NE(resource, 0u) << "the request was never made";
        const std::string line = fmt::format("x11: {} on {:#x} (request {})", c.error, resource, c.request);
        const std::vector<std::string> errors = log->starting(line, true);
        EXPECT_EQ(errors.size(), 1u) << "the error lines for it";
        if (errors.size() == 1) {
            EXPECT_EQ(errors[0], line + ", which went with no window destroyed from outside");
        }
        EXPECT_EQ(log->starting(line, false).size(), 1u) << "the error was also logged otherwise";
    }
    // The desk goes on: its page still answers.
    EXPECT_TRUE(co_await page_shows(main, "return document.getElementById('block') !== null", "true"));
    (void)shell.shared()->host->post(ShellLoopEvent{ShellLoopEvent::Shutdown{}});
}

// Windows go in every way a desk's windows go (closed by the shell, replaced, destroyed from
// outside, closed before their page has loaded, closed as the web process is killed), while their
// pages are busy with edits and scripts, round after round: nothing reaches a view that has gone
// (under the sanitizers: no use after free; no GTK or WebKit critical), a request the desk still
// makes on a window destroyed from outside does not end it, and the desk goes on.
TEST(Window, WindowsGoingInEveryWayNeverReachAViewThatHasGone) {
    g_log_set_default_handler(count_critical, nullptr);
    for (const char* domain : {"Gtk", "Gdk", "GLib", "GLib-GObject", "WebKit", "GLib-GIO"})
        g_log_set_handler(domain, static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING), count_critical,
                          nullptr);
    Seen seen;
    auto log = std::make_shared<LogLines>();
    core::log::add_sink(log, core::log::Filter(core::log::Level::Debug));
    run_desk("tolvane-going", {480, 360}, 170, reactive::component(root, RootProps{&seen}),
             [&](runtime::UiExecutor& executor, Shell& shell, GtkWindowingHost&) {
                 return executor.spawn(go_every_way(shell, seen, log));
             });
    core::log::remove_sink(log);
}

TEST(Window, AnXErrorOnAResourceThatWentWithNoWindowDestroyedFromOutsideIsLoggedAsAnError) {
    Seen seen;
    auto log = std::make_shared<LogLines>();
    core::log::add_sink(log, core::log::Filter(core::log::Level::Debug));
    run_desk("tolvane-own-x-errors", {480, 360}, 120, reactive::component(root, RootProps{&seen}),
             [&](runtime::UiExecutor& executor, Shell& shell, GtkWindowingHost&) {
                 return executor.spawn(own_x_errors(shell, log));
             });
    core::log::remove_sink(log);
}

}  // namespace
