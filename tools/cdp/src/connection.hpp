#pragma once
// The debugging WebSocket: commands out with ids, answers and events in. Reads
// run on the caller's thread inside waits that have a deadline; one read is
// always pending, so a wait that ends by its deadline leaves the stream sound
// for the next one.
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "cdp/browser.hpp"

namespace cdp {

class Connection {
public:
    // Connects to ws://127.0.0.1:<port><path>.
    static Result<std::unique_ptr<Connection>> open(unsigned short port, const std::string& path, Millis timeout);
    ~Connection();

    // `session` empty: the browser itself; else the attached target's session.
    Result<Json> call(std::string_view method, Json params, const std::string& session, Millis timeout);
    Result<Json> wait_event(std::string_view method, Millis timeout, const std::function<bool(const Json&)>& match);
    void drop_events(std::string_view method);
    void on_event(std::function<void(std::string_view, const Json&)> listener);
    bool broken() const;
    // Handles what arrives for `time` (events reach their listeners meanwhile).
    void pump(Millis time);

    struct State;

private:
    explicit Connection(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace cdp
