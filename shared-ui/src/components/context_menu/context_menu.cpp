#include "components/context_menu/context_menu.hpp"

#include <algorithm>
#include <memory>

#include <fmt/format.h>

#include "components/overlay_press/overlay_press.hpp"
#include "reactive/component_hooks.hpp"
#include "reactive/hooks.hpp"
#include "reactive/mounted_element.hpp"
#include "runtime/task.hpp"
#include "utility/number_text.hpp"

namespace shared_ui::components {
namespace {

using Offset = std::pair<double, double>;

constexpr double menu_margin = 6;

// Reads the one shape of a placement reply that moves the panel: [number, number, [number x 4]].
class ReplyReader {
public:
    explicit ReplyReader(std::string_view text) : text_(text) {}

    bool open() { return take('['); }
    bool close() { return take(']'); }
    bool comma() { return take(','); }
    std::optional<double> number() {
        skip_blanks();
        std::size_t end = at_;
        while (end < text_.size() && std::string_view("+-.0123456789eE").find(text_[end]) != std::string_view::npos)
            ++end;
        if (end == at_) return std::nullopt;
        // The JSON reader is locale-independent and builds under Emscripten, unlike strtod and
        // floating-point from_chars.
        auto value = reactive::read_json_number(text_.substr(at_, end - at_));
        if (!value || !*value) return std::nullopt;
        at_ = end;
        return **value;
    }
    bool at_end() {
        skip_blanks();
        return at_ == text_.size();
    }

private:
    void skip_blanks() {
        while (at_ < text_.size() && std::string_view(" \t\r\n").find(text_[at_]) != std::string_view::npos) ++at_;
    }
    bool take(char c) {
        skip_blanks();
        if (at_ >= text_.size() || text_[at_] != c) return false;
        ++at_;
        return true;
    }
    std::string_view text_;
    std::size_t at_ = 0;
};

// A reply that comes back after the owner closed the menu or moved it to another point measured a
// panel that is no longer there: it must not shift the next opening.
runtime::Task<void> place(reactive::Signal<MenuPoint> position, reactive::Signal<Offset> offset,
                          std::pair<double, double> point) {
    std::shared_ptr<reactive::Evaluator> page = reactive::eval(std::string(context_menu_placement_script));
    auto reply = co_await page->recv();
    if (!reply) co_return;
    std::optional<MenuMeasurement> measured = read_menu_measurement(*reply);
    if (!measured) co_return;
    if (position.peek() != MenuPoint(point)) co_return;
    offset.write(context_menu_shift(point, *measured));
}

}  // namespace

const std::string_view context_menu_placement_script =
    "const m = document.querySelector('.context-menu-popup');\n"
    "if (!m) return tarsin.send(null);\n"
    "const r = m.getBoundingClientRect();\n"
    "let left = 0, top = 0, right = window.innerWidth, bottom = window.innerHeight;\n"
    "for (let p = m.parentElement; p; p = p.parentElement) {\n"
    "  const s = getComputedStyle(p);\n"
    "  if (s.overflowX !== 'visible' || s.overflowY !== 'visible') {\n"
    "    const b = p.getBoundingClientRect();\n"
    "    if (b.width < r.width || b.height < r.height) continue;\n"
    "    left = Math.max(left, b.left);\n"
    "    top = Math.max(top, b.top);\n"
    "    right = Math.min(right, b.right);\n"
    "    bottom = Math.min(bottom, b.bottom);\n"
    "  }\n"
    "}\n"
    "tarsin.send([r.width, r.height, [left, top, right, bottom]]);";

std::optional<MenuMeasurement> read_menu_measurement(std::string_view json) {
    ReplyReader reader(json);
    std::optional<double> v[6];
    bool ok = reader.open() && (v[0] = reader.number()) && reader.comma() && (v[1] = reader.number()) &&
              reader.comma() && reader.open() && (v[2] = reader.number()) && reader.comma() &&
              (v[3] = reader.number()) && reader.comma() && (v[4] = reader.number()) && reader.comma() &&
              (v[5] = reader.number()) && reader.close() && reader.close() && reader.at_end();
    if (!ok) return std::nullopt;
    return MenuMeasurement{*v[0], *v[1], *v[2], *v[3], *v[4], *v[5]};
}

std::pair<double, double> context_menu_shift(std::pair<double, double> point, const MenuMeasurement& m) {
    auto shift = [](double at, double size, double low, double high) {
        double free = high - low - size;
        double edge = free < 0 ? menu_margin : std::min(free / 2, menu_margin);
        double overflow = std::max(at + size - (high - edge), 0.0);
        double room = std::max(at - (low + edge), 0.0);
        return std::min(overflow, room);
    };
    return {shift(point.first, m.width, m.left, m.right), shift(point.second, m.height, m.top, m.bottom)};
}

reactive::Element context_menu(const ContextMenuProps& props) {
    reactive::Signal<MenuPoint> position = props.position;
    reactive::Signal<Offset> offset = reactive::use_signal(Offset{0, 0});
    // Every opening first shows the panel at the requested point.
    reactive::use_effect([position, offset] {
        if (position.read()) keep_overlay_press_rule();
        else offset.set_if_different(Offset{0, 0});
    });

    MenuPoint point = position.read();
    Offset shift = offset.read();

    auto close = [position](reactive::Event& e) {
        e.stop_propagation();
        position.write(std::nullopt);
    };
    auto close_without_browser_menu = [position](reactive::Event& e) {
        e.prevent_default();
        e.stop_propagation();
        position.write(std::nullopt);
    };
    auto keep_open = [](reactive::Event& e) {
        e.prevent_default();
        e.stop_propagation();
    };
    // The overlay stays in the page while the menu is closed, letting the pointer through: without
    // a compositor, a layer over the whole window that comes and goes has the whole window repainted
    // each time, while one that only starts catching the pointer changes no pixel.
    reactive::ElementBuilder overlay = reactive::el("div")
                                           .cls(point ? "context-menu-overlay press-overlay open" : "context-menu-overlay press-overlay")
                                           .on("click", close)
                                           .on("contextmenu", close_without_browser_menu);
    // The overlay and the panel are siblings; the wrapper makes no box of its own.
    if (!point) return reactive::el("div").attr("style", "display: contents;").child(std::move(overlay));
    auto measure = [position, offset, at = *point](reactive::Event&) {
        reactive::spawn(place(position, offset, at));
    };
    return reactive::el("div")
        .attr("style", "display: contents;")
        .child(std::move(overlay))
        .child(reactive::el("div")
                   .cls("context-menu-popup")
                   .attr("style", fmt::format("left: {}px; top: {}px;", utility::shortest(point->first - shift.first),
                                              utility::shortest(point->second - shift.second)))
                   .on("mounted", measure)
                   .on("click", close)
                   .on("contextmenu", keep_open)
                   .child(props.children));
}

reactive::Element context_menu_item(const ContextMenuItemProps& props) {
    // The click goes on to the panel, which closes the menu after the action.
    return reactive::el("div")
        .cls("context-menu-item")
        .on("click", props.onclick)
        .child(reactive::el("div").cls("label").text(props.label));
}

}  // namespace shared_ui::components
