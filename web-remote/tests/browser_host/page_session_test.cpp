// The in-process bridge between the UI and the page's interpreter, against a page double that
// applies batches to an in-memory DOM and, like the interpreter, reports "mounted" for new elements
// while it applies a batch.
#include "web_remote_browser/page_session.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "reactive/component.hpp"
#include "reactive/element.hpp"
#include "reactive/event_data.hpp"
#include "reactive/hooks.hpp"
#include "reactive/test_dom.hpp"

namespace web_remote {
namespace {

// Shared by the test and the component through the root context, so the test can read what a
// handler inside the UI was given.
struct Probe {
    std::vector<std::uint32_t> mounted;  // element ids the "mounted" handler was given
};

// Without members the defaulted comparison always yields true, so two ProbeProps never differ.
struct ProbeProps {
    friend bool operator==(const ProbeProps&, const ProbeProps&) = default;
};

// A button showing its own count. The context lookup needs the shared_ptr<Probe> that Harness
// provides to the root scope, so the component cannot be rendered without that setup.
reactive::Element counter(const ProbeProps&) {
    auto probe = reactive::use_context<std::shared_ptr<Probe>>();
    auto count = reactive::use_signal(0);
    return reactive::el("button")
        .attr("id", "count")
        .on("click",
            [count](reactive::Event& e) {
                // The first click writes 1 over the initial 0, but the button's text stays "0"
                // until the test renders again.
                count.write(count.peek() + 1);
                e.prevent_default();
            })
        .on("mounted",
            [probe](reactive::Event& e) {
                // An event without MountedData, or with a null element in it, leaves the probe as
                // it was.
                if (const auto* m = e.data<reactive::MountedData>(); m && m->element)
                    probe->mounted.push_back(m->element->id());
            })
        .text(std::to_string(count.read()))
        .build();
}

// Page element double that knows only its id. Its operations wait for nothing and report zeros or
// success.
class NoElement final : public reactive::MountedElement {
public:
    explicit NoElement(std::uint32_t id) : id_(id) {}
    std::uint32_t id() const override { return id_; }
    // The any holds a std::uint32_t, so a caller has to cast to exactly that type.
    std::any as_any() override { return id_; }
    reactive::ElementResult<std::pair<double, double>> scroll_offset() override { co_return std::pair{0.0, 0.0}; }
    reactive::ElementResult<std::pair<double, double>> scroll_size() override { co_return std::pair{0.0, 0.0}; }
    reactive::ElementResult<reactive::ClientRect> client_rect() override { co_return reactive::ClientRect{}; }
    reactive::ElementResult<void> scroll_into_view(reactive::ScrollIntoViewOptions) override {
        co_return core::expected<void, reactive::OperationFailed>{};
    }
    reactive::ElementResult<void> scroll(double, double, reactive::ScrollBehavior) override {
        co_return core::expected<void, reactive::OperationFailed>{};
    }
    reactive::ElementResult<void> set_focus(bool) override {
        co_return core::expected<void, reactive::OperationFailed>{};
    }

private:
    std::uint32_t id_;
};

// Keeps what the session asks of the page, in call order, for the tests to compare. The session
// pointer must be set before a batch with a "mounted" listener arrives, because apply_edits calls
// back through it.
struct FakePage final : PageBridge {
    reactive::TestDom dom;
    PageSession* session = nullptr;
    int batches = 0;
    int render_requests = 0;
    // The first member of each pair is the query id, the second the script or the JSON sent to it.
    std::vector<std::pair<std::uint64_t, std::string>> started, sent;
    std::vector<std::string> links, logs;

    // Applies the batch first and then decodes the same bytes to find new "mounted" listeners, so
    // the DOM already holds an element when the session hears of it. The messages re-enter the
    // session while it is still waiting for this call to return.
    void apply_edits(std::span<const std::uint8_t> batch) override {
        const std::vector<std::uint8_t> bytes(batch.begin(), batch.end());
        // A failed ASSERT returns from this function only: the batch is then not counted and no
        // "mounted" is sent, but the calling test runs on.
        ASSERT_TRUE(dom.apply(bytes));
        ++batches;
        // The interpreter reports "mounted" from inside run(), before the batch call returns.
        if (auto edits = reactive::decode_edit_batch(bytes))
            for (const auto& e : *edits)
                if (e.op == reactive::EditOp::new_event_listener && e.name == "mounted")
                    (void)session->handle_message(
                        "user_event",
                        R"({"name":"mounted","element":)" + std::to_string(e.id) + R"(,"bubbles":false,"data":null})");
    }
    void start_query(std::uint64_t id, std::string_view script) override { started.emplace_back(id, script); }
    void send_to_query(std::uint64_t id, std::string_view json) override { sent.emplace_back(id, json); }
    // Any id gets an element, even one the DOM does not hold.
    std::shared_ptr<reactive::MountedElement> element(std::uint32_t id) override {
        return std::make_shared<NoElement>(id);
    }
    void set_title(std::string_view) override {}
    void open_link(std::string_view href) override { links.emplace_back(href); }
    void log(std::string_view line) override { logs.emplace_back(line); }
    // Only counts. Rendering is left to the test, which can so look at the DOM between a request
    // and the render.
    void request_render() override { ++render_requests; }
};

// Declaration order matters: the session is built from executor and page, and its setup function
// reads probe, so it comes last and is destroyed first.
struct Harness {
    runtime::UiExecutor executor;
    FakePage page;
    std::shared_ptr<Probe> probe = std::make_shared<Probe>();
    PageSession session{executor, reactive::component(counter, ProbeProps{}), page,
                        [this](reactive::VirtualDom& dom) { dom.provide_root_context(probe); }};
    // The page now points at the session, and the setup function captured this, so a Harness has
    // to stay where it was built.
    Harness() { page.session = &session; }

    // Returns the session's JSON verdict and does not render.
    std::string click(std::uint32_t element) {
        return session.handle_message(
            "user_event", R"({"name":"click","element":)" + std::to_string(element) + R"(,"bubbles":true,"data":{}})");
    }
    // Call it only after the first render, as the query's result is dereferenced without a check.
    std::uint32_t button() const { return page.dom.query("#count")->id; }
    // Two dereferences: the lookup points to a DocumentHandle, and the handle points to the
    // Document. The root context must hold that handle.
    reactive::Document& document() { return **session.dom().root_scope().find_context<reactive::DocumentHandle>(); }
};

TEST(PageSession, RendersAfterInitializeAndAnswersEventsWithTheirHandlersVerdict) {
    Harness h;
    h.session.render();
    EXPECT_EQ(h.page.batches, 0) << "nothing renders before the page's root is ready";

    EXPECT_EQ(h.session.handle_message("initialize", "{}"), "null");
    EXPECT_GT(h.page.render_requests, 0);
    h.session.render();
    EXPECT_EQ(h.page.dom.html(), R"(<button id="count">0</button>)");
    // The "mounted" the batch reported while it was applied reached its handler after the batch.
    EXPECT_EQ(h.probe->mounted, std::vector<std::uint32_t>{h.button()});

    // Initializing has already asked for renders, so only a rise above this count shows that the
    // click asked for one too.
    const int requests = h.page.render_requests;
    EXPECT_EQ(h.click(h.button()), R"({"preventDefault":true})");
    EXPECT_EQ(h.page.dom.html(), R"(<button id="count">0</button>)") << "no render inside the event";
    EXPECT_GT(h.page.render_requests, requests);
    h.session.render();
    EXPECT_EQ(h.page.dom.html(), R"(<button id="count">1</button>)");

    EXPECT_EQ(h.click(9999), R"({"preventDefault":false})");
    EXPECT_EQ(h.session.handle_message("user_event", R"({"name":"no-such-event","element":1})"),
              R"({"preventDefault":false})");
    // One line in total so far, with both the click on the unknown element 9999 and the unknown
    // event name behind us.
    EXPECT_EQ(h.page.logs.size(), 1u);
    EXPECT_EQ(h.session.handle_message("something_new", "{}"), "null");
}

// Moves a task's result to where the test can see it; while out is empty, the task has not ended.
// The task is taken by value so that the coroutine owns it, but out is a reference and must
// outlive the coroutine.
runtime::Task<void> keep(runtime::Task<core::expected<std::string, reactive::EvalError>> task,
                         std::optional<core::expected<std::string, reactive::EvalError>>& out) {
    out = co_await std::move(task);
}

TEST(PageSession, ComponentScriptsRunAsQueriesTheirAnswersRouteByIdAndDroppedIdsAreReused) {
    Harness h;
    auto first = h.document().eval("return 6 * 7");
    auto second = h.document().eval("tarsin.send(await tarsin.recv())");
    ASSERT_EQ(h.page.started.size(), 2u);
    // Ids count up from 0 in the order of the eval calls; the messages below use them to reach
    // first (0) and second (1).
    EXPECT_EQ(h.page.started[0], (std::pair<std::uint64_t, std::string>{0, "return 6 * 7"}));
    EXPECT_EQ(h.page.started[1].first, 1u);

    std::optional<core::expected<std::string, reactive::EvalError>> result, received;
    auto joining = h.executor.spawn(keep(first->join(), result));
    auto receiving = h.executor.spawn(keep(second->recv(), received));
    ASSERT_TRUE(second->send("[1,2]"));
    EXPECT_EQ(h.page.sent.back(), (std::pair<std::uint64_t, std::string>{1, "[1,2]"}));

    (void)h.session.handle_message("query", R"({"id":1,"data":{"method":"send","data":[1,2]}})");
    (void)h.session.handle_message("query", R"({"id":0,"data":{"method":"return","data":42}})");
    (void)h.session.handle_message("query",
                                   R"({"id":0,"data":{"method":"return","data":43}})");  // a second result
    (void)h.session.handle_message("query",
                                   R"({"id":7,"data":{"method":"return","data":1}})");  // no such query
    // The coroutines need the executor to run before their results are read. Query 0 keeps its
    // first answer, 42; neither the later 43 nor the answer for the unknown id 7 disturbs it.
    h.executor.run_ready();
    ASSERT_TRUE(result && *result);
    EXPECT_EQ(**result, "42");
    ASSERT_TRUE(received && *received);
    EXPECT_EQ(**received, "[1,2]");

    (void)h.session.handle_message("query",
                                   R"({"id":1,"data":{"method":"return_error","data":"Error running JS: x"}})");
    std::optional<core::expected<std::string, reactive::EvalError>> failed;
    auto failing = h.executor.spawn(keep(second->join(), failed));
    h.executor.run_ready();
    // The optional says that join() ended; the expected inside it says that it ended with an
    // error.
    ASSERT_TRUE(failed);
    EXPECT_FALSE(*failed);

    // Query 0 has returned and query 1 has failed, yet both still count as open: it is "drop" that
    // closes a query and frees its id.
    EXPECT_EQ(h.session.open_queries(), 2u);
    (void)h.session.handle_message("query", R"({"id":0,"data":{"method":"drop"}})");
    EXPECT_EQ(h.session.open_queries(), 1u);
    (void)h.document().eval("return 1");
    EXPECT_EQ(h.page.started.back().first, 0u) << "the dropped id is free again";
}

TEST(PageSession, OnlyWebAndMailLinksLeaveThePage) {
    struct Case {
        const char* href;
        bool opened;
    };
    // The scheme decides: http, https and mailto open, while javascript, file and a path without a
    // scheme do not.
    const Case cases[] = {
        {"https://example.org/", true}, {"http://127.0.0.1/", true},   {"mailto:a@b.c", true},
        {"javascript:alert(1)", false}, {"file:///etc/passwd", false}, {"/assets/x.css", false},
    };
    for (const Case& c : cases) {
        // A fresh page for each case, so links holds this href or nothing. The message is handled
        // without "initialize" or a render before it.
        Harness h;
        (void)h.session.handle_message("browser_open", std::string(R"({"href":")") + c.href + "\"}");
        EXPECT_EQ(h.page.links.size(), c.opened ? 1u : 0u) << c.href;
    }
}

}  // namespace
}  // namespace web_remote
