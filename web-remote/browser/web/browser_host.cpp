/*
 * Connects the remote's UI to the browser: HTTP through fetch, the desk's event stream, local
 * storage and the console. JavaScript functions start the work and two exported C functions bring
 * the results back: an HTTP answer finds its waiting coroutine by id in the pending table, a
 * stream event goes to the one connected host. After connect, the host loads the state, checks the
 * password and then opens the stream. From there stream events apply snapshots, start clock
 * measurements and schedule reconnects.
 */
#include "browser_host.hpp"

#include <emscripten/emscripten.h>

#include <array>
#include <unordered_map>

#include "core/duration.hpp"
#include "runtime/oneshot.hpp"
#include "runtime/time.hpp"
#include "web_remote_browser/action_body.hpp"
#include "web_remote_browser/clock_sync.hpp"

namespace web_remote {
namespace {

// clang-format off
// Headers travel as name, value, name, value... separated by "\n": header texts never hold a
// line break.
EM_JS(void, js_fetch, (int id, const char* method, const char* path, const char* headers, const char* body, int file), {
    const init = { method: UTF8ToString(method), headers: {}, cache: "no-store" };
    const lines = UTF8ToString(headers).split("\n");
    for (let i = 0; i + 1 < lines.length; i += 2) init.headers[lines[i]] = lines[i + 1];
    if (file >= 0) {
        // A file is named by its index in window.remoteFiles, so its bytes are not copied through
        // the program's memory here. An index without a file sends an empty body.
        const files = window.remoteFiles || [];
        init.body = files[file] || new Blob([]);
    } else if (init.method !== "GET") {
        // fetch rejects a GET that has a body, even an empty one, so none is set for it.
        init.body = UTF8ToString(body);
    }
    const answer = (status, text) => {
        const size = lengthBytesUTF8(text) + 1;
        const at = _malloc(size);
        stringToUTF8(text, at, size);
        _tolvane_http_answer(id, status, at);
        _free(at);
    };
    fetch(UTF8ToString(path), init)
        .then((r) => r.text().then((text) => answer(r.status, text), () => answer(r.status, "")))
        .catch(() => answer(0, ""));
});

// Opens the stream and replaces one still open. The kinds told to the program are 0 for opened, 1
// for a message and 2 for dropped. tell compares its stream with the current one, so late events
// of a replaced stream go nowhere.
EM_JS(void, js_open_stream, (), {
    if (!Module.remotePageHooks) {
        Module.remotePageHooks = true;
        // A page the browser keeps for going back must not keep its stream: the browser gives a
        // host only a few connections, and new loads of the remote would wait for them. Shown
        // again, the page hears of a dropped stream and opens a new one.
        window.addEventListener("pagehide", (e) => {
            if (!e.persisted || !Module.remoteStream) return;
            Module.remoteStream.close();
            Module.remoteStream = null;
        });
        // Closing an EventSource raises no error event, so the drop is reported here by hand, with
        // a single zero byte as its empty text.
        window.addEventListener("pageshow", (e) => {
            if (!e.persisted || Module.remoteStream) return;
            const at = _malloc(1);
            HEAPU8[at] = 0;
            _tolvane_stream_event(2, at);
            _free(at);
        });
    }
    if (Module.remoteStream) Module.remoteStream.close();
    const stream = new EventSource("/api/events");
    Module.remoteStream = stream;
    const tell = (kind, text) => {
        if (Module.remoteStream !== stream) return;
        const size = lengthBytesUTF8(text) + 1;
        const at = _malloc(size);
        stringToUTF8(text, at, size);
        _tolvane_stream_event(kind, at);
        _free(at);
    };
    stream.onopen = () => tell(0, "");
    stream.onmessage = (e) => tell(1, e.data);
    // The page reopens the stream itself, on its own schedule: the browser's retry is stopped.
    stream.onerror = () => { tell(2, ""); stream.close(); };
});
// Clearing the handle also silences the closed stream, since tell checks against it.
EM_JS(void, js_close_stream, (), {
    if (Module.remoteStream) Module.remoteStream.close();
    Module.remoteStream = null;
});

// Returns the UTF-8 length without the final zero, or -1 when the key is absent or storage cannot
// be read. The text is written only if it fits whole, so a result of `room` or more means nothing
// was written.
EM_JS(int, js_storage_get, (const char* key, char* out, int room), {
    let value = null;
    try { value = window.localStorage.getItem(UTF8ToString(key)); } catch (e) {}
    if (value === null) return -1;
    const size = lengthBytesUTF8(value);
    if (size + 1 <= room) stringToUTF8(value, out, room);
    return size;
});
// Storage can throw when it is full or blocked; the value is then not kept and the caller is not
// told.
EM_JS(void, js_storage_set, (const char* key, const char* value), {
    try { window.localStorage.setItem(UTF8ToString(key), UTF8ToString(value)); } catch (e) {}
});
EM_JS(void, js_console_log, (const char* line), { console.log(UTF8ToString(line)); });
EM_JS(void, js_set_clock_offset, (double ms), { window.clockOffset = ms; });
// clang-format on

struct Pending {
    // Calls waiting for their answer; an entry leaves when its answer arrives.
    std::unordered_map<int, runtime::oneshot::Sender<HttpAnswer>> calls;
    int next_id = 1;
};
Pending& pending() {
    static Pending p;
    return p;
}

// The host that stream events go to: connect sets it, and the destructor clears it if it is still
// the same one.
BrowserRemoteHost* the_host = nullptr;

// One header gives name, break, value, break. Splitting that yields a third, empty item, which
// js_fetch's pair loop skips.
std::string joined_headers(const std::vector<std::pair<std::string, std::string>>& headers) {
    std::string out;
    for (const auto& [name, value] : headers) out += name + "\n" + value + "\n";
    return out;
}

}  // namespace

// Resolves for failures too: no connection gives status 0, and a body that cannot be read gives
// the real status with empty text.
runtime::Task<HttpAnswer> http_call(HttpCall call) {
    auto [tx, rx] = runtime::oneshot::channel<HttpAnswer>();
    const int id = pending().next_id++;
    // Registered before the fetch starts, since an answer whose id is not in the table is
    // discarded.
    pending().calls.emplace(id, std::move(tx));
    const std::string headers = joined_headers(call.headers);
    // The pointers need to last only for this call: js_fetch turns the texts into JavaScript
    // strings before it returns.
    js_fetch(id, call.method.c_str(), call.path.c_str(), headers.c_str(), call.body.c_str(),
             call.file ? static_cast<int>(*call.file) : -1);
    std::optional<HttpAnswer> answer = co_await rx.recv();
    co_return answer ? std::move(*answer) : HttpAnswer{};
}

BrowserRemoteHost::~BrowserRemoteHost() {
    // If another host has connected since, the stream is that one's and must stay open.
    if (the_host == this) {
        the_host = nullptr;
        js_close_stream();
    }
}

runtime::Task<int> BrowserRemoteHost::send_action(remote_protocol::RemoteAction action) {
    HttpCall call{"POST", "/api/action", {{"Content-Type", "application/json"}}, action_body(action), std::nullopt};
    // Read from storage for each action, so a password stored later takes effect with the next
    // one.
    if (auto header = password_header(stored(password_storage_key).value_or("")))
        call.headers.push_back(std::move(*header));
    co_return (co_await http_call(std::move(call))).status;
}

runtime::Task<int> BrowserRemoteHost::login(std::string password) {
    HttpCall call{"POST", "/api/login", {}, {}, std::nullopt};
    // Uses the password given, not the stored one, and stores nothing; the caller acts on the
    // status.
    if (auto header = password_header(password)) call.headers.push_back(std::move(*header));
    co_return (co_await http_call(std::move(call))).status;
}

runtime::Task<BatchAnswer> BrowserRemoteHost::send_batch_request(BatchRequest request) {
    // When a file is set, js_fetch sends it in place of json_body.
    HttpAnswer answer = co_await http_call(HttpCall{"POST", std::move(request.path), std::move(request.headers),
                                                    std::move(request.json_body), request.file});
    co_return BatchAnswer{answer.status, std::move(answer.body)};
}

std::optional<std::string> BrowserRemoteHost::stored(std::string_view key) const {
    const std::string name(key);
    // Room for 255 bytes and the zero. A value of 300 bytes returns 300 unwritten, and the second
    // call offers 301.
    std::string value(256, '\0');
    int size = js_storage_get(name.c_str(), value.data(), static_cast<int>(value.size()));
    if (size < 0) return std::nullopt;
    if (static_cast<std::size_t>(size) + 1 > value.size()) {
        value.assign(static_cast<std::size_t>(size) + 1, '\0');
        size = js_storage_get(name.c_str(), value.data(), static_cast<int>(value.size()));
        if (size < 0) return std::nullopt;
    }
    value.resize(static_cast<std::size_t>(size));
    return value;
}

void BrowserRemoteHost::store(std::string_view key, std::string value) {
    js_storage_set(std::string(key).c_str(), value.c_str());
}

void BrowserRemoteHost::console_log(std::string line) { js_console_log(line.c_str()); }

void BrowserRemoteHost::connect(RemoteApp& app) {
    app_ = &app;
    // Set before loading starts, because loading ends by opening the stream, whose events reach
    // the host only through this pointer.
    the_host = this;
    loading_ = executor_.spawn(load_state());
}

runtime::Task<void> BrowserRemoteHost::load_state() {
    HttpAnswer answer = co_await http_call(HttpCall{"GET", "/api/state", {}, {}, std::nullopt});
    if (answer.status == 200) apply(answer.body);
    if (app_) co_await app_->check_password();
    // The stream repeats the present state when it opens, so a failed first request costs nothing.
    open_stream();
}

void BrowserRemoteHost::open_stream() { js_open_stream(); }

void BrowserRemoteHost::apply(std::string_view snapshot) {
    if (!app_) return;
    // A snapshot that cannot be read is logged and observe_snapshot is skipped; the stream goes
    // on.
    if (auto applied = snapshot_reader_.apply(app_->snapshot, snapshot); !applied) {
        console_log("remote: state not read: " + applied.error());
        return;
    }
    app_->observe_snapshot();
}

void BrowserRemoteHost::stream_event(int kind, std::string_view data) {
    if (!app_) return;
    switch (kind) {
        case 0:
            // Runs on every opening, reconnects included, so the waits start over and the clock is
            // measured afresh.
            backoff_.reset();
            app_->connected.set_if_different(true);
            clock_ = executor_.spawn(measure_clock());
            return;
        case 1: apply(data); return;
        default:
            app_->connected.set_if_different(false);
            // The JavaScript side closes a failed stream, so this task is what opens the next.
            // Failures in a row wait 250, 500, 1000, 2000, 4000 and then 5000 ms.
            reopening_ = executor_.spawn(reopen_after(backoff_.next()));
            return;
    }
}

runtime::Task<void> BrowserRemoteHost::reopen_after(std::chrono::milliseconds wait) {
    co_await runtime::sleep(wait);
    open_stream();
}

runtime::Task<void> BrowserRemoteHost::measure_clock() {
    constexpr std::size_t rounds = 5;
    std::array<ClockSample, rounds> samples{};
    // The rounds run one after another, so they do not lengthen each other's round trips. A failed
    // one leaves desk_ms empty and is passed over; if all five fail, the earlier offset stays.
    for (ClockSample& s : samples) {
        s.sent_ms = core::wall_clock_millis();
        HttpAnswer answer = co_await http_call(HttpCall{"GET", "/api/clock", {}, {}, std::nullopt});
        s.received_ms = core::wall_clock_millis();
        if (answer.status == 200) s.desk_ms = parse_clock_text(answer.body);
    }
    if (auto offset = clock_offset_ms(samples); offset && app_) {
        if (app_->playback) app_->playback->set_clock_offset_ms(*offset);
        js_set_clock_offset(static_cast<double>(*offset));
    }
}

}  // namespace web_remote

extern "C" EMSCRIPTEN_KEEPALIVE void tolvane_http_answer(int id, int status, const char* body) {
    auto& calls = web_remote::pending().calls;
    auto it = calls.find(id);
    if (it == calls.end()) return;
    // Taken out and erased before sending: send may resume the waiting coroutine, which can start
    // another call and change the table.
    auto sender = std::move(it->second);
    calls.erase(it);
    (void)sender.send(web_remote::HttpAnswer{status, body});
}

// The JavaScript caller frees `data` once this returns, so the host must finish with it during the
// call. With no host connected the event is dropped.
extern "C" EMSCRIPTEN_KEEPALIVE void tolvane_stream_event(int kind, const char* data) {
    if (web_remote::the_host) web_remote::the_host->stream_event(kind, data);
}
