#pragma once
// The desk and browser as the web remote's tests script them: every action is answered with
// `status`, every login with the next of `login_answers` (204 when none is left), a DeZuVodo
// request with nothing; actions, logins and console lines are kept, storage is a map. Tests that
// need more (held answers, batch scripts) derive and override.
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "web_remote/remote_app.hpp"

namespace web_remote::test_support {

struct RecordingHost : RemoteHost {
    int status = 204;
    std::vector<remote_protocol::RemoteAction> sent;
    std::deque<int> login_answers;
    std::vector<std::string> logins;
    std::vector<std::string> console;
    std::map<std::string, std::string, std::less<>> storage;

    runtime::Task<int> send_action(remote_protocol::RemoteAction action) override {
        sent.push_back(std::move(action));
        co_return status;
    }
    runtime::Task<int> login(std::string password) override {
        logins.push_back(std::move(password));
        int answer = 204;
        if (!login_answers.empty()) {
            answer = login_answers.front();
            login_answers.pop_front();
        }
        co_return answer;
    }
    runtime::Task<BatchAnswer> send_batch_request(BatchRequest) override { co_return BatchAnswer{}; }
    std::optional<std::string> stored(std::string_view key) const override {
        auto it = storage.find(key);
        return it == storage.end() ? std::nullopt : std::optional(it->second);
    }
    void store(std::string_view key, std::string value) override { storage[std::string(key)] = std::move(value); }
    void console_log(std::string line) override { console.push_back(std::move(line)); }
};

}  // namespace web_remote::test_support
