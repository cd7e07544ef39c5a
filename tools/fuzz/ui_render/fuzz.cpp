// Random sessions over a small window: state writes, renders part way and clicks, with children
// shown on conditions, keyed component rows, effects that write state in the middle of a render
// pass and repeated attribute names. Whenever the window has settled, the page must read exactly
// as a fresh render of the same state; a runtime that reads what it freed trips the sanitizer.
//
// Input bytes: an operation byte, then its argument byte where it takes one.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "reactive/component.hpp"
#include "reactive/effect.hpp"
#include "reactive/hooks.hpp"
#include "reactive/test_renderer.hpp"

using namespace reactive;

namespace {

struct State {
    Signal<int> a{0};
    Signal<int> b{0};
    Signal<bool> show{true};
    Signal<std::vector<int>> rows{std::vector<int>{0, 1, 2, 3}};
    bool operator==(const State&) const = default;
};

struct LeafProps {
    State s;
    int tag = 0;
    bool operator==(const LeafProps&) const = default;
};

Element leaf(const LeafProps& p) {
    const int a = p.s.a.read();
    const int b = p.s.b.read();
    return el("b")
        .cls("leaf")
        .cls(a % 2 != 0 ? "odd" : "even")
        .attr("data-tag", std::to_string(p.tag))
        .text(std::to_string(a * 10 + b));
}

struct RowProps {
    State s;
    int id = 0;
    bool operator==(const RowProps&) const = default;
};

Element row(const RowProps& p) {
    const int b = p.s.b.read();
    // A row that sees its own number takes itself out of the list: the list shrinks during the
    // pass that renders the rows.
    use_effect([s = p.s, id = p.id] {
        if (s.b.read() != id) return;
        std::vector<int> rows = s.rows.peek();
        std::erase(rows, id);
        s.rows.set_if_different(std::move(rows));
    });
    Signal<int> b_signal = p.s.b;
    return el("li")
        .attr("title", std::to_string(b))
        .attr("title", "row")
        .cls(b % 2 == p.id % 2 ? "even" : "")
        .cls("row")
        .on("click", [b_signal](Event&) { b_signal.update([](int& v) { v = (v + 1) % 8; }); })
        .text(std::to_string(p.id))
        .child(b % 3 == p.id % 3 ? component(leaf, LeafProps{p.s, p.id}) : placeholder());
}

Element app(const State& s) {
    const int a = s.a.read();
    const bool show = s.show.read();
    const std::vector<int> rows = s.rows.read();
    // Hides the leaf below when `a` comes to 1 mod 4, in the pass that re-rendered it for `a`.
    use_effect([s] {
        const int v = s.a.read();
        if (v % 4 == 1) s.show.set_if_different(false);
        if (v % 4 == 3) s.show.set_if_different(true);
    });
    ElementBuilder list = el("ul");
    for (int id : rows) list.child(component(row, RowProps{s, id}, std::to_string(id)));
    ElementBuilder root = el("div");
    root.attr("style", "color: red").style("left", std::to_string(a) + "px").cls(show ? "shown" : "hidden").cls("app");
    if (a % 3 == 0) root.style("top", "1px");
    root.child(show ? component(leaf, LeafProps{s, -1}) : placeholder()).child(std::move(list));
    return root.build();
}

struct Input {
    const std::uint8_t* data;
    std::size_t size;
    bool empty() const { return size == 0; }
    std::uint8_t next() {
        if (size == 0) return 0;
        --size;
        return *data++;
    }
};

// Renders until no component is dirty and no effect is queued; false if that never happens.
bool settle(TestRenderer& r) {
    for (int i = 0; i < 16; ++i) {
        if (!r.runtime().has_dirty() && !effects_pending()) return true;
        r.render();
    }
    return false;
}

void check(TestRenderer& r, const State& s) {
    if (!settle(r)) return;
    TestRenderer fresh(component(app, s));
    if (!settle(fresh) || r.runtime().has_dirty()) return;
    if (fresh.html() == r.html()) return;
    std::fprintf(stderr, "after the diffs:\n%s\nfresh render:\n%s\n", r.html().c_str(), fresh.html().c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in{data, size};
    State s;
    TestRenderer r(component(app, s));
    while (!in.empty()) {
        switch (in.next() % 8) {
            case 0:
                s.a.write(in.next() % 8);
                break;
            case 1:
                s.b.write(in.next() % 8);
                break;
            case 2:
                s.show.write(!s.show.peek());
                break;
            case 3: {
                // Which of 0..7 are rows, turned by a second byte.
                const std::uint8_t mask = in.next();
                const std::uint8_t turn = in.next();
                std::vector<int> rows;
                for (int i = 0; i < 8; ++i) {
                    const int id = (i + turn) % 8;
                    if ((mask >> id) & 1) rows.push_back(id);
                }
                s.rows.write(std::move(rows));
                break;
            }
            case 4:
                r.render();
                break;
            case 5:
                check(r, s);
                break;
            case 6: {
                auto rows = r.dom().query_all("li");
                const std::uint8_t pick = in.next();
                if (!rows.empty()) r.dispatch(rows[pick % rows.size()]->id, "click");
                break;
            }
            case 7:
                // Two writes before one render.
                s.a.update([](int& v) { v = (v + 1) % 8; });
                s.b.update([](int& v) { v = (v + 7) % 8; });
                break;
        }
    }
    check(r, s);
    return 0;
}
