#pragma once
// What every screen of the web remote shares, provided once by the page's root:
//
//     reactive::provide_context(app);   // a RemoteApp
//
// - `RemoteHost`: what the page needs of the desk and of its browser (HTTP requests, the page's
//   storage, the console). The browser build implements it with fetch and localStorage; tests
//   with a scripted double. Tasks resolve on the UI thread.
// - `RemoteApp`: the snapshot store the desk's state and event stream fill, the row playback over
//   it, the page's own selection and the page's state (screen, theme, connection, prompt, notice).
//
// UI thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "reactive/signal.hpp"
#include "remote_protocol/remote_messages.hpp"
#include "runtime/clock.hpp"
#include "runtime/task.hpp"
#include "web_remote/action_status.hpp"
#include "web_remote/dezuvodo_batch.hpp"
#include "web_remote/page_selection.hpp"
#include "web_remote/password_header.hpp"
#include "web_remote/snapshot.hpp"
#include "web_remote/snapshot_playback.hpp"

namespace web_remote {

// The page's storage keeps the password under password_storage_key (password_header.hpp) and
// the theme under this key: "1" dark, "0" light. The start page's boot script reads the same key
// (and the companion app hands "#dark=1" over into it) to paint the right background before the
// program runs.
inline constexpr std::string_view theme_storage_key = "remote_dark_mode";

class RemoteHost {
public:
    virtual ~RemoteHost() = default;

    // POST /api/action with the stored password; the HTTP status, 0 when no answer came.
    virtual runtime::Task<int> send_action(remote_protocol::RemoteAction action) = 0;
    // POST /api/login with `password`: 204 right, 401 wrong, 429 locked out, 0 no answer.
    virtual runtime::Task<int> login(std::string password) = 0;
    // One request of a DeZuVodo batch; an upload's body is file `request.file` of the files the
    // page's user last picked or dropped.
    virtual runtime::Task<BatchAnswer> send_batch_request(BatchRequest request) = 0;

    virtual std::optional<std::string> stored(std::string_view key) const = 0;
    virtual void store(std::string_view key, std::string value) = 0;
    virtual void console_log(std::string line) = 0;
};

// The theme the page's storage holds: true for "1", false for "0", none for anything else.
std::optional<bool> stored_dark(const RemoteHost& host);

enum class RemoteScreen : std::uint8_t { List, Pads, Monitor };

struct RemoteApp {
    RemoteHost* host = nullptr;
    SnapshotStore snapshot;
    std::shared_ptr<SnapshotRowPlayback> playback;

    // The cue GO and stop act on (see PageSelection); written only through `select` and
    // `observe_snapshot`.
    reactive::Signal<std::optional<std::string>> selected{std::nullopt};
    reactive::Signal<RemoteScreen> screen{RemoteScreen::List};
    reactive::Signal<bool> dark{false};
    reactive::Signal<bool> connected{false};
    reactive::Signal<bool> password_prompt{false};
    reactive::Signal<std::string> notice{std::string()};
    // The group tab the list and the pads show (a group id; empty: every cue) and the pads' page,
    // kept here so they outlive a screen being hidden.
    reactive::Signal<std::string> active_group{std::string()};
    reactive::Signal<std::uint64_t> pad_view_index{std::uint64_t{0}};

    // The page's user chose a cue.
    void select(std::string cue_id);
    // After each applied snapshot: the selection follows the desk's when that changed.
    void observe_snapshot();
    // Sends the action and shows what its answer asks for (a notice, the prompt, a console line).
    runtime::Task<int> act(remote_protocol::RemoteAction action);

    // Logs in with the stored password (none: an empty one) when the page opens, so a desk with
    // a password asks for it before the user's first action: 401 opens the prompt, 429 says to
    // wait.
    runtime::Task<void> check_password();
    // Moves the playing cues' times on every `period` while any cue plays; runs until cancelled.
    runtime::Task<void> run_playback_clock(runtime::Duration period);

    PageSelection page_selection;
};

}  // namespace web_remote
