// The shell's loop on a host double: first window, renders paced by acknowledgements, page
// events, close paths and the exit rule, handler table, secondary windows, menus and recovery.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>
#include <string>
#include <vector>

#include "../edit_socket/page_client.hpp"
#include "core/base64.hpp"
#include "fake_host.hpp"
#include "reactive/signal.hpp"
#include "reactive/component.hpp"
#include "reactive/edits.hpp"
#include "reactive/effect.hpp"
#include "reactive/element.hpp"
#include "reactive/hooks.hpp"
#include "reactive/mounted_element.hpp"
#include "webview_shell/protocol.hpp"

using namespace webview_shell;
using core::base64_encode;
using namespace webview_shell::testing;

namespace {

struct CounterProps {
    bool operator==(const CounterProps&) const = default;
};

// A window root that follows the recovery contract.
reactive::Element counter(const CounterProps&) {
    // Both hooks are called before the early return, so that a render during recovery makes the
    // same hook calls as a normal one and the count keeps its place.
    auto count = reactive::use_signal(0);
    auto page = use_page_generation();
    if (page.recovering) return reactive::placeholder();
    // The button's text carries the count, the window's generation and the document's generation,
    // such as "1 gen 1 document 1" after one click and one recovery. Tests read the component's
    // state from this one text.
    return reactive::el("button")
        .attr("id", "count")
        .on("click", [count](reactive::Event& e) {
            count.write(count.peek() + 1);
            e.prevent_default();
        })
        .text(std::to_string(count.read()) + " gen " + std::to_string(page.generation) + " document " +
              std::to_string(reactive::page_generation()))
        .build();
}

// A shell with one counter window on the fake host, with a real edit socket server behind it. The
// shell is declared last and so destroyed first, while the executor and the host it was given
// still exist.
struct Harness {
    runtime::UiExecutor executor;
    FakeHost host;
    std::shared_ptr<EditSocketServer> server = *EditSocketServer::start();
    std::unique_ptr<Shell> shell;

    explicit Harness(ShellConfig config = new_shell_config()) {
        auto dom = std::make_unique<reactive::VirtualDom>(executor, reactive::component(counter, CounterProps{}));
        shell = std::make_unique<Shell>(host, server, executor, std::move(dom), std::move(config));
        shell->start();
    }
    // Takes whichever window comes first in the host's table, so at least one has to be open.
    FakeWebview& first() { return *host.windows.begin()->second; }
    WindowId first_id() { return host.windows.begin()->first; }
    // Hands the window a page message and then drains the loop, so that what the message caused
    // can be checked as soon as this returns.
    void message(WindowId id, std::string text) {
        host.windows.at(id)->page.on_message(std::move(text));
        host.drain(*shell);
    }
    // Sends a click the way the page does, as base64 JSON in a request header, and returns the
    // handler's answer. It does not drain the loop: a test that wants the resulting render has to
    // do that itself.
    HttpResponse click(WindowId id, std::uint32_t element) {
        auto body = R"({"name":"click","element":)" + std::to_string(element) + R"(,"bubbles":true,"data":{}})";
        return host.windows.at(id)->request("tarsin://index.html//__events", {{"tarsin-data", base64_encode(body)}});
    }
    std::uint32_t button_id(WindowId id) { return shell->dom(id)->root()->page_id(); }
};

TEST(Shell, FirstWindowIsBuiltHiddenAndShownAfterItsPageInitialises) {
    Harness h;
    ASSERT_EQ(h.shell->window_count(), 1u);
    EXPECT_FALSE(h.first().visible);
    EXPECT_TRUE(h.first().headless);
    auto index = h.first().request("tarsin://index.html/");
    EXPECT_EQ(index.status, 200);
    // The index page carries the address of the edit socket, which is how the page learns where to
    // connect.
    EXPECT_NE(index.body.find(h.shell->edits(h.first_id())->edit_socket_url()), std::string::npos);
    h.message(h.first_id(), R"({"method":"initialize","params":{}})");
    EXPECT_TRUE(h.first().visible);
    auto state = h.server->entry_state(h.shell->edits(h.first_id())->webview_id());
    // No page has connected in this test, so the first batch can only sit in the server's queue.
    EXPECT_EQ(state.pending, 1u) << "the first render waits for the page's connection";
}

TEST(Shell, AClickRunsTheHandlerAndTheNextRenderWaitsForTheAck) {
    Harness h;
    const WindowId id = h.first_id();
    h.message(id, R"({"method":"initialize","params":{}})");
    auto reply = h.click(id, h.button_id(id));
    // The true comes from the prevent_default call in the counter's click handler, so the answer
    // shows that the handler ran before the request was completed.
    EXPECT_EQ(reply.body, R"({"preventDefault":true})");
    h.host.drain(*h.shell);
    // One batch outstanding: the re-render is not queued before the page acknowledged.
    EXPECT_EQ(h.server->entry_state(h.shell->edits(id)->webview_id()).pending, 1u);
    // An element number that nothing in the tree has is answered like an event nobody handled, not
    // as an error.
    EXPECT_EQ(h.click(id, 9999).body, R"({"preventDefault":false})");
}

// Loop turns until `done` holds; false after 10 s (the acknowledgement is handled on the edit
// socket's thread, which posts the window's next turn).
bool drain_until(Harness& h, const std::function<bool()>& done) {
    // The steady clock keeps the limit unaffected by changes to the system time.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        // Waiting alone would not be enough: the turn posted from the socket's thread takes effect
        // when this thread drains the loop. The short sleep gives that other thread time to run.
        h.host.drain(*h.shell);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Initialises the window's page, connects it to the edit socket and acknowledges its first batch;
// whether the window then took input.
bool attach_page(Harness& h, WindowId id, Page& page) {
    h.message(id, R"({"method":"initialize","params":{}})");
    page.connect(h.server->port(), target_of(h.shell->edits(id)->edit_socket_url()));
    // The text message comes ahead of the first batch on this connection, so it has to be read
    // before read_batch.
    page.read_text();
    (void)page.read_batch();
    page.ack();
    // Compares the whole history of holds, so this suits a window that has been held once and
    // never recovered. It also looks at the harness's first window, whichever id was passed.
    return drain_until(h, [&] { return h.first().holds == std::vector<bool>{true, false}; });
}

TEST(Shell, InputIsHeldUntilThePageHasAppliedItsFirstBatchAgainAfterACrash) {
    Harness h;
    const WindowId id = h.first_id();
    // The double keeps a log of hold calls, not a current state, so the comparisons below also
    // catch a repeated or superfluous call.
    const std::vector<bool> held{true};
    EXPECT_EQ(h.first().holds, held) << "held from the window's creation";
    h.message(id, R"({"method":"initialize","params":{}})");
    EXPECT_EQ(h.first().holds, held) << "the first batch is queued, not applied";

    Page page;
    page.connect(h.server->port(), target_of(h.shell->edits(id)->edit_socket_url()));
    page.read_text();
    (void)page.read_batch();
    // Draining between the read and the ack gives a release tied to mere sending the chance to
    // show up here.
    h.host.drain(*h.shell);
    EXPECT_EQ(h.first().holds, held) << "sent, not yet acknowledged";
    page.ack();
    const std::vector<bool> released{true, false};
    EXPECT_TRUE(drain_until(h, [&] { return h.first().holds == released; })) << "never released after the ack";

    // A later batch changes nothing; a crashed page holds again until its re-attachment lands.
    h.click(id, h.button_id(id));
    h.host.drain(*h.shell);
    // The click's batch was never acknowledged, so the page goes down with one still in flight.
    // That must not release the input early or keep the recovered page held.
    h.shell->handle({ShellLoopEvent::WebContentTerminated{id}});
    h.host.drain(*h.shell);
    const std::vector<bool> again{true, false, true};
    EXPECT_EQ(h.first().holds, again);
    h.message(id, R"({"method":"initialize","params":{}})");
    // Recovery gives the window a new webview id, so the reloaded page connects afresh with the
    // address asked for again, not with the one used above.
    Page reloaded;
    reloaded.connect(h.server->port(), target_of(h.shell->edits(id)->edit_socket_url()));
    reloaded.read_text();
    (void)reloaded.read_batch();
    h.host.drain(*h.shell);
    EXPECT_EQ(h.first().holds, again) << "the re-attachment is not yet applied";
    reloaded.ack();
    const std::vector<bool> back{true, false, true, false};
    EXPECT_TRUE(drain_until(h, [&] { return h.first().holds == back; })) << "never released after the recovery";
}

// The ops of a batch as text, one per line.
std::string ops_of(const std::vector<std::uint8_t>& batch) {
    // A batch that cannot be decoded becomes text too, so that a failed comparison prints the
    // reason.
    auto edits = reactive::decode_edit_batch(batch);
    if (!edits) return "undecodable: " + edits.error();
    std::string out;
    for (const auto& e : *edits) out += reactive::describe(e) + "\n";
    return out;
}

TEST(Shell, EditsMadeWhileThePageIsBehindGoAsOneBatchOfTheNewestValues) {
    Harness h;
    const WindowId id = h.first_id();
    Page page;
    ASSERT_TRUE(attach_page(h, id, page)) << "input never released after the first batch";

    h.click(id, h.button_id(id));
    h.host.drain(*h.shell);
    const std::string first = ops_of(page.read_batch());
    // The page has not acknowledged that one: four more changes of the same text wait.
    for (int i = 0; i < 4; ++i) h.click(id, h.button_id(id));
    h.host.drain(*h.shell);
    // Silence can only be observed for a while: 50 ms without a message counts as nothing sent.
    EXPECT_TRUE(page.quiet_for(50)) << "a second batch while one is in flight";
    page.ack();
    std::vector<std::uint8_t> next;
    std::atomic<bool> got{false};
    // The read blocks until a batch arrives, while the batch needs this thread to keep turning the
    // loop, so the reading is done on a thread of its own.
    std::thread reader([&] {
        beast::flat_buffer b;
        beast::error_code ec;
        page.ws.read(b, ec);
        const auto text = beast::buffers_to_string(b.data());
        next.assign(text.begin(), text.end());
        // Set after the bytes are in place, so whoever sees it true also sees the complete batch.
        got = true;
    });
    const bool arrived = drain_until(h, [&] { return got.load(); });
    if (!arrived) page.ws.next_layer().close();  // ends the reader's wait
    // Joined before the assertion below, which returns from the test on failure; destroying a
    // thread that is still joinable would end the whole program.
    reader.join();
    ASSERT_TRUE(arrived) << "no batch after the acknowledgement";
    std::string expected = first;
    const auto at = expected.find("1 gen 0");
    ASSERT_NE(at, std::string::npos) << first;
    // One click made the text "1 gen 0" and four more bring the count to 5. Both are single
    // digits, so replacing one character of the first batch's description gives the expected one.
    expected.replace(at, 1, "5");
    EXPECT_EQ(ops_of(next), expected) << "the one text op, with the newest text";
}

// A loop turn that finds nothing to change sends the page nothing: an empty batch would hold the
// next render, often the one an input asked for, until the page had answered it.
TEST(Shell, ARenderThatChangesNothingSendsNoBatch) {
    Harness h;
    const WindowId id = h.first_id();
    Page page;
    ASSERT_TRUE(attach_page(h, id, page)) << "input never released after the first batch";

    // Asks for a turn without any change to the state, so the render has no difference to report.
    h.shell->handle({ShellLoopEvent::Poll{id}});
    h.host.drain(*h.shell);
    EXPECT_TRUE(page.quiet_for(50)) << "a batch for a render that changed nothing";
    // The click that follows proves that the connection still delivers, so the silence before it
    // was not a dead link.
    h.click(id, h.button_id(id));
    h.host.drain(*h.shell);
    EXPECT_NE(ops_of(page.read_batch()).find("1 gen 0"), std::string::npos) << "the click's change is the next batch";
}

TEST(Shell, ClosePathsAndTheExitRule) {
    // The first three flags are the inputs and the last three fields the expected outcome. The
    // handler's answer decides first: a refusal leaves the window as it was, even with closing
    // enabled. If it agrees, close_on_request chooses between closing and hiding.
    struct Case {
        const char* label;
        bool handler_answer;
        bool close_on_request;
        bool exit_on_last;
        bool stays;
        bool visible_after;
        // Empty means that the host was never told to quit, which is different from quitting with
        // code 0.
        std::optional<int> quit;
    };
    const Case cases[] = {
        {"handler refuses", false, true, true, true, true, std::nullopt},
        {"hide instead of close", true, false, true, true, false, std::nullopt},
        {"close the last window", true, true, true, false, false, 0},
        {"close, keep running", true, true, false, false, false, std::nullopt},
    };
    for (const auto& c : cases) {
        ShellConfig config;
        config.exit_on_last_window_close = c.exit_on_last;
        config.close_on_request = c.close_on_request;
        Harness h(std::move(config));
        const WindowId id = h.first_id();
        // No page initialises here, so the window would still be hidden. Showing it by hand makes
        // a window hidden by the close request distinguishable from one that was never shown.
        h.first().visible = true;
        h.shell->context(id)->set_close_request_handler([&] { return c.handler_answer; });
        h.shell->context(id)->request_window_close(id);
        h.host.drain(*h.shell);
        EXPECT_EQ(h.shell->window_count(), c.stays ? 1u : 0u) << c.label;
        // A closed window has no entry left to look up.
        if (c.stays) {
            EXPECT_EQ(h.host.windows.at(id)->visible, c.visible_after) << c.label;
        }
        EXPECT_EQ(h.host.quit_code, c.quit) << c.label;
    }
    Harness h;
    // Closing an id that no window has must neither close another window nor set off the exit
    // rule.
    h.shell->handle({ShellLoopEvent::CloseWindow{12345}});
    EXPECT_EQ(h.shell->window_count(), 1u);
    EXPECT_FALSE(h.host.quit_code);
}

TEST(Shell, HandlerTableReusesSlotsAndFiltersWindowEvents) {
    Harness h;
    auto context = h.shell->context(h.first_id());
    std::vector<std::string> seen;
    auto a = context->add_window_event_handler([&](const ShellLoopEvent&) { seen.push_back("a"); });
    auto b = context->add_window_event_handler([&](const ShellLoopEvent&) { seen.push_back("b"); });
    context->remove_window_event_handler(a);
    // Removing the same handler twice, or an id never given out, has to do nothing. If the second
    // removal freed the slot again, later handlers could end up sharing it.
    context->remove_window_event_handler(a);
    context->remove_window_event_handler(77);
    // The new handler gets the freed id and with it the earlier place, which is why c runs before
    // b below although it was added later.
    EXPECT_EQ(context->add_window_event_handler([&](const ShellLoopEvent&) { seen.push_back("c"); }), a);
    h.shell->handle({ShellLoopEvent::NativeMenuEvent{"app.save"}});
    // Window 999 is not this one, so its event reaches neither handler. The menu event belongs to
    // no window and the last resize to this one; each of those reaches both, which makes the four
    // entries.
    h.shell->handle({ShellLoopEvent::Resized{999, 1, 1}});
    h.shell->handle({ShellLoopEvent::Resized{h.first_id(), 1, 1}});
    EXPECT_EQ(seen, (std::vector<std::string>{"c", "b", "c", "b"}));
    (void)b;
}

TEST(Shell, SecondaryWindowsAreBuiltInRequestOrderByOneLoopTurn) {
    Harness h;
    auto context = h.shell->context(h.first_id());
    ShellConfig second;
    second.window_attributes.title = "second";
    auto rx1 = context->open_secondary_window(
        std::make_unique<reactive::VirtualDom>(h.executor, reactive::component(counter, CounterProps{})), second);
    {
        // The receiver goes out of scope before the loop has built anything. The window is built
        // nevertheless, hence the count of three below.
        auto dropped = context->open_secondary_window(
            std::make_unique<reactive::VirtualDom>(h.executor, reactive::component(counter, CounterProps{})), second);
    }
    // One drain serves both requests. The first one asked for gets the webview id right after the
    // original window's, which is what shows the order.
    h.host.drain(*h.shell);
    EXPECT_EQ(h.shell->window_count(), 3u);
    auto got = rx1.try_recv();
    ASSERT_TRUE(got && *got);
    EXPECT_EQ((*got)->webview().title(), "second");
    EXPECT_NE((*got)->window_id(), h.first_id());
    EXPECT_FALSE((*got)->webview().title().empty());
    // Consecutive webview ids.
    EXPECT_EQ(h.shell->edits((*got)->window_id())->webview_id(), h.shell->edits(h.first_id())->webview_id() + 1);
}

// A store written by a task (a remote command, the end of a timer) wakes its effects with no
// component to re-render: the shell still gives every window a turn, whose render runs them.
TEST(Shell, AnEffectWokenOutsideARenderGetsEveryWindowATurn) {
    std::vector<WindowId> polled;
    // Collects the windows that have a turn waiting and empties the queue without handling it, so
    // no render takes place as a side effect of looking.
    auto polls = [&](FakeHost& host) {
        polled.clear();
        for (const auto& e : host.queue)
            if (const auto* poll = std::get_if<ShellLoopEvent::Poll>(&e.value)) polled.push_back(poll->window);
        host.queue.clear();
    };
    // The signal and the effect are declared outside the harness's scope so that they outlive the
    // shell, and the write at the end meets an effect whose shell has gone.
    reactive::Signal<int> saved(0);
    int runs = 0;
    std::optional<reactive::Effect> follower;
    {
        Harness h;
        h.message(h.first_id(), R"({"method":"initialize","params":{}})");
        auto second = h.shell->context(h.first_id())->open_secondary_window(
            std::make_unique<reactive::VirtualDom>(h.executor, reactive::component(counter, CounterProps{})), ShellConfig{});
        h.host.drain(*h.shell);
        ASSERT_EQ(h.shell->window_count(), 2u);
        follower.emplace([&] {
            (void)saved.read();
            ++runs;
        });
        // After this flush the effect has run once and follows the signal. Clearing the queue next
        // leaves just the turns caused by the write to be counted.
        reactive::flush_effects();
        h.host.queue.clear();

        // The signal goes in as a parameter, not a capture: parameters are kept in the coroutine's
        // own frame, whereas this temporary lambda is gone before the task runs.
        auto writer = h.executor.spawn([](reactive::Signal<int> s) -> runtime::Task<void> {
            s.write(1);
            co_return;
        }(saved));
        h.executor.run_ready();
        polls(h.host);
        std::vector<WindowId> all;
        for (const auto& [id, w] : h.host.windows) all.push_back(id);
        // Each open window has exactly one turn waiting, in the order of the host's table; a
        // duplicate or a missing window would fail this.
        EXPECT_EQ(polled, all);
        reactive::flush_effects();
        EXPECT_EQ(runs, 2);
    }
    // The shell has gone: a later wake asks nobody.
    saved.write(2);
    reactive::flush_effects();
    EXPECT_EQ(runs, 3);
}

TEST(Shell, MenusFloatAndDevtools) {
    Harness h;
    auto& w = h.first();
    h.shell->handle({ShellLoopEvent::NativeMenuEvent{std::string(float_top_menu_id)}});
    EXPECT_TRUE(w.keep_above);
    h.shell->handle({ShellLoopEvent::NativeMenuEvent{std::string(float_top_menu_id)}});
    EXPECT_FALSE(w.keep_above);
    // Three uses of the toggle open, close and open again, so the count of openings ends at 2.
    for (int i = 0; i < 3; ++i) h.shell->handle({ShellLoopEvent::NativeMenuEvent{std::string(toggle_devtools_menu_id)}});
    EXPECT_EQ(w.devtools_opened, 2);
}

TEST(Shell, PageMessagesThatDoNothing) {
    Harness h;
    const WindowId id = h.first_id();
    h.message(id, R"({"method":"browser_open","params":{"href":5}})");
    // Neither a number nor a file address gets to the host. The https address further down shows
    // that the same message does work with an acceptable link.
    h.message(id, R"({"method":"browser_open","params":{"href":"file:///etc/passwd"}})");
    h.message(id, R"({"method":"JS_ERROR","params":{}})");
    EXPECT_TRUE(h.host.opened.empty());
    h.message(id, R"({"method":"browser_open","params":{"href":"https://example.org/"}})");
    EXPECT_EQ(h.host.opened, std::vector<std::string>{"https://example.org/"});
    // The link went to the host to open; the window itself was not navigated away.
    EXPECT_TRUE(h.first().loads.empty());
}

TEST(Shell, RecoveryReattachesTheSameStateWithTheNextGeneration) {
    Harness h;
    const WindowId id = h.first_id();
    h.message(id, R"({"method":"initialize","params":{}})");
    h.click(id, h.button_id(id));
    auto context = h.shell->context(id);
    const auto old_webview = h.shell->edits(id)->webview_id();

    // A query waiting on the dead page is abandoned at re-attachment.
    auto query = context->eval("return 1");
    // The waiter exists before the crash, so this covers a task already waiting on a page that
    // will never answer it.
    auto join = h.executor.spawn(query->join());

    h.shell->handle({ShellLoopEvent::WebContentTerminated{id}});
    EXPECT_TRUE(context->in_recovery());
    // The counter sees the recovering flag and renders its placeholder, so the tree is reduced
    // before the new page attaches.
    EXPECT_TRUE(h.shell->dom(id)->root_shows_placeholder());
    EXPECT_EQ(h.first().loads, std::vector<std::string>{std::string(start_url)}) << "the reload passes the policy";
    // The window moves to a new webview id and the server forgets the old one, so nothing queued
    // for the dead page can reach its successor.
    EXPECT_NE(h.shell->edits(id)->webview_id(), old_webview);
    EXPECT_FALSE(h.server->entry_state(old_webview).present);
    h.host.drain(*h.shell);

    h.message(id, R"({"method":"initialize","params":{}})");
    // Initialising ends the recovery and abandons the old query, but its waiter is a task and
    // needs this pass to finish.
    h.executor.run_ready();
    EXPECT_FALSE(context->in_recovery());
    EXPECT_EQ(context->page_generation, 1u);
    EXPECT_TRUE(join.is_finished());
    EXPECT_EQ(h.server->entry_state(h.shell->edits(id)->webview_id()).pending, 1u);
    // The re-attached tree shows the state from before the crash.
    const auto* button = h.shell->dom(id)->root();
    while (button->kind == reactive::MountedNode::Kind::component) button = button->children.front().get();
    // The root can be a component node, so the loop walks down to the button, whose first child is
    // the text. The leading 1 is the click made before the crash: the signal kept its value while
    // the page was replaced.
    EXPECT_EQ(button->children.front()->text, "1 gen 1 document 1") << "the window's document answers the generation";
}

TEST(Shell, EventsForAWindowThatHasGoneAreAnsweredFalse) {
    ShellConfig config;
    config.exit_on_last_window_close = false;
    Harness h(std::move(config));
    const WindowId id = h.first_id();
    // A copy, because closing the window takes the host's webview and its own callbacks away.
    PageCallbacks page = h.first().page;  // what the webview still holds while it goes away
    h.shell->handle({ShellLoopEvent::CloseWindow{id}});
    // Ownership of the responder passes on with the request and it may be gone afterwards, so the
    // place it writes its answer to is taken first.
    FakeResponder* r = new FakeResponder;
    auto out = r->out;
    page.on_scheme_request(HttpRequest{"POST", "tarsin://index.html//__events",
                                       {{"tarsin-data", base64_encode(R"({"name":"click","element":1,"bubbles":true,"data":{}})")}}, {}},
                           std::unique_ptr<Responder>(r));
    // No loop turn comes in between: the answer has to be given within the call itself, as there
    // is no window left to give it later.
    ASSERT_TRUE(out->has_value());
    EXPECT_EQ((*out)->body, R"({"preventDefault":false})");
}

struct TeardownProps {
    bool operator==(const TeardownProps&) const = default;
};

// A root whose teardown evaluates a script, as components that put listeners into the page do.
reactive::Element evaluates_as_it_goes(const TeardownProps&) {
    reactive::DocumentHandle& document = reactive::use_context<reactive::DocumentHandle>();
    // The handle is captured by value, so the callback has its own copy to use when the component
    // is being taken down.
    reactive::use_drop([document] { (void)document->eval("window.tornDown = true"); });
    return reactive::el("p").text("going").build();
}

// However a window goes, its native window is closed before its components' teardown runs, so
// that what the teardown evaluates reaches a host that knows the window has gone; a query that
// the closed window cannot take fails at once instead of waiting for ever.
TEST(Shell, AWindowIsClosedBeforeItsTeardownEvaluatesAnything) {
    // Three routes to the same end: a close event, a window already destroyed natively, and the
    // shell's own destruction. The last one has no use for the window id.
    const std::vector<std::pair<std::string, std::function<void(Harness&, WindowId)>>> ways = {
        {"closed by the shell", [](Harness& h, WindowId id) { h.shell->handle({ShellLoopEvent::CloseWindow{id}}); }},
        {"destroyed from outside", [](Harness& h, WindowId id) { h.shell->handle({ShellLoopEvent::Destroyed{id}}); }},
        {"the shell ends", [](Harness& h, WindowId) { h.shell.reset(); }},
    };
    for (const auto& [label, remove] : ways) {
        Harness h;
        auto rx = h.shell->context(h.first_id())
                      ->open_secondary_window(std::make_unique<reactive::VirtualDom>(
                                                  h.executor, reactive::component(evaluates_as_it_goes, TeardownProps{})),
                                              ShellConfig{});
        h.host.drain(*h.shell);
        auto opened = rx.try_recv();
        ASSERT_TRUE(opened && *opened) << label;
        const WindowId id = (*opened)->window_id();
        h.message(id, R"({"method":"initialize","params":{}})");
        // Taken out before the removal, since the window's entry in the host may be gone by the
        // time it is checked.
        const auto after_close = h.host.windows.at(id)->after_close;
        // Keeping this handle lets the test go on using the window's context after the window, or
        // even the shell, has gone.
        DesktopHandle held = *opened;  // a task may still hold the window

        remove(h, id);
        h.executor.run_ready();
        EXPECT_TRUE(after_close->closed) << label;
        // This is the check of the order: the record has the scripts that arrive after closing, so
        // a teardown that ran first would leave it empty.
        ASSERT_EQ(after_close->calls.size(), 1u) << label;
        EXPECT_NE(after_close->calls[0].find("window.tornDown = true"), std::string::npos) << label;

        // Nothing will ever answer this query. It must not stay open, and the join below has to
        // finish with an error in a single pass of the executor.
        auto query = held->eval("return 1");
        EXPECT_EQ(held->query()->open_queries(), 0u) << label;
        bool failed = false;
        // The evaluator is passed by value and so lives in the coroutine's frame; the flag is a
        // reference to a local that outlasts the task's run.
        auto join = h.executor.spawn([](std::shared_ptr<reactive::Evaluator> q, bool& out) -> runtime::Task<void> {
            out = !(co_await q->join()).has_value();
        }(query, failed));
        h.executor.run_ready();
        EXPECT_TRUE(join.is_finished() && failed) << label;
    }
}

TEST(Shell, DesktopDropPathsReachTheDropAndNoLaterDrag) {
    Harness h;
    const WindowId id = h.first_id();
    h.message(id, R"({"method":"initialize","params":{}})");
    auto& page = h.first().page;
    auto context = h.shell->context(id);
    page.on_drag_enter({"/music/a/song.wav"});
    page.on_drag_leave();
    EXPECT_TRUE(context->drop_paths().paths().empty()) << "a drag that left reports nothing later";
    // The native drop supplies the full paths ahead of the page's own drop event, which names the
    // file merely as song.wav. The paths have to be kept between the two.
    page.on_drop({"/music/a/song.wav", "/music/b/song.wav"});
    const std::string drop = R"({"name":"drop","element":1,"bubbles":true,"data":{"data_transfer":{"items":[],"files":[{"name":"song.wav","path":"song.wav","size":1,"last_modified":0,"content_type":""}],"effect_allowed":"","drop_effect":""},"files":[],"mouse":{}}})";
    h.first().request("tarsin://index.html//__events", {{"tarsin-data", base64_encode(drop)}});
    // Delivering the event uses the paths up, so a later drag cannot be given files from this one.
    EXPECT_TRUE(context->drop_paths().paths().empty()) << "the drop was delivered";
}

TEST(Shell, FileDialogAnswersWithTheChosenFilesMerged) {
    Harness h;
    const std::string file = std::string(TOLVANE_TEST_DATA) + "/chosen.wav";
    // The second choice does not exist on disk and has to be missing from the answer, without
    // spoiling the request or the file that does exist.
    h.host.dialog_answer = {file, "/no/such/file.wav"};
    const std::string request =
        R"({"accept":".wav","multiple":true,"directory":false,"event":"change&input","target":3,"bubbles":true,"target_name":"f","values":[{"key":"x","text":"1"}]})";
    auto reply = h.first().request("tarsin://index.html//__file_dialog", {{"x-tarsin-data", base64_encode(request)}});
    EXPECT_EQ(reply.status, 200);
    // The form has no entry for f yet, so the chosen file appears under the target's name as a new
    // one, with its path and without text.
    EXPECT_NE(reply.body.find(R"("key":"f","text":null,"file":{"path":")" + file), std::string::npos) << reply.body;
    // The content type is filled in, while contents stays null: the answer describes the file and
    // does not carry its bytes.
    EXPECT_NE(reply.body.find(R"("content_type":"audio/wav","contents":null)"), std::string::npos);
    EXPECT_EQ(reply.body.find("/no/such/file.wav"), std::string::npos);
}

}  // namespace
