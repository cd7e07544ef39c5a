/*
 * Runs scripts in the page for the application and brings their values and results back. evaluate
 * gives each query an id, which is its index in slots_ and also the number of its channel in the
 * page. The application holds a PageQuery with the receiving ends; the Entry in the table holds
 * the sending ends, which deliver feeds from the page's messages. An entry outlives its result and
 * goes when the page reports the channel dropped, or when clear empties the table.
 */
#include "webview_shell/query.hpp"


#include "runtime/mpsc.hpp"
#include "runtime/oneshot.hpp"

namespace webview_shell {
namespace {

using Reply = core::expected<std::string, std::string>;

// A value the application sends to a running query, for its channel.
constexpr std::string_view query_send_body() { return "window.getQuery(Number(id)).hostSend(JSON.parse(json));"; }

// The application's end of one query. It holds the page weakly, so an open query does not keep the
// page alive.
class PageQuery final : public reactive::Evaluator {
public:
    PageQuery(std::weak_ptr<QueryPage> page, std::uint64_t id, runtime::mpsc::Receiver<std::string> from_page,
              runtime::oneshot::Receiver<Reply> reply)
        : page_(std::move(page)), id_(id), from_page_(std::move(from_page)), reply_(std::move(reply)) {}

    core::expected<void, reactive::EvalError> send(std::string json) override {
        auto page = page_.lock();
        if (!page) return core::unexpected(reactive::EvalError{reactive::EvalError::Kind::finished, {}});
        // Arguments go in by name as strings, which the function body turns back with Number and
        // JSON.parse; json must therefore be valid JSON.
        auto done = page->call_function(query_send_body(), {{"id", std::to_string(id_)}, {"json", std::move(json)}});
        if (!done) return core::unexpected(reactive::EvalError{reactive::EvalError::Kind::send, done.error()});
        return {};
    }

    runtime::Task<core::expected<std::string, reactive::EvalError>> recv() override {
        std::optional<std::string> value = co_await from_page_.recv();
        // No value means the sending end is gone, as happens when the entry is dropped or cleared.
        if (!value) co_return core::unexpected(reactive::EvalError{reactive::EvalError::Kind::recv, "Receive channel closed"});
        co_return std::move(*value);
    }

    runtime::Task<core::expected<std::string, reactive::EvalError>> join() override {
        // The reply can be taken once. A later join fails here without touching the used receiver.
        if (taken_) co_return core::unexpected(reactive::EvalError{reactive::EvalError::Kind::recv, "oneshot canceled"});
        std::optional<Reply> reply = co_await reply_.recv();
        taken_ = true;
        // Three outcomes are told apart: no reply because the sender went away, an error that the
        // page or the failed call reported, and the result as JSON text.
        if (!reply) co_return core::unexpected(reactive::EvalError{reactive::EvalError::Kind::recv, "oneshot canceled"});
        if (!*reply) co_return core::unexpected(reactive::EvalError{reactive::EvalError::Kind::recv, reply->error()});
        co_return std::move(**reply);
    }

private:
    std::weak_ptr<QueryPage> page_;
    std::uint64_t id_;
    runtime::mpsc::Receiver<std::string> from_page_;
    runtime::oneshot::Receiver<Reply> reply_;
    bool taken_ = false;
};

}  // namespace

struct PageQueryEngine::Entry {
    runtime::mpsc::UnboundedSender<std::string> to_app;
    // Emptied by the first answer, while the entry stays for further sends until the drop.
    std::optional<runtime::oneshot::Sender<Reply>> reply;
    // Keeps the evaluator alive while the page's channel is open, even if the caller lets go of
    // it. The evaluator holds no reference back to the entry, so there is no cycle.
    std::shared_ptr<reactive::Evaluator> owner;
};

// Defined here, where Entry is a complete type, because destroying the table's entries needs it.
PageQueryEngine::PageQueryEngine() = default;
PageQueryEngine::~PageQueryEngine() = default;

// The script becomes the body of an async function with the parameters tarsin and args. A syntax
// error throws from the constructor and is reported as "Invalid JS", as are args that do not
// parse; a throw while it runs rejects the promise and gives "Error running JS". Each path closes
// the channel, so that it can be collected and its id freed.
std::string_view query_function_body() {
    return R"js(    const tarsin = window.createQuery(Number(id));
    const post_error = function(err) {
        window.ipc.postMessage(JSON.stringify({"method": "query", "params": {"id": Number(id), "data": {"data": err, "method": "return_error"}}}));
    };
    try {
        const AsyncFunction = async function () {}.constructor;
        const promise = (new AsyncFunction("tarsin", "args", script))(tarsin, JSON.parse(args));
        promise
            .then((result) => {
                tarsin.close();
                window.ipc.postMessage(JSON.stringify({"method": "query", "params": {"id": Number(id), "data": {"data": result, "method": "return"}}}));
            })
            .catch((err) => {
                // A rejected query lets go of its channel too, so the page can collect it and
                // the application's entry is dropped.
                tarsin.close();
                post_error(`Error running JS: ${err}`);
            });
    } catch (error) {
        tarsin.close();
        post_error(`Invalid JS: ${error}`);
    })js";
}

std::shared_ptr<reactive::Evaluator> PageQueryEngine::evaluate(std::weak_ptr<QueryPage> page, std::string_view script,
                                                              std::string_view args) {
    auto [to_app, from_page] = runtime::mpsc::unbounded_channel<std::string>();
    auto [reply_tx, reply_rx] = runtime::oneshot::channel<Reply>();
    std::size_t id;
    // Freed ids are used again, the latest first: with three slots and id 1 dropped the next query
    // gets 1, and the one after it gets 3.
    if (!free_.empty()) {
        id = free_.back();
        free_.pop_back();
    } else {
        id = slots_.size();
        slots_.emplace_back();
    }
    auto entry = std::make_unique<Entry>();
    entry->to_app = std::move(to_app);
    entry->reply.emplace(std::move(reply_tx));
    auto query = std::make_shared<PageQuery>(page, id, std::move(from_page), std::move(reply_rx));
    entry->owner = query;
    // Stored before the script is sent, so an answer finds its entry however soon it comes.
    slots_[id] = std::move(entry);
    // When the page is gone or in recovery the script is not sent here, and the query is returned
    // with its entry in place.
    if (auto p = page.lock(); p && !p->in_recovery()) {
        // A page that cannot take the script (its window has gone) fails the query now instead of
        // leaving it to wait for an answer that cannot come; its place is free again.
        auto done = p->call_function(query_function_body(), {{"id", std::to_string(id)},
                                                             {"script", std::string(script)},
                                                             {"args", std::string(args)}});
        if (!done) {
            // Taken out of the table and its id freed before the failure is sent, since a task
            // woken by it may start another query.
            auto failed = std::move(slots_[id]);
            free_.push_back(id);
            (void)failed->reply->send(Reply(core::unexpected(done.error())));
        }
    }
    return query;
}

void PageQueryEngine::deliver(const QueryResult& reply) {
    // An answer for an id out of range or an empty slot, such as one that comes after clear, is
    // ignored.
    if (reply.id >= slots_.size() || !slots_[reply.id]) return;
    Entry& entry = *slots_[reply.id];
    switch (reply.kind) {
        case QueryResult::Kind::Return:
        case QueryResult::Kind::ReturnError: {
            // Only the first result counts. The sender is moved out and the field emptied before
            // sending, so the entry already shows the query as answered when a task wakes.
            if (!entry.reply) return;
            auto sender = std::move(*entry.reply);
            entry.reply.reset();
            if (reply.kind == QueryResult::Kind::Return)
                (void)sender.send(Reply(reply.data.value_or("null")));
            else
                (void)sender.send(Reply(core::unexpected(reply.data.value_or("null"))));
            return;
        }
        case QueryResult::Kind::Send:
            (void)entry.to_app.send(reply.data.value_or("null"));
            return;
        case QueryResult::Kind::Drop:
            // Closes the channel to the application and releases the evaluator. The page's channel
            // is gone by now, so the id can be given out again.
            slots_[reply.id].reset();
            free_.push_back(reply.id);
            return;
    }
}

void PageQueryEngine::clear() {
    // Released outside the table: a woken task must find the engine consistent.
    auto old = std::move(slots_);
    // A moved-from vector has no promised content, so it is emptied explicitly. Ids then start
    // from 0 again, and queries still without an answer end as cancelled when old is released.
    slots_.clear();
    free_.clear();
    old.clear();
}

// A query that has returned its result still counts until its drop arrives.
std::size_t PageQueryEngine::open_queries() const {
    std::size_t n = 0;
    for (const auto& s : slots_) n += s != nullptr;
    return n;
}

}  // namespace webview_shell
