#include "webview_shell/query.hpp"

#include <fmt/format.h>

#include "core/utf8.hpp"
#include "runtime/mpsc.hpp"
#include "runtime/oneshot.hpp"

namespace webview_shell {
namespace {

using Reply = core::expected<std::string, std::string>;

class PageQuery final : public reactive::Evaluator {
public:
    PageQuery(std::weak_ptr<QueryPage> page, std::uint64_t id, runtime::mpsc::Receiver<std::string> from_page,
              runtime::oneshot::Receiver<Reply> reply)
        : page_(std::move(page)), id_(id), from_page_(std::move(from_page)), reply_(std::move(reply)) {}

    core::expected<void, reactive::EvalError> send(std::string json) override {
        auto page = page_.lock();
        if (!page) return core::unexpected(reactive::EvalError{reactive::EvalError::Kind::finished, {}});
        auto done = page->evaluate_script(fmt::format("window.getQuery({}).hostSend({});", id_, json));
        if (!done) return core::unexpected(reactive::EvalError{reactive::EvalError::Kind::send, done.error()});
        return {};
    }

    runtime::Task<core::expected<std::string, reactive::EvalError>> recv() override {
        std::optional<std::string> value = co_await from_page_.recv();
        if (!value) co_return core::unexpected(reactive::EvalError{reactive::EvalError::Kind::recv, "Receive channel closed"});
        co_return std::move(*value);
    }

    runtime::Task<core::expected<std::string, reactive::EvalError>> join() override {
        if (taken_) co_return core::unexpected(reactive::EvalError{reactive::EvalError::Kind::recv, "oneshot canceled"});
        std::optional<Reply> reply = co_await reply_.recv();
        taken_ = true;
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
    std::optional<runtime::oneshot::Sender<Reply>> reply;
    std::shared_ptr<reactive::Evaluator> owner;
};

PageQueryEngine::PageQueryEngine() = default;
PageQueryEngine::~PageQueryEngine() = default;

std::string js_string_literal(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = 0;
        std::size_t n = core::utf8_decode(text.substr(i), c);
        if (n == 0) {  // not UTF-8: keep the byte's value visible rather than passing it raw
            out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(text[i]));
            ++i;
            continue;
        }
        i += n;
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            case 0: out += "\\0"; break;
            default:
                if (c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0) || c == 0x2028 || c == 0x2029)
                    out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
                else
                    core::utf8_append(out, c);
        }
    }
    return out + "\"";
}

std::string query_wrapper_script(std::uint64_t id, std::string_view script) {
    return fmt::format(
        R"js((function() {{
    let tarsin = window.createQuery({0});
    let post_error = function(err) {{
        window.ipc.postMessage(JSON.stringify({{"method": "query", "params": {{"id": {0}, "data": {{"data": err, "method": "return_error"}}}}}}));
    }};
    try {{
        const AsyncFunction = async function () {{}}.constructor;
        let promise = (new AsyncFunction("tarsin", {1}))(tarsin);
        promise
            .then((result) => {{
                tarsin.close();
                window.ipc.postMessage(JSON.stringify({{"method": "query", "params": {{"id": {0}, "data": {{"data": result, "method": "return"}}}}}}));
            }})
            .catch((err) => {{
                // A rejected query lets go of its channel too, so the page can collect it and
                // the application's entry is dropped.
                tarsin.close();
                post_error(`Error running JS: ${{err}}`);
            }});
    }} catch (error) {{
        tarsin.close();
        post_error(`Invalid JS: ${{error}}`);
    }}
}})();)js",
        id, js_string_literal(script));
}

std::shared_ptr<reactive::Evaluator> PageQueryEngine::evaluate(std::weak_ptr<QueryPage> page, std::string_view script) {
    auto [to_app, from_page] = runtime::mpsc::unbounded_channel<std::string>();
    auto [reply_tx, reply_rx] = runtime::oneshot::channel<Reply>();
    std::size_t id;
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
    slots_[id] = std::move(entry);
    if (auto p = page.lock(); p && !p->in_recovery()) {
        // A page that cannot take the script (its window has gone) fails the query now instead of
        // leaving it to wait for an answer that cannot come; its place is free again.
        if (auto done = p->evaluate_script(query_wrapper_script(id, script)); !done) {
            auto failed = std::move(slots_[id]);
            free_.push_back(id);
            (void)failed->reply->send(Reply(core::unexpected(done.error())));
        }
    }
    return query;
}

void PageQueryEngine::deliver(const QueryResult& reply) {
    if (reply.id >= slots_.size() || !slots_[reply.id]) return;
    Entry& entry = *slots_[reply.id];
    switch (reply.kind) {
        case QueryResult::Kind::Return:
        case QueryResult::Kind::ReturnError: {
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
            slots_[reply.id].reset();
            free_.push_back(reply.id);
            return;
    }
}

void PageQueryEngine::clear() {
    // Released outside the table: a woken task must find the engine consistent.
    auto old = std::move(slots_);
    slots_.clear();
    free_.clear();
    old.clear();
}

std::size_t PageQueryEngine::open_queries() const {
    std::size_t n = 0;
    for (const auto& s : slots_) n += s != nullptr;
    return n;
}

}  // namespace webview_shell
