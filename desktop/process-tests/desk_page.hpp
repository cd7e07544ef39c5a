#pragma once
// Pointing at the running desk's page from a process test: the page answers queries through the
// desk's test seam (TOLVANE_TEST_PAGE_QUERIES, desktop/src/process/page_queries.hpp), an element's
// client rectangle comes from the page, the window's place from X (xwininfo), and the real
// pointer is moved there with xdotool (XTEST), as a user's mouse would be; a window is
// photographed with ffmpeg. Header only; shared by the process tests that click and drag the
// desk's windows.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "child_process.hpp"

namespace process_test_support {

// The desk's windows by their titles, and the main window's buttons that open the Settings window
// and turn to the pad view, as several tests and benchmarks find them.
constexpr const char* settings_title = "Tolvane - Settings";
constexpr const char* edit_cue_title = "Tolvane - Edit Cue";
constexpr const char* settings_button = ".top-bar .button:has(img[src*='/settings'])";
constexpr const char* pad_view_button = ".top-bar > :nth-child(4) > :nth-child(4) img";

// A rectangle in screen pixels.
struct ScreenRect {
    double x = 0, y = 0, width = 0, height = 0;
    double centre_x() const { return x + width / 2; }
    double centre_y() const { return y + height / 2; }
};

// A rectangle in the page's CSS pixels, from the page's top-left corner.
struct PageRect {
    double left = 0, top = 0, width = 0, height = 0;
    double right() const { return left + width; }
    double bottom() const { return top + height; }
    double centre_x() const { return left + width / 2; }
};

// A screenshot of the X window into `png`, also copied into the folder that
// TOLVANE_E2E_SCREENSHOTS names when it is set; whether the file was written.
inline bool screenshot(const std::string& x_window, const std::filesystem::path& png) {
    std::error_code ec;
    std::filesystem::remove(png, ec);
    const char* display = std::getenv("DISPLAY");
    (void)run("ffmpeg -loglevel error -f x11grab -draw_mouse 0 -window_id " + x_window + " -i " + (display ? display : ":0") +
              " -frames:v 1 -y " + png.string());
    if (!std::filesystem::exists(png)) return false;
    if (const char* keep = std::getenv("TOLVANE_E2E_SCREENSHOTS")) {
        std::filesystem::create_directories(keep, ec);
        std::filesystem::copy_file(png, std::filesystem::path(keep) / png.filename(),
                                   std::filesystem::copy_options::overwrite_existing, ec);
    }
    return true;
}

// An X window's frames as grabbed from the screen at 60 a second, each scaled to a small grey
// picture (seconds of frames stay a few megabytes) and stored row by row, a byte a pixel.
struct GrabbedFrames {
    int width = 0, height = 0;
    std::vector<std::string> frames;

    // Whether the part of frame `n` that a rectangle of the window covers, given as shares of the
    // window's width and height, holds one shade only: nothing drawn there, or drawn over.
    bool blank(std::size_t n, double left = 0, double top = 0, double right = 1, double bottom = 1) const {
        const std::string& f = frames[n];
        const int x0 = static_cast<int>(left * width), x1 = std::max(x0 + 1, static_cast<int>(right * width));
        const int y0 = static_cast<int>(top * height), y1 = std::max(y0 + 1, static_cast<int>(bottom * height));
        const char first = f[static_cast<std::size_t>(y0) * width + x0];
        for (int y = y0; y < y1 && y < height; ++y)
            for (int x = x0; x < x1 && x < width; ++x)
                if (f[static_cast<std::size_t>(y) * width + x] != first) return false;
        return true;
    }
};

// The X window's frames from now for `seconds`, through `file` (raw grey pixels).
inline GrabbedFrames grab_frames(const std::string& x_window, double seconds, const std::filesystem::path& file,
                                 int width = 256, int height = 160) {
    std::error_code ec;
    std::filesystem::remove(file, ec);
    const char* display = std::getenv("DISPLAY");
    (void)run("ffmpeg -loglevel error -f x11grab -draw_mouse 0 -framerate 60 -window_id " + x_window + " -i " +
              (display ? display : ":0") + " -t " + std::to_string(seconds) + " -vf scale=" + std::to_string(width) + ":" +
              std::to_string(height) + " -pix_fmt gray -f rawvideo -y " + file.string());
    GrabbedFrames grabbed{width, height, {}};
    std::ifstream in(file, std::ios::binary);
    std::string frame(static_cast<std::size_t>(width) * height, '\0');
    while (in.read(frame.data(), static_cast<std::streamsize>(frame.size()))) grabbed.frames.push_back(frame);
    return grabbed;
}

class DeskPage {
public:
    // `folder` is what the desk was started with as TOLVANE_TEST_PAGE_QUERIES; it must exist.
    explicit DeskPage(std::filesystem::path folder) : folder_(std::move(folder)) {}

    // The value a query script returns (`return ...;`) in the window titled `title` (empty: the
    // desk's first window); none when the desk gave an error or no answer within `limit`.
    std::optional<nlohmann::json> query(const std::string& script, const std::string& title = {},
                                        std::chrono::seconds limit = std::chrono::seconds(15)) {
        const std::string name = "q" + std::to_string(++count_);
        const auto request = folder_ / (name + ".js");
        const auto answer = folder_ / (name + ".json");
        std::ofstream(folder_ / (name + ".tmp")) << title << "\n" << script;
        std::filesystem::rename(folder_ / (name + ".tmp"), request);
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!std::filesystem::exists(answer)) {
            if (std::chrono::steady_clock::now() > until) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::ifstream in(answer);
        const auto reply = nlohmann::json::parse(std::string(std::istreambuf_iterator<char>(in), {}), nullptr, false);
        std::filesystem::remove(answer);
        if (reply.is_discarded() || !reply.contains("value")) {
            last_error_ = reply.is_discarded() ? std::string("unreadable answer") : reply.value("error", std::string());
            return std::nullopt;
        }
        return reply["value"];
    }

    // Where the first element matching the CSS `selector` is on the screen: its client rectangle
    // in the page, scaled by the page's device pixel ratio, from the page's origin on the screen.
    // The page fills the window's client area below the menu bar, so the page's origin is the
    // window's bottom-left corner less the page's height. None when no element matches or the
    // window is not found.
    std::optional<ScreenRect> element_rect(const std::string& selector, const std::string& x_window,
                                           const std::string& title = {}) {
        const auto found = query("const e = document.querySelector(" + nlohmann::json(selector).dump() +
                                     "); if (!e) return null; const r = e.getBoundingClientRect(); "
                                     "return [r.left, r.top, r.width, r.height, window.innerWidth, window.innerHeight, "
                                     "window.devicePixelRatio || 1];",
                                 title);
        if (!found || !found->is_array() || found->size() != 7) return std::nullopt;
        const auto geometry = window_geometry(x_window);
        if (!geometry) return std::nullopt;
        const auto v = [&](std::size_t i) { return (*found)[i].get<double>(); };
        const double scale = v(6);
        const double page_left = geometry->x + geometry->width - v(4) * scale;
        const double page_top = geometry->y + geometry->height - v(5) * scale;
        return ScreenRect{page_left + v(0) * scale, page_top + v(1) * scale, v(2) * scale, v(3) * scale};
    }

    // The X window's client area on the screen, as the X server says (xwininfo). Under a window
    // manager, which puts the window in a frame of its own, xdotool's getwindowgeometry is off by
    // the frame's top (a click there lands a title bar's height too low).
    static std::optional<ScreenRect> window_geometry(const std::string& x_window) {
        const std::string text = run("xwininfo -id " + x_window + " 2>/dev/null");
        const auto value = [&](const char* label) -> std::optional<int> {
            const auto at = text.find(label);
            if (at == std::string::npos) return std::nullopt;
            return std::atoi(text.c_str() + at + std::strlen(label));
        };
        const auto x = value("Absolute upper-left X:"), y = value("Absolute upper-left Y:");
        const auto width = value("Width:"), height = value("Height:");
        if (!x || !y || !width || !height) return std::nullopt;
        return ScreenRect{double(*x), double(*y), double(*width), double(*height)};
    }

    // Moves the real pointer to a screen point and waits until it is there. A pointer that is
    // there already is left alone: --sync waits for a move, which then never comes, until
    // xdotool gives up some 15 s later.
    static void move_pointer(double x, double y) {
        const std::string to = std::to_string(static_cast<int>(x)) + " " + std::to_string(static_cast<int>(y));
        int at_x = -1, at_y = -1;
        const std::string at = run("xdotool getmouselocation --shell");
        if (std::sscanf(at.c_str(), "X=%d Y=%d", &at_x, &at_y) == 2 && at_x == static_cast<int>(x) &&
            at_y == static_cast<int>(y))
            return;
        (void)run("xdotool mousemove --sync " + to);
    }
    // The pointer to the screen's bottom-right corner, away from where menus and popups open.
    static void move_pointer_away() {
        int width = 0, height = 0;
        if (std::sscanf(run("xdotool getdisplaygeometry").c_str(), "%d %d", &width, &height) == 2)
            move_pointer(width - 1, height - 1);
    }
    // The pointer to the middle of the element, none when it is not found.
    std::optional<ScreenRect> point_at(const std::string& selector, const std::string& x_window, const std::string& title = {}) {
        auto rect = element_rect(selector, x_window, title);
        if (rect) move_pointer(rect->centre_x(), rect->centre_y());
        return rect;
    }

    // A press and release of the real pointer's first button in the middle of the element;
    // none when it is not found.
    std::optional<ScreenRect> click(const std::string& selector, const std::string& x_window, const std::string& title = {}) {
        auto rect = point_at(selector, x_window, title);
        if (rect) (void)run("xdotool click 1");
        return rect;
    }

    // The client rectangles of every element matching the CSS `selector`, in document order;
    // empty when none matches or the page did not answer.
    std::vector<PageRect> rects(const std::string& selector, const std::string& title = {}) {
        const auto found = query("return Array.from(document.querySelectorAll(" + nlohmann::json(selector).dump() +
                                     ")).map(e => { const r = e.getBoundingClientRect(); "
                                     "return [r.left, r.top, r.width, r.height]; });",
                                 title);
        std::vector<PageRect> out;
        if (!found || !found->is_array()) return out;
        for (const auto& r : *found)
            out.push_back(PageRect{r[0].get<double>(), r[1].get<double>(), r[2].get<double>(), r[3].get<double>()});
        return out;
    }

    // The text of every element matching the CSS `selector`, in document order.
    std::vector<std::string> texts(const std::string& selector, const std::string& title = {}) {
        const auto found = query("return Array.from(document.querySelectorAll(" + nlohmann::json(selector).dump() +
                                     ")).map(e => e.textContent);",
                                 title);
        std::vector<std::string> out;
        if (found && found->is_array())
            for (const auto& text : *found) out.push_back(text.get<std::string>());
        return out;
    }

    // A CSS length as the page's sheets resolve it (e.g. "calc(var(--spacing) * 2)"), in CSS
    // pixels: the width of a hidden scratch element in the page's body, so theme tokens count as
    // the page has them. None when the page did not answer.
    std::optional<double> css_length(const std::string& length, const std::string& title = {}) {
        const auto found = query("const e = document.createElement('div'); "
                                 "e.style.cssText = 'position:absolute;visibility:hidden;height:0;width:' + " +
                                     nlohmann::json(length).dump() +
                                     "; document.body.append(e); const w = e.getBoundingClientRect().width; "
                                     "e.remove(); return w;",
                                 title);
        if (!found || !found->is_number()) return std::nullopt;
        return found->get<double>();
    }

    const std::string& last_error() const { return last_error_; }

private:
    std::filesystem::path folder_;
    // Request names are unique in the process: a late answer never meets a later question.
    static inline unsigned count_ = 0;
    std::string last_error_;
};

// Drags a slider's thumb (22 px wide) with the real pointer from the right end of its travel to
// the middle, in 8 px steps as a hand would, and holds it there `hold_seconds` before the release.
inline void drag_thumb_to_middle(const ScreenRect& slider, double hold_seconds) {
    constexpr double thumb = 22;
    const int y = static_cast<int>(std::lround(slider.centre_y()));
    const int from_x = static_cast<int>(std::lround(slider.x + slider.width - thumb / 2));
    const int to_x = static_cast<int>(std::lround(slider.x + thumb / 2 + (slider.width - thumb) * 0.5));
    DeskPage::move_pointer(from_x, y);
    std::string drag = "xdotool mousedown 1";
    for (int x = from_x - 8; x > to_x; x -= 8)
        drag += " mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " sleep 0.03";
    drag += " mousemove --sync " + std::to_string(to_x) + " " + std::to_string(y) + " sleep " +
            std::to_string(hold_seconds) + " mouseup 1";
    (void)run(drag);
}

}  // namespace process_test_support
