#pragma once
// The edit socket and the edit queue: every window's rendered edit batches travel to its page
// over one loopback websocket server per process, one batch in flight per connection, each
// acknowledged by the page with an empty binary message before the next is sent.
//
// Threads: the server's own thread accepts connections and runs their handshakes (each with a
// 2 s deadline, several at once, so a silent peer delays nobody); one sender thread per
// connection sends batches and waits for acknowledgements; the UI thread queues batches
// (WebviewEdits). The connection table is the only state they share, behind one lock that is
// never held across a wait. Boost.Beast stays inside edit_socket.cpp.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/expected.hpp"
#include "reactive/edits.hpp"
#include "runtime/oneshot.hpp"
#include "runtime/waker.hpp"

namespace webview_shell {

// One batch on its way to a page; `applied` completes when the page acknowledged it (dropping
// the message unsent completes it as dropped).
struct EditMessage {
    std::vector<std::uint8_t> bytes;
    runtime::oneshot::Sender<bool> applied;
};

// The upgrade request's target "/{webview id}/{client key}[/...][?...]": the webview id, or the
// refusal (400 "Bad Request: Invalid webview ID", 400 "Bad Request: Missing key", 403
// "Forbidden: Invalid key"). The key is compared in constant time.
struct EditSocketRefusal {
    int status;
    std::string text;
};
core::expected<std::uint32_t, EditSocketRefusal> parse_edit_socket_target(std::string_view target,
                                                                        std::string_view client_key);

class EditSocketServer {
public:
    // Binds 127.0.0.1 on a port the system chooses, with fresh keys, and starts the thread.
    static core::expected<std::shared_ptr<EditSocketServer>, std::string> start();
    ~EditSocketServer();
    EditSocketServer(const EditSocketServer&) = delete;
    EditSocketServer& operator=(const EditSocketServer&) = delete;

    // "ws://127.0.0.1:{port}/{webview id}/{client key}"
    std::string url_for(std::uint32_t webview_id) const;
    std::string server_key() const;
    std::string client_key() const;
    std::uint16_t port() const;

    // Process-wide webview ids: 0, 1, 2, ... never handed out twice.
    std::uint32_t next_webview_id();

    // Queues a batch for the webview: into its connection, or kept until the page connects.
    void queue(std::uint32_t webview_id, EditMessage message);
    // The webview id is finished (its window closed or its page was replaced): its queue is
    // dropped and its connection, if any, ends.
    void retire(std::uint32_t webview_id);

    // Location changes (a rebind after an accept failure): the generation grows by one each
    // time; a registered waker is woken once by the next change.
    std::uint64_t location_generation() const;
    void on_next_location_change(runtime::Waker waker);

    // Number of queued batches (not yet handed to a connection) and whether it is connected.
    struct EntryState {
        bool connected = false;
        std::size_t pending = 0;
        bool present = false;
    };
    EntryState entry_state(std::uint32_t webview_id) const;

    // Tests: makes the listener fail as an accept error would.
    void break_listener_for_test();

    struct Impl;

private:
    explicit EditSocketServer(std::shared_ptr<Impl> impl);
    std::shared_ptr<Impl> impl_;
};

// A window's side of the edit stream: its writer, its webview id and its one outstanding batch.
// UI thread only.
class WebviewEdits {
public:
    explicit WebviewEdits(std::shared_ptr<EditSocketServer> server);
    ~WebviewEdits();  // retires the webview id: the window is gone
    WebviewEdits(const WebviewEdits&) = delete;
    WebviewEdits& operator=(const WebviewEdits&) = delete;

    reactive::EditBatchWriter& writer() { return writer_; }
    std::uint32_t webview_id() const { return webview_id_; }
    std::string edit_socket_url() const { return server_->url_for(webview_id_); }
    std::string edit_socket_key() const { return server_->server_key(); }

    // Sends the writer's batch (even an empty one: the page answers every batch; the shell sends
    // none for a render that changed nothing).
    void queue_edits();
    // True when the last queued batch was acknowledged or given up; otherwise `waker` is woken
    // when it is.
    bool applied(const runtime::Waker& waker);
    // True once after each move of the edit socket; otherwise `waker` is woken by the next move.
    bool location_changed(const runtime::Waker& waker);
    // Recovery: a new webview id, a fresh writer, no outstanding batch; the old id is retired.
    void renew_webview_id();

private:
    std::shared_ptr<EditSocketServer> server_;
    std::uint32_t webview_id_;
    reactive::EditBatchWriter writer_;
    std::optional<runtime::oneshot::Receiver<bool>> pending_applied_;
    bool applied_seen_ = true;
    std::uint64_t location_seen_;
};

}  // namespace webview_shell
