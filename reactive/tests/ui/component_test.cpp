// Components in the window runtime: props comparison, stable handlers, dirty re-renders,
// effects and memos after renders, keyed component rows, unmounting, contexts and futures.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "reactive/component.hpp"
#include "reactive/component_hooks.hpp"
#include "reactive/test_renderer.hpp"
#include "runtime/time.hpp"

using namespace reactive;
using namespace std::chrono_literals;

namespace {

struct Log {
    std::vector<std::string> lines;
};
Log* g_log = nullptr;  // the test's log; components reach it like any shared context
// Needs a live Fixture, as g_log is null outside one.
void note(std::string line) { g_log->lines.push_back(std::move(line)); }

// ---- equal props skip the child, and the newest handler still runs -----------------------

struct ChildProps {
    std::string label;
    // Not shown by the child; it takes part in the props comparison alone, which lets a NaN make
    // otherwise equal props differ.
    double level = 0;
    EventHandler on_press;
    bool operator==(const ChildProps&) const = default;
};

Element child_button(const ChildProps& p) {
    note("child render " + p.label);
    return el("button").cls("child").on("click", p.on_press).text(p.label);
}

// Both signals are read by the parent's body, so a write to either renders it again. The flag
// picks how the child's handler is made.
struct ParentProps {
    Signal<int> count;
    Signal<double> level;
    bool stable_handler = true;
    bool operator==(const ParentProps&) const = default;
};

Element parent(const ParentProps& p) {
    int count = p.count.read();
    double level = p.level.read();
    note("parent render");
    // The hook sits in a branch, which works because stable_handler keeps its value for the life
    // of a parent, so the hook order stays the same between renders. Each closure copies count, so
    // the number it notes tells which render made it.
    EventHandler handler = p.stable_handler
                               ? use_event_handler([count](Event&) { note("pressed at " + std::to_string(count)); })
                               : EventHandler([count](Event&) { note("pressed at " + std::to_string(count)); });
    return el("div")
        .cls("parent")
        .attr("data-count", std::to_string(count))
        .child(component(child_button, ChildProps{"go", level, handler}));
}

// A test's renderer is a local of the test body and goes before this destructor runs, so notes
// made while it is torn down still have a log.
struct Fixture : ::testing::Test {
    Log log;
    Fixture() { g_log = &log; }
    ~Fixture() override { g_log = nullptr; }
    // Empties the log as it returns it, so each expectation sees just the lines since the last
    // take().
    std::vector<std::string> take() { return std::exchange(log.lines, {}); }
};

}  // namespace

using ComponentTest = Fixture;

TEST_F(ComponentTest, EqualPropsSkipTheChildYetTheNewestHandlerRuns) {
    ParentProps props{Signal<int>(1), Signal<double>(0.5), true};
    TestRenderer r(component(parent, props));
    EXPECT_EQ(take(), (std::vector<std::string>{"parent render", "child render go"}));

    // The parent renders with count 2, but label, level and the hook's handler compare equal, so
    // the child is skipped.
    props.count.write(2);
    auto batch = r.render();
    EXPECT_EQ(take(), (std::vector<std::string>{"parent render"}));
    EXPECT_EQ(r.html(), "<div class=\"parent\" data-count=\"2\"><button class=\"child\">go</button></div>");
    // The child last rendered when count was 1, yet the press reports 2: the handler it holds
    // leads to the newest closure.
    r.click("button.child");
    EXPECT_EQ(take(), (std::vector<std::string>{"pressed at 2"}));

    // A NaN prop is never equal, so the child renders every time.
    props.level.write(std::nan(""));
    r.render();
    // The render before this one went from 0.5 to NaN, a change in any case. This one changes
    // count alone and compares NaN with NaN, which is the case that matters.
    props.count.write(3);
    r.render();
    EXPECT_EQ(take(),
              (std::vector<std::string>{"parent render", "child render go", "parent render", "child render go"}));
}

// Label and level stay equal here, so the handler built anew in each parent render is the one prop
// that can make the child render.
TEST_F(ComponentTest, AFreshHandlerIsADifferentPropAndRendersTheChild) {
    ParentProps props{Signal<int>(1), Signal<double>(0), false};
    TestRenderer r(component(parent, props));
    take();
    props.count.write(2);
    r.render();
    EXPECT_EQ(take(), (std::vector<std::string>{"parent render", "child render go"}));
    r.click("button.child");
    EXPECT_EQ(take(), (std::vector<std::string>{"pressed at 2"}));
}

// ---- a dirty child re-renders alone -----------------------------------------------------

struct CounterProps {
    std::string name;
    bool operator==(const CounterProps&) const = default;
};

// The name doubles as the class, so a test can pick one counter with "span.a" or "span.b". Reading
// the signal in the body ties this instance alone to its clicks.
Element counter(const CounterProps& p) {
    Signal<int> clicks = use_signal(0);
    note("render " + p.name);
    return el("span")
        .cls(p.name)
        .on("click", [clicks](Event&) { clicks.update([](int& n) { ++n; }); })
        .text(std::to_string(clicks.read()));
}

struct PairProps {
    bool operator==(const PairProps&) const = default;
};

Element pair(const PairProps&) {
    note("render pair");
    return el("p").child(component(counter, CounterProps{"a"})).child(component(counter, CounterProps{"b"}));
}

TEST_F(ComponentTest, OnlyTheDirtyComponentRendersAndOnlyItsTextIsSent) {
    TestRenderer r(component(pair, PairProps{}));
    take();
    r.click("span.b");
    auto batch = r.render();
    EXPECT_EQ(take(), (std::vector<std::string>{"render b"}));
    auto edits = decode_edit_batch(batch);
    ASSERT_TRUE(edits.has_value());
    ASSERT_EQ(edits->size(), 1u);
    // Ids count up in tree order: p 1, span a 2, its text 3, span b 4, its text 5. So the single
    // edit sets the text of node 5 to "1".
    EXPECT_EQ(describe(edits->front()), "SetText 5 1");
    EXPECT_EQ(r.html(), "<p><span class=\"a\">0</span><span class=\"b\">1</span></p>");
    EXPECT_EQ(r.html_of("span.b"), "<span class=\"b\">1</span>");
}

// ---- effects and memos ------------------------------------------------------------------

struct EffectProps {
    Signal<int> value;
    Signal<int> unrelated;
    bool operator==(const EffectProps&) const = default;
};

// The body reads value through the memo alone, so a write to it renders the component when the
// parity flips and not otherwise. The effect reads value itself and runs on each change it sees.
Element with_effect(const EffectProps& p) {
    Signal<int> value = p.value;
    int seen_unrelated = p.unrelated.read();
    Memo<bool> is_even = use_memo([value] { return value.read() % 2 == 0; });
    bool even = is_even.read();
    note("render");
    // The unrelated number is copied at render time, so the "body" part of the note shows which
    // render's closure ran.
    use_effect([value, seen_unrelated] {
        note("effect " + std::to_string(value.read()) + " body " + std::to_string(seen_unrelated));
    });
    return el("i").text(even ? "even" : "odd");
}

TEST_F(ComponentTest, EffectsRunAfterRendersAndMemosOnlyPassOnChanges) {
    EffectProps props{Signal<int>(1), Signal<int>(0)};
    TestRenderer r(component(with_effect, props));
    EXPECT_EQ(take(), (std::vector<std::string>{"render", "effect 1 body 0"})) << "after the first render, not inside";

    props.value.write(3);  // odd -> odd: the memo's value stays, so no render; the effect re-runs
    props.value.write(5);
    r.render();
    EXPECT_EQ(take(), (std::vector<std::string>{"effect 5 body 0"})) << "two changes, one run";

    props.unrelated.write(7);  // a render the effect did not read: its body is replaced, not run
    r.render();
    EXPECT_EQ(take(), (std::vector<std::string>{"render"}));
    // From 5 to 6 the memo turns from false to true, so the component renders first. The effect
    // then runs with the closure from that render, which holds 7.
    props.value.write(6);
    r.render();
    EXPECT_EQ(take(), (std::vector<std::string>{"render", "effect 6 body 7"}));
    EXPECT_EQ(r.html(), "<i>even</i>");
}

// ---- a child re-rendered by its parent, then unmounted by an effect in the same pass -------

struct WatchProps {
    Signal<int> value;
    bool operator==(const WatchProps&) const = default;
};

Element watcher(const WatchProps& p) { return el("b").text(std::to_string(p.value.read())); }

struct HostProps {
    Signal<int> value;
    Signal<bool> show;
    bool operator==(const HostProps&) const = default;
};

// Reads the same signal as the watcher below it, so one write makes parent and child dirty
// together.
Element host(const HostProps& p) {
    int value = p.value.read();
    bool show = p.show.read();
    // Inside the lambda, value and show are the signals, not the int and bool of the same names
    // above. The effect depends on value and writes show, which makes the host dirty again after
    // its own render.
    use_effect([value = p.value, show = p.show] {
        if (value.read() == 1) show.write(false);
    });
    return el("div").text(std::to_string(value)).child(show ? component(watcher, WatchProps{p.value}) : placeholder());
}

TEST_F(ComponentTest, ChildUnmountedByAnEffectInTheSamePassIsForgotten) {
    HostProps props{Signal<int>(0), Signal<bool>(true)};
    TestRenderer r(component(host, props));
    EXPECT_EQ(r.html(), "<div>0<b>0</b></div>");
    props.value.write(1);  // both dirty; the host renders the watcher, then its effect hides it
    r.render();
    EXPECT_EQ(r.html(), "<div>1<!--placeholder--></div>");
    // The watcher was dirty when it was unmounted; a leftover entry for it would show up here.
    EXPECT_FALSE(r.runtime().has_dirty());
}

// ---- keyed component rows over a row type ------------------------------------------------

struct Cue {
    int id;
    std::string name;
    bool operator==(const Cue&) const = default;
};

// Declared without a body, so a row type that has no specialisation fails to compile instead of
// getting a default key.
template <class T>
struct RowTraits;
template <>
struct RowTraits<Cue> {
    static std::string key(const Cue& c) { return std::to_string(c.id); }
    static std::string label(const Cue& c) { return c.name; }
};

template <class T>
struct RowProps {
    T record;
    bool operator==(const RowProps&) const = default;
};

// The counter lives in the instance's hook state, so "#2" means the body ran twice for the same
// instance, while a row mounted afresh starts again at "#1". That tells a kept row from a rebuilt
// one.
template <class T>
Element row(const RowProps<T>& p) {
    int& renders = use_hook([] { return 0; });
    ++renders;
    std::string key = RowTraits<T>::key(p.record);
    // The key is copied into the closure because it runs when the instance is dropped, long after
    // this call's locals are gone.
    use_drop([key] { note("dropped " + key); });
    return el("li").text(RowTraits<T>::label(p.record) + " #" + std::to_string(renders));
}

template <class T>
struct ListProps {
    Signal<std::vector<T>> items;
    bool operator==(const ListProps&) const = default;
};

template <class T>
Element list(const ListProps<T>& p) {
    ElementBuilder ul = el("ul");
    for (const T& item : p.items.read()) ul.child(component(row<T>, RowProps<T>{item}, RowTraits<T>::key(item)));
    return ul;
}

TEST_F(ComponentTest, KeyedComponentRowsMoveWithTheirStateAndDropWhenRemoved) {
    ListProps<Cue> props{Signal<std::vector<Cue>>({{1, "intro"}, {2, "storm"}, {3, "bows"}})};
    TestRenderer r(component(list<Cue>, props));
    EXPECT_EQ(r.html(), "<ul><li>intro #1</li><li>storm #1</li><li>bows #1</li></ul>");

    // Rows 3 and 1 only change place, while row 2 keeps its place in the key set but has a new
    // name, so its counter alone goes to 2.
    props.items.write({{3, "bows"}, {1, "intro"}, {2, "storm (new)"}});
    auto batch = r.render();
    EXPECT_EQ(r.html(), "<ul><li>bows #1</li><li>intro #1</li><li>storm (new) #2</li></ul>")
        << "moved rows keep their instance; only the changed record renders";
    // A row that had been dropped and mounted again would have left a "dropped" line.
    EXPECT_TRUE(take().empty());

    props.items.write({{1, "intro"}});
    r.render();
    // The old order is that of the previous list, 3, 1, 2, not of the first one.
    EXPECT_EQ(take(), (std::vector<std::string>{"dropped 3", "dropped 2"})) << "in the old order";
    EXPECT_EQ(r.html(), "<ul><li>intro #1</li></ul>");
}

template <class T>
struct KeepingListProps {
    Signal<std::vector<T>> items;
    // How many rows that left the list are held for their keys to come back; past that number the
    // oldest are dropped for good.
    std::uint32_t keep = 0;
    bool operator==(const KeepingListProps&) const = default;
};

template <class T>
Element keeping_list(const KeepingListProps<T>& p) {
    ElementBuilder ul = el("ul");
    ul.keep_removed(p.keep);
    for (const T& item : p.items.read()) ul.child(component(row<T>, RowProps<T>{item}, RowTraits<T>::key(item)));
    return ul;
}

TEST_F(ComponentTest, KeptRowsComeBackWithTheirStateAndTheOldestAreDroppedWhenTooMany) {
    KeepingListProps<Cue> props{Signal<std::vector<Cue>>({{1, "intro"}, {2, "storm"}, {3, "bows"}}), 2};
    TestRenderer r(component(keeping_list<Cue>, props));

    // Rows 2 and 3 leave, which just fills the keep of two.
    props.items.write({{1, "intro"}});
    r.render();
    EXPECT_TRUE(take().empty()) << "rows that leave are kept, not dropped";
    EXPECT_EQ(r.html(), "<ul><li>intro #1</li></ul>");

    props.items.write({{1, "intro"}, {2, "storm"}, {3, "bows (new)"}});
    auto batch = decode_edit_batch(r.render());
    ASSERT_TRUE(batch.has_value()) << batch.error();
    EXPECT_EQ(r.html(), "<ul><li>intro #1</li><li>storm #1</li><li>bows (new) #2</li></ul>")
        << "the rows come back with their instances; only the changed record renders";
    // Coming back must reuse the old nodes, so the batch may place them and set text but not
    // create elements.
    for (const Edit& e : *batch)
        EXPECT_NE(e.op, EditOp::create_element) << "a kept row came back as a new node: " << describe(e);

    props.items.write({{4, "fly"}});
    r.render();
    EXPECT_EQ(take(), (std::vector<std::string>{"dropped 1"}))
        << "three rows leave a keep of two: the oldest of them goes";
    // Rows 2 and 3 return from the keep and row 4 never left. Row 3 stays at "#2" because its
    // record equals the one it last rendered with.
    props.items.write({{2, "storm"}, {3, "bows (new)"}, {4, "fly"}});
    r.render();
    EXPECT_EQ(r.html(), "<ul><li>storm #1</li><li>bows (new) #2</li><li>fly #1</li></ul>");
    EXPECT_TRUE(take().empty());
}

// ---- render errors, contexts, scope entry, futures --------------------------------------

struct Theme {
    std::string name;
};

struct ShowProps {
    Signal<bool> fail;
    bool operator==(const ShowProps&) const = default;
};

// The signal is read before the throw, so a failing render happens before any hook is reached. A
// missing Theme ends the render too, as the last check of the test below shows.
Element themed(const ShowProps& p) {
    if (p.fail.read()) throw std::runtime_error("no data");
    Theme& theme = use_context<Theme>();
    auto loaded = use_future([]() -> runtime::Task<std::string> {
        co_await runtime::sleep(50ms);
        co_return std::string("loaded");
    });
    std::optional<std::string> value = loaded.value.read();
    return el("div").cls(theme.name).text(value.value_or("pending"));
}

TEST_F(ComponentTest, ContextsFuturesAndRenderErrors) {
    ShowProps props{Signal<bool>(false)};
    TestRenderer r(component(themed, props), [](VirtualDom& dom) { dom.provide_root_context(Theme{"dark"}); });
    EXPECT_EQ(r.html(), "<div class=\"dark\">pending</div>");
    // No render() call follows, so advance() both wakes the sleeping task and brings the page up
    // to date with its result.
    r.advance(50ms);
    EXPECT_EQ(r.html(), "<div class=\"dark\">loaded</div>");

    EXPECT_FALSE(r.runtime().root_shows_placeholder());
    props.fail.write(true);
    r.render();
    EXPECT_EQ(r.html(), "<!--placeholder-->") << "an error shows as nothing";
    EXPECT_TRUE(r.runtime().root_shows_placeholder());

    TestRenderer without(component(themed, ShowProps{Signal<bool>(false)}));
    EXPECT_EQ(without.html(), "<!--placeholder-->") << "a missing context is a render error";
}

TEST_F(ComponentTest, CodeFromOutsideARenderRunsInTheRootScope) {
    ShowProps props{Signal<bool>(false)};
    TestRenderer r(component(themed, props), [](VirtualDom& dom) { dom.provide_root_context(Theme{"dark"}); });
    bool ran = false;
    r.runtime().in_root_scope([&] {
        EXPECT_EQ(Scope::current_mode(), Scope::Mode::Handler);
        // The pointer is a parameter and not a capture: a coroutine copies its parameters into its
        // frame, while captures stay in the lambda object, a temporary that is gone before the
        // sleep ends.
        spawn([](bool* done) -> runtime::Task<void> {
            co_await runtime::sleep(10ms);
            *done = true;
        }(&ran));
    });
    // The task is still in its 10 ms sleep, so leaving the root scope neither waits for it nor
    // cancels it.
    EXPECT_FALSE(ran);
    r.advance(10ms);
    EXPECT_TRUE(ran);
}

// ---- hooks by position ------------------------------------------------------------------

struct ShiftyProps {
    Signal<bool> extra;
    bool operator==(const ShiftyProps&) const = default;
};

Element shifty(const ShiftyProps& p) {
    // Turning extra on puts a string hook in the first position, where the earlier render had the
    // signal, and pushes the signal to the second.
    if (p.extra.read()) (void)use_hook([] { return std::string("extra"); });
    Signal<int> n = use_signal(4);
    return el("b").text(std::to_string(n.read()));
}

TEST_F(ComponentTest, AHookOrderChangeIsARenderErrorNotAWrongValue) {
    ShiftyProps props{Signal<bool>(false)};
    TestRenderer r(component(shifty, props));
    EXPECT_EQ(r.html(), "<b>4</b>");
    props.extra.write(true);
    r.render();
    // The changed order ends as an empty page, just like a thrown error, instead of a number read
    // from the wrong hook's state.
    EXPECT_EQ(r.html(), "<!--placeholder-->");
}
