// One connection of the remote server: the host filter, the route table, the JSON body reader,
// compression, and the state, event-stream, action and login routes. The DeZuVodo and asset
// routes are in routes_files.cpp.
#include <malloc.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "core/log.hpp"
#include "server/gzip.hpp"
#include "server/http_exchange.hpp"
#include "server/remote_json.hpp"
#include "server/remote_logins.hpp"
#include "server/remote_server.hpp"
#include "server/text_rules.hpp"
#include "server/web_assets.hpp"

namespace tolvane::server {

namespace {

constexpr std::size_t in_flight_limit = 16;

// The values of every `name` field of a request, in order.
std::vector<std::string_view> field_values(const http::request<http::empty_body>& request, http::field name) {
    std::vector<std::string_view> values;
    for (auto [it, end] = request.equal_range(name); it != end; ++it)
        values.emplace_back(it->value().data(), it->value().size());
    return values;
}

std::string duration_text(std::chrono::milliseconds d) {
    if (d.count() % 1000 == 0) return std::to_string(d.count() / 1000) + "s";
    return std::to_string(d.count()) + "ms";
}

// The path of a request target: origin form as it is, absolute form after its authority; the
// query is dropped.
std::string_view path_of(std::string_view target) {
    if (!target.starts_with('/')) {
        if (auto scheme = target.find("://"); scheme != std::string_view::npos) {
            auto slash = target.find('/', scheme + 3);
            target = slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
        }
    }
    return target.substr(0, target.find_first_of("?#"));
}

enum class Route {
    State, Events, Action, Login, Clock, Upload, Add, Folder, FolderDone, Manifest, Icon, App
};

struct RouteEntry {
    std::string_view path;
    bool get;  // GET (and HEAD); else POST
    Route route;
};

constexpr RouteEntry route_table[] = {
    {"/api/state", true, Route::State},
    {"/api/events", true, Route::Events},
    {"/api/action", false, Route::Action},
    {"/api/login", false, Route::Login},
    {"/api/clock", true, Route::Clock},
    {"/api/dezuvodo/upload", false, Route::Upload},
    {"/api/dezuvodo/add", false, Route::Add},
    {"/api/dezuvodo/folder", false, Route::Folder},
    {"/api/dezuvodo/folder/done", false, Route::FolderDone},
    {"/manifest.json", true, Route::Manifest},
    {"/icon.png", true, Route::Icon},
};

asio::awaitable<bool> state_route(Exchange& ex) {
    co_return co_await ex.send(ex.response(http::status::ok, "application/json", ex.run->context.snapshots.borrow()));
}

}  // namespace

EventText SharedEvents::take(runtime::watch::Receiver<std::string>& channel) {
    return channel.read_and_update([this](const std::string& value, std::uint64_t version) {
        std::lock_guard lock(mutex_);
        if (!event_ || version != version_) {
            BodyText text;
            text.reserve(head_.size() + value.size() + 2);
            text.append(head_).append(value).append("\n\n");
            event_ = std::make_shared<const BodyText>(std::move(text));
            version_ = version;
        }
        return event_;
    });
}

namespace {

// How much of an event one write of a stream carries (see the stall time).
constexpr std::size_t event_piece = 256 * 1024;

asio::awaitable<bool> events_route(Exchange& ex) {
    http::response<http::empty_body> head{http::status::ok, ex.request().version()};
    head.set(http::field::content_type, "text/event-stream");
    head.set(http::field::cache_control, "no-cache");
    head.chunked(true);
    head.keep_alive(false);
    http::response_serializer<http::empty_body> serializer{head};
    if (ex.request().method() == http::verb::head) {
        (void)co_await http::async_write_header(ex.stream, serializer, asio::as_tuple(asio::use_awaitable));
        co_return false;
    }
    auto alarm = std::make_shared<Alarm>(ex.stream.get_executor());
    // Counted among its address's streams before the client learns it was admitted, so the streams
    // are aged in the order their clients saw them open; closing it (to admit a newer one) ends the
    // loop at once.
    const bool open = ex.entry.on_close([&stream = ex.stream, alarm] {
        stream.close();
        alarm->wake();
    });
    if (!open) co_return false;  // chosen to make room meanwhile
    ex.entry.event_stream(ex.run->address_share.streams);
    auto [ec, n] = co_await http::async_write_header(ex.stream, serializer, asio::as_tuple(asio::use_awaitable));
    if (ec) co_return false;

    auto snapshots = ex.run->context.snapshots;
    auto waveforms = ex.run->context.waveforms;
    snapshots.mark_unseen();
    waveforms.mark_unseen();
    runtime::watch::Receiver<std::string>::PollSlot snapshot_slot;
    runtime::watch::Receiver<std::string>::PollSlot waveform_slot;
    struct Unlisten {
        runtime::watch::Receiver<std::string>& a;
        runtime::watch::Receiver<std::string>::PollSlot& sa;
        runtime::watch::Receiver<std::string>& b;
        runtime::watch::Receiver<std::string>::PollSlot& sb;
        ~Unlisten() {
            a.unlisten(sa);
            b.unlisten(sb);
        }
    } unlisten{snapshots, snapshot_slot, waveforms, waveform_slot};

    const auto keep_alive = ex.run->context.hooks.keep_alive;
    static const auto ping = std::make_shared<const BodyText>("event: ping\ndata: 1\n\n");
    auto last_sent = std::chrono::steady_clock::now();
    for (;;) {
        if (!ex.stream.socket().is_open()) co_return false;
        EventText event;
        if (auto changed = snapshots.poll_changed(snapshot_slot, alarm->waker())) {
            if (!*changed) break;
            event = ex.run->snapshot_events.take(snapshots);
        } else if (auto wave = waveforms.poll_changed(waveform_slot, alarm->waker())) {
            if (!*wave) break;
            event = ex.run->waveform_events.take(waveforms);
        } else if (std::chrono::steady_clock::now() >= last_sent + keep_alive) {
            event = ping;
        }
        if (!event) {
            co_await alarm->wait_until(last_sent + keep_alive);
            continue;
        }
        // Written in pieces, each its own chunk: a client that takes nothing of a piece within the
        // stall time is closed, while it holds that event. Only the newest value is taken after
        // a write, so a stream holds at most one event, and a slow client that still reads keeps
        // its stream.
        for (std::size_t at = 0; at < event->size(); at += event_piece) {
            ex.stream.expires_after(ex.run->context.hooks.event_stall_timeout);
            const auto piece = asio::buffer(event->data() + at, std::min(event_piece, event->size() - at));
            auto [wec, written] =
                co_await asio::async_write(ex.stream, http::make_chunk(piece), asio::as_tuple(asio::use_awaitable));
            if (wec) co_return false;
        }
        ex.stream.expires_never();
        last_sent = std::chrono::steady_clock::now();
    }
    co_await asio::async_write(ex.stream, http::make_chunk_last(), asio::as_tuple(asio::use_awaitable));
    co_return false;
}

// Watches the connection while a request waits for something else: a read that ends in an error
// means the client went away.
struct GoneWatch {
    std::array<char, 4096> data{};
    std::size_t got = 0;
    bool done = false;
    bool gone = false;
    // The client has closed its side: it may have gone or may still read the answer, which a
    // read cannot tell apart.
    bool half_closed = false;
};

asio::awaitable<bool> action_route(Exchange& ex) {
    auto body = co_await ex.read_json_body();
    if (!body) co_return co_await ex.refuse_body(body.error());
    auto action = read_remote_action(*body);
    if (!action) co_return co_await ex.refuse_body(action.error());
    if (auto status = ex.password_status()) co_return co_await ex.send(ex.empty(*status));

    auto& run = *ex.run;
    const bool stop = std::holds_alternative<remote_protocol::StopCue>(*action) || std::holds_alternative<remote_protocol::StopAll>(*action);
    if (!stop) {
        const std::uint64_t limit = run.last_action_timed_out.load() ? 1 : in_flight_limit;
        if (run.pending_actions.load() >= limit) co_return co_await ex.send(ex.empty(http::status::service_unavailable));
    }
    auto [tx, rx] = runtime::oneshot::channel<bool>();
    auto reply = std::make_shared<runtime::oneshot::Sender<bool>>(std::move(tx));
    if (!run.context.events.send(engine::RemoteActionRequest{std::move(*action), std::move(reply)}))
        co_return co_await ex.send(ex.empty(http::status::service_unavailable));
    run.pending_actions.fetch_add(1);

    auto alarm = std::make_shared<Alarm>(ex.stream.get_executor());
    auto watch = std::make_shared<GoneWatch>();
    ex.stream.socket().async_read_some(asio::buffer(watch->data), [watch, alarm](boost::system::error_code ec, std::size_t n) {
        watch->done = true;
        watch->got = n;
        watch->half_closed = ec == asio::error::eof;
        watch->gone = ec && ec != asio::error::operation_aborted && !watch->half_closed;
        alarm->wake();
    });
    const auto timeout = run.context.hooks.action_reply_timeout;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    enum class End { Answered, Dropped, TimedOut, Gone } end = End::TimedOut;
    bool answer = false;
    bool counted = true;
    {
        auto receiver = std::move(rx);
        for (;;) {
            if (auto outcome = receiver.poll(alarm->waker())) {
                end = *outcome ? End::Answered : End::Dropped;
                answer = outcome->value_or(false);
                break;
            }
            if (watch->gone) {
                end = End::Gone;
                break;
            }
            if (watch->half_closed && counted) {
                // The action is still carried out and answered, but a client that has gone no
                // longer holds a place among the waiting actions.
                counted = false;
                run.pending_actions.fetch_sub(1);
            }
            if (std::chrono::steady_clock::now() >= deadline) break;
            co_await alarm->wait_until(deadline);
        }
        // Leaving the block drops the receiving side: the main window sees that nobody waits.
    }
    if (counted) run.pending_actions.fetch_sub(1);
    if (end != End::Gone && (counted || end != End::TimedOut)) run.last_action_timed_out.store(end == End::TimedOut);
    if (watch->half_closed) {
        ex.force_close = true;
        if (end == End::TimedOut) co_return co_await ex.send(ex.empty(http::status::service_unavailable));
    }

    if (!watch->done) {
        boost::system::error_code ignored;
        ex.stream.socket().cancel(ignored);
        while (!watch->done) co_await alarm->wait_until(std::chrono::steady_clock::now() + std::chrono::seconds(1));
    }
    if (watch->gone) co_return false;
    if (watch->got > 0) {
        // The client pipelined its next request: keep those bytes for the next read.
        auto room = ex.buffer.prepare(watch->got);
        asio::buffer_copy(room, asio::buffer(watch->data.data(), watch->got));
        ex.buffer.commit(watch->got);
    }
    switch (end) {
        case End::Answered:
            co_return co_await ex.send(ex.empty(answer ? http::status::no_content : http::status::conflict));
        case End::Dropped: co_return co_await ex.send(ex.empty(http::status::service_unavailable));
        case End::TimedOut:
            TLOG_WARN(log_target, "remote action not answered within {}: UI stalled, action abandoned",
                      duration_text(timeout));
            co_return co_await ex.send(ex.empty(http::status::service_unavailable));
        case End::Gone: break;
    }
    co_return false;
}

asio::awaitable<bool> login_route(Exchange& ex) {
    if (ex.logged_in()) co_return co_await ex.send(ex.empty(http::status::no_content));
    // Read before the check: should the password change meanwhile, the token is issued under the
    // old one and admits nothing.
    const std::string password = ex.run->context.password->get();
    if (auto status = ex.password_status()) co_return co_await ex.send(ex.empty(*status));
    // The right password: the client's cookie stands for it from now on.
    const auto token = ex.run->context.logins->issue(password);
    if (!token) co_return co_await ex.send(ex.empty(http::status::no_content));
    co_return co_await ex.send(ex.empty(http::status::no_content, http::field::set_cookie, login_cookie(*token)));
}

// Decimal milliseconds since 1970, "0" before it.
std::string clock_text(std::chrono::system_clock::time_point now) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    if (ms < 0) return "0";
    return std::to_string(ms);
}

asio::awaitable<bool> clock_route(Exchange& ex) {
    co_return co_await ex.send(
        ex.response(http::status::ok, "text/plain; charset=utf-8", clock_text(ex.run->context.hooks.wall_now())));
}

// The compressed form of a file named by its content: such a file never changes, so it is
// compressed once, not on every load of the page (the module is megabytes). Kept by the bytes'
// place in the installed file table, never by the request's spelling of the path, so the number
// of entries is bounded by the table.
std::optional<std::string> packed_asset(std::string_view body) {
    static std::mutex mutex;
    static std::map<std::pair<const char*, std::size_t>, std::optional<std::string>> packed;
    const std::lock_guard lock(mutex);
    auto [it, fresh] = packed.try_emplace(std::pair(body.data(), body.size()));
    if (fresh) it->second = gzip(body);
    return it->second;
}

asio::awaitable<bool> app_route(Exchange& ex, std::string_view path) {
    const auto answer = serve_asset(path);
    auto res = ex.response(static_cast<http::status>(answer.status), answer.content_type, std::string(answer.body),
                           answer.cache_control.empty() ? http::field::unknown : http::field::cache_control,
                           answer.cache_control);
    const auto ae = ex.header("accept-encoding");
    if (answer.immutable && ae && accepts_gzip(*ae) && compressible(answer.content_type, answer.body.size())) {
        if (auto packed = packed_asset(answer.body)) {
            res.body() = std::move(*packed);
            res.set(http::field::content_encoding, "gzip");
            res.set(http::field::vary, "accept-encoding");
        }
    }
    co_return co_await ex.send(std::move(res));
}

asio::awaitable<bool> dispatch(Exchange& ex) {
    const auto& req = ex.request();
    std::optional<std::string_view> host;
    if (auto it = req.find(http::field::host); it != req.end()) host = std::string_view(it->value());
    const std::string_view target(req.target());
    if (req.count(http::field::host) > 1) {
        // Which one names the desk is anybody's guess, and the host filter must not guess.
        ex.force_close = true;
        co_return co_await ex.send(ex.empty(http::status::bad_request));
    }
    if (!host_allowed(host, target)) co_return co_await ex.send(ex.empty(http::status::forbidden));

    const auto path = path_of(target);
    const auto method = req.method();
    for (const auto& entry : route_table) {
        if (entry.path != path) continue;
        const bool allowed = entry.get ? (method == http::verb::get || method == http::verb::head) : method == http::verb::post;
        if (!allowed)
            co_return co_await ex.send(
                ex.empty(http::status::method_not_allowed, http::field::allow, entry.get ? "GET,HEAD" : "POST"));
        switch (entry.route) {
            case Route::State: co_return co_await state_route(ex);
            case Route::Events: co_return co_await events_route(ex);
            case Route::Action: co_return co_await action_route(ex);
            case Route::Login: co_return co_await login_route(ex);
            case Route::Clock: co_return co_await clock_route(ex);
            case Route::Upload: co_return co_await upload_route(ex);
            case Route::Add: co_return co_await add_route(ex);
            case Route::Folder: co_return co_await folder_route(ex);
            case Route::FolderDone: co_return co_await folder_done_route(ex);
            case Route::Manifest:
                co_return co_await ex.send(
                    ex.response(http::status::ok, "application/manifest+json", std::string(manifest_text())));
            case Route::Icon: co_return co_await ex.send(ex.response(http::status::ok, "image/png", std::string(icon_png())));
            case Route::App: break;
        }
    }
    co_return co_await app_route(ex, path);
}

}  // namespace

// ---- Alarm ----

Alarm::Alarm(asio::any_io_executor ex) : timer_(ex) { signal_->alarm = this; }

Alarm::~Alarm() {
    // Waits for a wake that is posting right now, so it never touches the timer or its executor
    // after this.
    std::lock_guard lock(signal_->mutex);
    signal_->alarm = nullptr;
}

void Alarm::Signal::wake(std::uint64_t) {
    woken.store(true);
    std::lock_guard lock(mutex);
    if (!alarm) return;
    asio::post(alarm->timer_.get_executor(), [weak = alarm->weak_from_this()] {
        if (auto self = weak.lock()) self->timer_.cancel();
    });
}

asio::awaitable<void> Alarm::wait_until(std::chrono::steady_clock::time_point deadline) {
    if (signal_->woken.exchange(false)) co_return;
    timer_.expires_at(deadline);
    co_await timer_.async_wait(asio::as_tuple(asio::use_awaitable));
    signal_->woken.store(false);
}

// ---- Exchange ----

std::optional<std::string_view> Exchange::header(std::string_view name) const {
    const auto& req = request();
    auto it = req.find(boost::beast::string_view(name.data(), name.size()));
    if (it == req.end()) return std::nullopt;
    return std::string_view(it->value().data(), it->value().size());
}

std::string Exchange::peer_ip() const { return peer.address().to_string(); }

bool Exchange::logged_in() const {
    const auto tokens = login_tokens(field_values(request(), http::field::cookie));
    return run->context.logins->admits(tokens, run->context.password->get());
}

std::optional<http::status> Exchange::password_status() {
    // Before any lock-out record: a flood of guesses from other addresses never locks out a
    // client that has logged in.
    if (logged_in()) return std::nullopt;
    const auto given = header("x-remote-password");
    const auto verdict = run->password_failures.check(*run->context.password, peer_ip(), given);
    if (verdict == PasswordVerdict::Pass) return std::nullopt;
    // A request without a password is a page that has not asked for one yet, not a guess.
    if (given && !given->empty()) {
        if (auto started = run->password_guesses.occurred(peer_ip(), run->context.hooks.monotonic_now()))
            (void)run->context.events.send(engine::NoticeEvent{1, std::move(*started)});
    }
    return verdict == PasswordVerdict::TooManyRequests ? http::status::too_many_requests : http::status::unauthorized;
}

asio::awaitable<void> tell_ended_guessing(std::shared_ptr<RunState> run) {
    asio::steady_timer timer(co_await asio::this_coro::executor);
    for (;;) {
        timer.expires_after(std::chrono::seconds(1));
        co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
        for (auto& text : run->password_guesses.ended(run->context.hooks.monotonic_now()))
            (void)run->context.events.send(engine::NoticeEvent{0, std::move(text)});
    }
}

Response Exchange::response(http::status status, std::string_view content_type, std::string body, http::field extra,
                            std::string_view extra_value) const {
    Response res{status, request().version()};
    if (!content_type.empty()) res.set(http::field::content_type, content_type);
    if (extra != http::field::unknown) res.set(extra, extra_value);
    res.body() = std::move(body);
    return res;
}

Response Exchange::empty(http::status status, http::field extra, std::string_view extra_value) const {
    Response res{status, request().version()};
    if (extra != http::field::unknown) res.set(extra, extra_value);
    return res;
}

// Not a coroutine: the response moves into the exchange before any frame exists (g++ 12 copies
// class-type coroutine parameters unreliably).
asio::awaitable<bool> Exchange::send(Response res) {
    out = std::move(res);
    const auto& req = request();
    if (auto ae = header("accept-encoding"); ae && accepts_gzip(*ae) && out.find(http::field::content_encoding) == out.end()) {
        std::string_view type;
        if (auto it = out.find(http::field::content_type); it != out.end()) type = std::string_view(it->value());
        if (compressible(type, out.body().size())) {
            if (auto packed = gzip(out.body())) {
                out.body() = std::move(*packed);
                out.set(http::field::content_encoding, "gzip");
                out.set(http::field::vary, "accept-encoding");
            }
        }
    }
    out_keep_alive = req.keep_alive() && body_done && !force_close;
    out.keep_alive(out_keep_alive);
    out.prepare_payload();
    return req.method() == http::verb::head ? send_head() : send_whole();
}

asio::awaitable<bool> Exchange::send_whole() {
    boost::system::error_code ec;
    co_await http::async_write(stream, out, asio::redirect_error(asio::use_awaitable, ec));
    co_return out_keep_alive && !ec;
}

asio::awaitable<bool> Exchange::send_head() {
    boost::system::error_code ec;
    http::response_serializer<http::string_body> serializer{out};
    co_await http::async_write_header(stream, serializer, asio::redirect_error(asio::use_awaitable, ec));
    co_return out_keep_alive && !ec;
}

namespace {

// Bodies read whole (the JSON routes) may hold this much memory in all requests together; a
// body that does not fit is refused with 503 before it is read. Small bodies, as every real
// action is, are always read, so clients that fill the budget cannot stall the remote.
constexpr std::uint64_t body_budget = 32u << 20;
constexpr std::uint64_t small_body = 16u << 10;
// A body at least this large hands its memory back to the system once no large body is held.
constexpr std::uint64_t large_body = 1u << 20;

// A share of the body budget, returned when the request ends.
class BodyShare {
public:
    BodyShare(std::atomic<std::uint64_t>& held, std::uint64_t bytes) : held_(held), bytes_(bytes) {}
    ~BodyShare() {
        if (bytes_ == 0) return;
        if (held_.fetch_sub(bytes_) - bytes_ < large_body && bytes_ >= large_body) {
            // The process keeps what it frees (memory_policy): a client's large body is not
            // worth keeping once no other large one is held.
            ::malloc_trim(0);
        }
    }
    BodyShare(const BodyShare&) = delete;
    BodyShare& operator=(const BodyShare&) = delete;
    // Takes `bytes` when they fit the budget (small bodies always do).
    static std::optional<std::uint64_t> take(std::atomic<std::uint64_t>& held, std::uint64_t bytes) {
        if (bytes <= small_body) {
            held.fetch_add(bytes);
            return bytes;
        }
        auto now = held.load();
        do {
            if (now + bytes > body_budget) return std::nullopt;
        } while (!held.compare_exchange_weak(now, now + bytes));
        return bytes;
    }

private:
    std::atomic<std::uint64_t>& held_;
    std::uint64_t bytes_;
};

}  // namespace

asio::awaitable<void> Exchange::continue_if_expected() {
    const auto expect = header("expect").value_or("");
    if (body_done || request().version() < 11 || !boost::beast::iequals(expect, "100-continue")) co_return;
    static constexpr std::string_view interim = "HTTP/1.1 100 Continue\r\n\r\n";
    boost::system::error_code ec;
    co_await asio::async_write(stream, asio::buffer(interim), asio::redirect_error(asio::use_awaitable, ec));
}

void Exchange::pace_body(const BodyPace& pace) { stream.expires_at(pace.deadline()); }

asio::awaitable<core::expected<BodyText, BodyRefusal>> Exchange::read_json_body() {
    force_close = !body_done;  // a refused body is never read: the connection cannot carry on
    auto type = header("content-type");
    if (!type || !is_json_content_type(*type))
        co_return core::unexpected(BodyRefusal{415, std::string(reason_content_type)});
    const auto length = parser->content_length();
    if (length && *length > json_body_limit)
        co_return core::unexpected(
            BodyRefusal{413, std::string(reason_buffer) + ": length limit exceeded"});
    // A body of unknown length may grow to the limit.
    const auto share = BodyShare::take(run->body_bytes_held, length.value_or(json_body_limit));
    if (!share)
        co_return core::unexpected(BodyRefusal{503, std::string(reason_buffer) + ": too many large bodies at once"});
    // Held until the request ends: the body lives on while the route reads it.
    body_share = std::make_shared<BodyShare>(run->body_bytes_held, *share);
    co_await continue_if_expected();
    http::request_parser<JsonBody> body_parser{std::move(*parser)};
    body_parser.body_limit(json_body_limit);
    BodyPace pace(run->context.hooks);
    boost::system::error_code ec;
    while (!ec && !body_parser.is_done()) {
        pace_body(pace);
        const auto n = co_await http::async_read_some(stream, buffer, body_parser, asio::redirect_error(asio::use_awaitable, ec));
        pace.received += n;
    }
    stream.expires_never();
    if (ec == http::error::body_limit)
        co_return core::unexpected(BodyRefusal{413, std::string(reason_buffer) + ": length limit exceeded"});
    if (ec) co_return core::unexpected(BodyRefusal{400, std::string(reason_buffer) + ": " + ec.message()});
    body_done = true;
    force_close = false;
    co_return std::move(body_parser.get().body());
}

asio::awaitable<bool> Exchange::refuse_body(const BodyRefusal& refusal) {
    co_return co_await send(response(static_cast<http::status>(refusal.status), "text/plain; charset=utf-8", refusal.reason));
}

const http::request<http::empty_body>& Exchange::request() const { return *held_header; }

// ---- connection ----

namespace {

// What the header parser takes at most (its default limit).
constexpr std::size_t header_size_limit = 8192;

// The answer to a request whose header cannot be read: 431 for one over the size limit, 400 for
// any other malformed header. None when the client went away or was too slow.
std::optional<http::status> header_refusal(const boost::system::error_code& ec) {
    if (ec == http::error::header_limit) return http::status::request_header_fields_too_large;
    if (ec.category() != http::make_error_code(http::error::bad_method).category()) return std::nullopt;
    if (ec == http::error::end_of_stream || ec == http::error::partial_message) return std::nullopt;
    return http::status::bad_request;
}

// Whether the body's framing is one the server and any proxy before it read alike: a request
// with Transfer-Encoding is chunked, and chunked alone (the parser takes any list that ends in
// chunked, "identity, chunked" among them).
bool framing_acceptable(const http::request<http::empty_body>& request) {
    const auto codings = field_values(request, http::field::transfer_encoding);
    return codings.empty() || transfer_coding_acceptable(codings);
}

}  // namespace

asio::awaitable<void> serve_connection(tcp::socket socket, std::shared_ptr<RunState> run,
                                       std::unique_ptr<ConnectionTable::Entry> entry) {
    boost::beast::tcp_stream stream(std::move(socket));
    ConnectionBuffer buffer;
    boost::system::error_code ec;
    const auto peer = stream.socket().remote_endpoint(ec);
    if (ec) co_return;
    if (!entry->on_close([&stream] { stream.close(); })) co_return;  // chosen to make room before it started
    const auto& hooks = run->context.hooks;
    for (;;) {
        if (buffer.size() == 0) {
            // Idle until the next request begins: the accept loop may close the connection to
            // admit another, and the idle time-out closes it.
            entry->idle();
            stream.expires_after(hooks.idle_timeout);
            const auto [read_ec, n] = co_await stream.async_read_some(buffer.prepare(4096), asio::as_tuple(asio::use_awaitable));
            if (read_ec) break;
            buffer.commit(n);
            entry->busy();
        }
        http::request_parser<http::empty_body> parser;
        parser.body_limit(std::numeric_limits<std::uint64_t>::max());
        stream.expires_after(hooks.header_timeout);
        // The whole header is looked at before the parser reads it, which would unfold a folded
        // line into one field instead of refusing it. A header past the parser's limit is its to
        // refuse (431).
        std::optional<http::status> refused;
        for (std::size_t looked = 0;;) {
            const std::string_view bytes(static_cast<const char*>(buffer.data().data()), buffer.size());
            if (const auto length = header_length(bytes, looked)) {
                if (has_folded_line(bytes.substr(0, *length))) refused = http::status::bad_request;
                break;
            }
            if (bytes.size() > header_size_limit) break;
            looked = bytes.size();
            const auto [read_ec, n] = co_await stream.async_read_some(buffer.prepare(4096), asio::as_tuple(asio::use_awaitable));
            ec = read_ec;
            if (ec) break;
            buffer.commit(n);
        }
        if (!refused && !ec) {
            co_await http::async_read_header(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
            if (ec) refused = header_refusal(ec);
            else if (!framing_acceptable(parser.get())) refused = http::status::bad_request;
        }
        stream.expires_never();
        if (ec || refused) {
            if (refused) {
                http::response<http::empty_body> refusal{*refused, 11};
                refusal.keep_alive(false);
                refusal.prepare_payload();
                stream.expires_after(hooks.header_timeout);
                co_await http::async_write(stream, refusal, asio::redirect_error(asio::use_awaitable, ec));
            }
            break;
        }
        auto ex = std::make_unique<Exchange>(stream, buffer, run, peer, &parser, *entry);
        const bool keep = co_await dispatch(*ex);
        if (!keep) break;
    }
    stream.socket().shutdown(tcp::socket::shutdown_send, ec);
    // Reads what the client still sends for a moment before closing: a close with unread bytes
    // resets the connection, and the client could lose the answer it has not read yet.
    stream.expires_after(std::chrono::milliseconds(500));
    std::array<char, 4096> discard{};
    for (std::size_t drained = 0; drained < (256u << 10);) {
        const auto [read_ec, n] = co_await stream.async_read_some(asio::buffer(discard), asio::as_tuple(asio::use_awaitable));
        if (read_ec) break;
        drained += n;
    }
}

}  // namespace tolvane::server
