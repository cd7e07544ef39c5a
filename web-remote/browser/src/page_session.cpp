/*
 * Drives a VirtualDom against a page reached through PageBridge: page messages become events or
 * query answers, and changes go back as edit batches. Events pass through dispatch into the DOM,
 * while query messages go to the Queries table, which feeds the evaluators handed out by
 * SessionDocument. A change only requests a render; render() then alternates held events, ready
 * work and edit batches until nothing is left. The rendering_ flag links the two directions: while
 * a batch is applied, events are held and a nested render returns at once.
 */
#include "web_remote_browser/page_session.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "reactive/edits.hpp"
#include "reactive/effect.hpp"
#include "reactive/event_converter.hpp"
#include "reactive/event_data.hpp"
#include "runtime/mpsc.hpp"
#include "runtime/oneshot.hpp"

namespace web_remote {
namespace {

using nlohmann::json;
using reactive::EvalError;
using Reply = core::expected<std::string, std::string>;

// The component's end of one query: values the script sends arrive through from_page_, its single
// result through reply_. The page is held by reference and must still exist when send is called.
class PageQuery final : public reactive::Evaluator {
public:
    PageQuery(PageBridge& page, std::uint64_t id, runtime::mpsc::Receiver<std::string> from_page,
              runtime::oneshot::Receiver<Reply> reply)
        : page_(page), id_(id), from_page_(std::move(from_page)), reply_(std::move(reply)) {}

    core::expected<void, EvalError> send(std::string value) override {
        // answered_ turns true only when join has its outcome, so a send after the script returned
        // but before join still goes to the page.
        if (answered_) return core::unexpected(EvalError{EvalError::Kind::finished, {}});
        page_.send_to_query(id_, value);
        return {};
    }
    runtime::Task<core::expected<std::string, EvalError>> recv() override {
        std::optional<std::string> value = co_await from_page_.recv();
        if (!value) co_return core::unexpected(EvalError{EvalError::Kind::recv, "Receive channel closed"});
        co_return std::move(*value);
    }
    runtime::Task<core::expected<std::string, EvalError>> join() override {
        // The reply can be taken once; a later join gets the error at once and does not wait on a
        // used channel.
        if (answered_) co_return core::unexpected(EvalError{EvalError::Kind::recv, "oneshot canceled"});
        std::optional<Reply> reply = co_await reply_.recv();
        // Set before the outcome is examined, so a script error or a dropped query counts as
        // finished too.
        answered_ = true;
        if (!reply) co_return core::unexpected(EvalError{EvalError::Kind::recv, "oneshot canceled"});
        if (!*reply) co_return core::unexpected(EvalError{EvalError::Kind::recv, reply->error()});
        co_return std::move(**reply);
    }

private:
    PageBridge& page_;
    std::uint64_t id_;
    runtime::mpsc::Receiver<std::string> from_page_;
    runtime::oneshot::Receiver<Reply> reply_;
    bool answered_ = false;
};

}  // namespace

// The open queries by id; an id is reused only after the page dropped its query.
class PageSession::Queries {
public:
    explicit Queries(PageBridge& page) : page_(page) {}

    std::shared_ptr<reactive::Evaluator> evaluate(std::string_view script) {
        auto [to_app, from_page] = runtime::mpsc::unbounded_channel<std::string>();
        auto [reply_tx, reply_rx] = runtime::oneshot::channel<Reply>();
        // With no freed id to reuse, the new id is the table's length: three slots give id 3 and a
        // fourth slot.
        std::size_t id = slots_.size();
        if (!free_.empty()) {
            id = free_.back();
            free_.pop_back();
        } else {
            slots_.emplace_back();
        }
        auto query = std::make_shared<PageQuery>(page_, id, std::move(from_page), std::move(reply_rx));
        // The entry must be in place before start_query: should the script answer during that
        // call, deliver would find an empty slot and lose the message.
        slots_[id] = Entry{std::move(to_app), std::move(reply_tx), query};
        page_.start_query(id, script);
        return query;
    }

    void deliver(std::uint64_t id, std::string_view kind, std::optional<std::string> data) {
        // Besides stray ids this stops a repeated drop, which would put the same id into free_
        // twice and later give two queries one slot.
        if (id >= slots_.size() || !slots_[id]) return;
        Entry& entry = *slots_[id];
        if (kind == "return" || kind == "return_error") {
            if (!entry.reply) return;  // a second result is dropped
            // Taken out before sending, so a second result finds no sender. The entry itself
            // stays, and its id stays in use, until the page sends "drop".
            auto sender = std::move(*entry.reply);
            entry.reply.reset();
            if (kind == "return")
                (void)sender.send(Reply(data.value_or("null")));
            else
                (void)sender.send(Reply(core::unexpected(data.value_or("null"))));
        } else if (kind == "send") {
            (void)entry.to_app.send(data.value_or("null"));
        } else if (kind == "drop") {
            // Destroying the entry lets go of both senders, which ends a recv or join still
            // waiting, and of the table's share in the evaluator.
            slots_[id].reset();
            free_.push_back(id);
        }
    }

    std::size_t open() const {
        std::size_t n = 0;
        for (const auto& s : slots_) n += s.has_value();
        return n;
    }

private:
    struct Entry {
        runtime::mpsc::UnboundedSender<std::string> to_app;
        std::optional<runtime::oneshot::Sender<Reply>> reply;
        std::shared_ptr<reactive::Evaluator> owner;  // until the page drops the query
    };
    PageBridge& page_;
    std::vector<std::optional<Entry>> slots_;
    std::vector<std::size_t> free_;
};

namespace {

class SessionDocument final : public reactive::Document {
public:
    SessionDocument(PageBridge& page, PageSession::Queries& queries) : page_(page), queries_(queries) {}
    std::shared_ptr<reactive::Evaluator> eval(std::string script) override;
    void set_title(std::string title) override { page_.set_title(title); }

private:
    PageBridge& page_;
    PageSession::Queries& queries_;
};

}  // namespace

std::shared_ptr<reactive::Evaluator> SessionDocument::eval(std::string script) { return queries_.evaluate(script); }

PageSession::PageSession(runtime::UiExecutor& executor, reactive::VNode root, PageBridge& page,
                         const std::function<void(reactive::VirtualDom&)>& prepare)
    : page_(page),
      queries_(std::make_unique<Queries>(page)),
      dom_(std::make_unique<reactive::VirtualDom>(executor, std::move(root))) {
    // The document keeps a reference to *queries_. That member is declared before dom_, so it is
    // built earlier and destroyed later.
    dom_->provide_root_context(reactive::DocumentHandle(std::make_shared<SessionDocument>(page, *queries_)));
    if (prepare) prepare(*dom_);
    dom_->set_dirty_callback([this] { page_.request_render(); });
    // A store written by a task or a timer queues the effects that read it without making any
    // component dirty: they run at the end of a render, so they ask for one too.
    reactive::set_effect_scheduler([this] { page_.request_render(); });
}

PageSession::~PageSession() {
    // The scheduler lives outside the session and its callback holds `this`, so it is cleared
    // first. The DOM then goes while queries_, which its document refers to, still exists.
    reactive::set_effect_scheduler(nullptr);
    dom_.reset();
}

std::size_t PageSession::open_queries() const { return queries_->open(); }

std::string PageSession::handle_message(std::string_view method, std::string_view params) {
    if (method == "user_event") {
        if (rendering_) {
            // The batch being applied reported it ("mounted"); its handlers run once the batch is
            // in.
            held_events_.emplace_back(params);
            return R"({"preventDefault":false})";
        }
        return dispatch(params) ? R"({"preventDefault":true})" : R"({"preventDefault":false})";
    }
    if (method == "initialize") {
        initialized_ = true;
        page_.request_render();
        return "null";
    }
    // Parsing does not throw: malformed text gives a discarded value that fails the is_object
    // tests below, so bad params still answer "null".
    json value = json::parse(params.begin(), params.end(), nullptr, false);
    if (method == "query") {
        if (!value.is_object() || !value.contains("id") || !value["id"].is_number_unsigned()) return "null";
        // Both branches yield a temporary json whose life the reference extends. A missing "data"
        // becomes null and fails the next check.
        const json& data = value.contains("data") ? value["data"] : json();
        if (!data.is_object() || !data.contains("method") || !data["method"].is_string()) return "null";
        std::optional<std::string> payload;
        // The payload stays JSON text: a script returning the string abc delivers it with its
        // quotes. Null or absent data becomes none, which deliver passes on as the text null.
        if (auto it = data.find("data"); it != data.end() && !it->is_null()) payload = it->dump();
        queries_->deliver(value["id"].get<std::uint64_t>(), data["method"].get<std::string>(), std::move(payload));
        return "null";
    }
    if (method == "browser_open") {
        if (value.is_object() && value.contains("href") && value["href"].is_string()) {
            const auto href = value["href"].get<std::string>();
            // The prefixes are matched exactly, in lower case; other links, relative ones
            // included, are ignored without a log line.
            if (href.starts_with("http://") || href.starts_with("https://") || href.starts_with("mailto:"))
                page_.open_link(href);
        }
        return "null";
    }
    if (method == "js_error") page_.log("javascript error: " + std::string(params));
    return "null";
}

// The result becomes the preventDefault answer, so an event that cannot be read leaves the page's
// default behaviour in place.
bool PageSession::dispatch(std::string_view params) {
    auto event = reactive::read_page_event(params);
    if (!event) {
        page_.log("page event not read: " + event.error());
        return false;
    }
    // An element handle cannot travel in the JSON params, so a mounted event gets its data here,
    // looked up by element id.
    if (event->kind == reactive::EventKind::mounted) {
        const auto id = static_cast<std::uint32_t>(event->element);
        event->data = reactive::MountedData{page_.element(id), id};
    }
    return reactive::dispatch_page_event(*dom_, *event);
}

void PageSession::flush(reactive::EditBatchWriter& writer) {
    if (writer.empty()) return;
    const auto batch = writer.take();
    // The flag covers just the apply_edits call, so events raised by the edits wait until the page
    // has the whole batch.
    rendering_ = true;
    page_.apply_edits(batch);
    rendering_ = false;
}

void PageSession::render() {
    // Neither early return loses work: "initialize" requests a render itself, and after a batch
    // the outer render goes through its loop again.
    if (!initialized_ || rendering_) return;
    if (!built_) {
        built_ = true;
        reactive::EditBatchWriter writer;
        dom_->rebuild_into_root(writer);
        flush(writer);
    }
    for (;;) {
        while (!held_events_.empty()) {
            // The list is swapped out so the loop walks its own copy. These events were already
            // answered with preventDefault false, so the results of dispatch are ignored.
            auto held = std::exchange(held_events_, {});
            for (const auto& params : held) (void)dispatch(params);
        }
        // Tested after the held events, because their handlers may queue the very work it looks
        // for.
        if (!dom_->run_ready_work()) break;
        reactive::EditBatchWriter writer;
        dom_->render_immediate(writer);
        flush(writer);
    }
}

}  // namespace web_remote
