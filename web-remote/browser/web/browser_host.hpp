#pragma once
// The web remote's RemoteHost in the browser: requests through fetch() (answers resume the waiting
// task on the UI executor), the page's localStorage and console. Upload bodies are File objects
// the page keeps in `window.remoteFiles`, the files last picked or dropped, in the order of a
// DeZuVodo batch (web-remote/page/files.js); an upload request's `file` indexes that list.
//
// The desk's state: `connect` fetches GET /api/state once, then listens to
// EventSource("/api/events"); every snapshot is merged into the app's store, "{}" being an empty
// show. A dropped stream sets `connected` false and is opened again after a bounded backoff
// (ReconnectBackoff). Each time the stream opens, the clock offset is measured again from a few GET
// /api/clock round trips and handed to the row playback and to `window.clockOffset`, which the
// page's progress animation adds to its own clock. WebAssembly build only; one host per page.
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/executor.hpp"
#include "web_remote/remote_app.hpp"
#include "web_remote/snapshot.hpp"
#include "web_remote_browser/reconnect_backoff.hpp"

namespace web_remote {

struct HttpAnswer {
    int status = 0;  // 0: no answer (the connection broke)
    std::string body;
};

struct HttpCall {
    std::string method = "GET";
    std::string path;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::optional<std::size_t> file;  // the body is window.remoteFiles[file]
};

// One fetch(); resumes on the UI executor.
runtime::Task<HttpAnswer> http_call(HttpCall call);

class BrowserRemoteHost final : public RemoteHost {
public:
    explicit BrowserRemoteHost(runtime::UiExecutor& executor) : executor_(executor) {}
    ~BrowserRemoteHost() override;

    runtime::Task<int> send_action(remote_protocol::RemoteAction action) override;
    runtime::Task<int> login(std::string password) override;
    runtime::Task<BatchAnswer> send_batch_request(BatchRequest request) override;
    std::optional<std::string> stored(std::string_view key) const override;
    void store(std::string_view key, std::string value) override;
    void console_log(std::string line) override;

    // Starts following the desk's state into `app` (kept until the host ends).
    void connect(RemoteApp& app);

    // From the page's EventSource: 0 opened, 1 a message (`data`), 2 an error (the stream dropped).
    void stream_event(int kind, std::string_view data);

private:
    void apply(std::string_view snapshot);
    void open_stream();
    runtime::Task<void> load_state();
    runtime::Task<void> measure_clock();
    runtime::Task<void> reopen_after(std::chrono::milliseconds wait);

    runtime::UiExecutor& executor_;
    RemoteApp* app_ = nullptr;
    // One reader for the state route and the stream: each document is read against the last one.
    SnapshotReader snapshot_reader_;
    ReconnectBackoff backoff_;
    runtime::JoinHandle<void> loading_;
    runtime::JoinHandle<void> reopening_;
    runtime::JoinHandle<void> clock_;
};

}  // namespace web_remote
