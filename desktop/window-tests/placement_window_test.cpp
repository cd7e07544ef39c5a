// Where the windows land on a private X display, read back from the X server (xwininfo) once they
// are shown: the main window's outer rectangle centred on the primary monitor, and a dialog's
// client area centred over the main window's, both for a dialog sized from the main window and for
// one of a fixed size. The same program runs a second time under openbox
// (TOLVANE_TEST_WINDOW_MANAGER, support/window_manager.hpp), where every window has a title bar and
// borders, which a window still hidden cannot measure. Then, with the main window moved low on the
// screen and to its top-left corner, a window opened over it stays on the screen, and one the
// system places stays off the main window's menus.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>

#include "reactive/component.hpp"
#include "reactive/element.hpp"
#include "runtime/time.hpp"
#include "ui/windows/main/placement.hpp"

#include "support/watchdog.hpp"
#include "support/window_harness.hpp"
#include "support/window_manager.hpp"

namespace placement_window_test {

namespace {

using namespace window_harness;
namespace main_window = tolvane::ui::windows::main;

// Within a few pixels: the halving rounds, and a window manager may snap by a pixel.
constexpr int tolerance = 2;

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    bool viewable = false;
    double centre_x() const { return x + width / 2.0; }
    double centre_y() const { return y + height / 2.0; }
};
std::ostream& operator<<(std::ostream& out, const Rect& r) {
    return out << r.width << "x" << r.height << "+" << r.x << "+" << r.y << (r.viewable ? "" : " (not viewable)");
}

// xwininfo's account of the X window `what` ("-root" or "-id W"); none when it could not be read.
runtime::Task<std::optional<Rect>> x_rect(std::string what) {
    const std::string text = co_await run_program("xwininfo " + what);
    Rect r;
    int found = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        auto value = [&](const char* label, int& into) {
            const auto at = line.find(label);
            if (at == std::string::npos) return;
            into = std::atoi(line.c_str() + at + std::string(label).size());
            ++found;
        };
        value("Absolute upper-left X:", r.x);
        value("Absolute upper-left Y:", r.y);
        value("Width:", r.width);
        value("Height:", r.height);
        if (line.find("IsViewable") != std::string::npos) r.viewable = true;
    }
    if (found != 4) co_return std::nullopt;
    co_return r;
}

// The outer rectangle of the X window `id`: its own grown by the frame the window manager says it
// drew (_NET_FRAME_EXTENTS: left, right, top, bottom); without a window manager the window itself.
runtime::Task<std::optional<Rect>> outer_rect(std::string id) {
    auto r = co_await x_rect("-id " + id);
    if (!r) co_return r;
    const std::string extents = co_await run_program("xprop -id " + id + " _NET_FRAME_EXTENTS");
    int left = 0, right = 0, top = 0, bottom = 0;
    if (const auto at = extents.find(" = "); at != std::string::npos) {
        if (std::sscanf(extents.c_str() + at, " = %d, %d, %d, %d", &left, &right, &top, &bottom) != 4) co_return std::nullopt;
    }
    r->x -= left;
    r->y -= top;
    r->width += left + right;
    r->height += top + bottom;
    co_return r;
}

// Reads the X window's rectangle (`outer` or its own) until `placed` holds for it (the window
// manager frames and moves a window after it is mapped), for at most 20 s; the last one read.
template <class Placed>
runtime::Task<std::optional<Rect>> settled(std::string id, bool outer, Placed placed) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    std::optional<Rect> last;
    while (std::chrono::steady_clock::now() < deadline) {
        // (An if, not a conditional: g++ 12 mishandles the temporaries of a co_await inside one.)
        if (outer) last = co_await outer_rect(id);
        else last = co_await x_rect("-id " + id);
        if (last && last->viewable && placed(*last)) break;
        co_await runtime::sleep(50ms);
    }
    co_return last;
}

// The X window titled exactly `title`, waited for (at most 20 s); empty when none is shown.
runtime::Task<std::string> titled(std::string title) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
        std::string id = co_await run_program("xdotool search --onlyvisible --name '^" + title + "$' | head -n 1");
        if (!id.empty()) co_return id;
        co_await runtime::sleep(50ms);
    }
    ADD_FAILURE() << "no window titled " << title << " was shown";
    co_return std::string();
}

bool near(double a, double b) { return a - b <= tolerance && b - a <= tolerance; }

// The height of the first menu bar in the window, as GTK laid it out; 0 without one.
int menu_bar_height(GtkWidget* widget) {
    if (GTK_IS_MENU_BAR(widget)) return gtk_widget_get_allocated_height(widget);
    if (!GTK_IS_CONTAINER(widget)) return 0;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    int found = 0;
    for (GList* c = children; c != nullptr && found == 0; c = c->next) found = menu_bar_height(GTK_WIDGET(c->data));
    g_list_free(children);
    return found;
}

std::string wm_in_use;

runtime::Task<void> drive(webview_shell::Shell& shell, state::AppStore& store) {
    auto [main, windows] = co_await desk(shell);
    // The desk's page first: the shell hides a window again when its page starts.
    EXPECT_EQ(co_await ask_until(main, "return document.querySelector('p')?.textContent ?? null",
                                 [](const json& v) { return v == "desk"; }),
              json("desk"));

    // The main window's first show: prepared while hidden, as its root does, then shown.
    main_window::prepare_first_show(main->webview(), {});
    main->webview().set_visible(true);

    const std::optional<Rect> screen = co_await x_rect("-root");
    EXPECT_TRUE(screen.has_value()) << "the root window's size";
    const std::string desk_window = co_await titled("desk");
    if (!screen || desk_window.empty()) co_return stop(shell, main);
    auto on_monitor = [&](const Rect& outer) {
        return near(outer.x, (screen->width - outer.width) / 2) && near(outer.y, (screen->height - outer.height) / 2);
    };
    const auto outer = co_await settled(desk_window, true, on_monitor);
    const auto desk_client = co_await x_rect("-id " + desk_window);
    EXPECT_TRUE(outer && desk_client) << "xwininfo on the main window";
    if (!outer || !desk_client) co_return stop(shell, main);
    EXPECT_TRUE(outer->viewable && on_monitor(*outer))
        << "main window's outer rectangle " << *outer << " not centred on the " << screen->width << "x"
        << screen->height << " screen, under " << wm_in_use;

    // Dialogs centred over the main window: one sized from it (Send Project and the like), one of
    // a fixed size placed by position_centred_on (Add Multitrack).
    struct Case {
        const char* title;
        bool sized_from_main;
        frame::LogicalSize size;
    };
    const Case cases[] = {{"Sized dialog", true, {200, 150}}, {"Fixed dialog", false, {360, 200}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        auto root = reactive::component(framed, FramedProps{&store, reactive::el("p").text("placement").build()});
        frame::WindowRequest request;
        if (c.sized_from_main) {
            request = main_window::centred_request(*windows, frame::ReferenceWindow::main, c.title, c.size, std::move(root));
        } else {
            request.title = c.title;
            request.size = request.min_size = c.size;
            request.root = std::move(root);
            if (auto geometry = windows->geometry(frame::ReferenceWindow::main)) {
                request.position = frame::position_centred_on(*geometry, c.size);
            }
        }
        const frame::LogicalSize asked = request.size;
        auto opened = co_await windows->open(std::move(request), frame::ReferenceWindow::main);
        EXPECT_TRUE(opened.has_value());
        if (!opened) continue;
        const auto dialog = co_await shown(shell, opened->handle.lock(), 20s);
        const std::string dialog_window = co_await titled(std::string("Tolvane - ") + c.title);
        if (!dialog || dialog_window.empty()) continue;
        auto over_main = [&](const Rect& client) {
            return near(client.centre_x(), desk_client->centre_x()) && near(client.centre_y(), desk_client->centre_y());
        };
        const auto client = co_await settled(dialog_window, false, over_main);
        const auto dialog_outer = co_await outer_rect(dialog_window);
        EXPECT_TRUE(client && dialog_outer) << "xwininfo on the dialog";
        if (!client || !dialog_outer) continue;
        EXPECT_TRUE(client->viewable && over_main(*client))
            << "client area " << *client << " (outer " << *dialog_outer << ") not centred over the main "
            << "window's client area " << *desk_client << ", under " << wm_in_use;
        EXPECT_EQ(client->width, static_cast<int>(asked.width));
        EXPECT_EQ(client->height, static_cast<int>(asked.height));
    }

    // Every window stays on the screen, and one the system places stays off the main window's
    // menus: the main window is moved (low on the screen, then to its top-left corner) and a
    // window opened over it.
    auto* main_native = GTK_WINDOW(main->webview().native_window());
    const int menu_height = menu_bar_height(GTK_WIDGET(main_native));
    EXPECT_GT(menu_height, 0) << "the main window's menu bar";
    struct Moved {
        const char* title;
        int main_x, main_y;
        bool centred;  // centred over the main window, as the dialogs are; else placed by the system
        frame::LogicalSize size;
    };
    // The low dialog is taller than the main window: centred over it, its bottom would be off the
    // screen.
    const Moved moves[] = {{"Low dialog", 300, screen->height - 340, true, {360, 420}},
                           {"Unplaced window", 0, 0, false, {360, 200}}};
    for (const Moved& m : moves) {
        SCOPED_TRACE(m.title);
        gtk_window_move(main_native, m.main_x, m.main_y);
        auto moved = [&](const Rect& r) { return near(r.x, m.main_x) && near(r.y, m.main_y); };
        const auto main_outer = co_await settled(desk_window, true, moved);
        const auto main_client = co_await x_rect("-id " + desk_window);
        EXPECT_TRUE(main_outer && moved(*main_outer) && main_client) << "the main window moved to " << m.main_x << ","
                                                                     << m.main_y;
        if (!main_outer || !main_client) continue;
        frame::WindowRequest request;
        request.title = m.title;
        request.size = request.min_size = m.size;
        request.focused = false;
        request.root = reactive::component(framed, FramedProps{&store, reactive::el("p").text("placement").build()});
        if (m.centred) {
            if (auto geometry = windows->geometry(frame::ReferenceWindow::main))
                request.position = frame::position_centred_on(*geometry, request.size);
        }
        auto opened = co_await windows->open(std::move(request),
                                             m.centred ? std::optional(frame::ReferenceWindow::main) : std::nullopt);
        EXPECT_TRUE(opened.has_value());
        if (!opened) continue;
        auto window = co_await shown(shell, opened->handle.lock(), 20s);
        const std::string id = co_await titled(std::string("Tolvane - ") + m.title);
        if (!window || id.empty()) continue;
        const Rect menus{main_client->x, main_client->y, main_client->width, menu_height};
        auto on_screen_and_clear = [&](const Rect& r) {
            const bool on_screen =
                r.x >= 0 && r.y >= 0 && r.x + r.width <= screen->width && r.y + r.height <= screen->height;
            const bool over_menus = r.x < menus.x + menus.width && menus.x < r.x + r.width &&
                                    r.y < menus.y + menus.height && menus.y < r.y + r.height;
            return on_screen && (m.centred || !over_menus);
        };
        const auto placed = co_await settled(id, true, on_screen_and_clear);
        // (value_or, not a conditional: g++ 12 mishandles a conditional's class-type temporaries
        // inside coroutines.)
        EXPECT_TRUE(placed && on_screen_and_clear(*placed))
            << "outer rectangle " << placed.value_or(Rect{}) << " on the " << screen->width << "x" << screen->height
            << " screen, the main window's menus " << menus << ", under " << wm_in_use;
        window.reset();
        if (auto handle = opened->handle.lock()) handle->close();
    }
    stop(shell, main);
}

TEST(WindowPlacement, MainWindowOnTheMonitorAndDialogsOverIt) {
    window_manager::WindowManager wm;
    ASSERT_EQ(wm.failure(), "");
    wm_in_use = wm.described();
    watchdog::start(150);
    state::AppStore store{state::GlobalStore{}, state::Services{}};
    EXPECT_EQ(run(store, "tolvane-placement", {400, 300}, drive), 0);
}

}  // namespace

}  // namespace placement_window_test
