#pragma once
// A page whose script replies the test gives by hand, in any order and at any time, so a reply
// can arrive after the state it measured has gone. Every evaluation is kept with what the
// component sent it, except those of the scripts a test leaves aside (`ignored`).
#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reactive/mounted_element.hpp"
#include "reactive/test_renderer.hpp"
#include "reactive/virtual_dom.hpp"
#include "runtime/oneshot.hpp"

namespace menus_test {

class ScriptedPage final : public reactive::Document {
public:
    struct Run {
        std::string script;
        std::vector<std::string> sent;
        std::optional<runtime::oneshot::Sender<std::string>> reply;
    };

    std::shared_ptr<reactive::Evaluator> eval(std::string script) override {
        auto [tx, rx] = runtime::oneshot::channel<std::string>();
        const bool kept = std::find(ignored.begin(), ignored.end(), script) == ignored.end();
        auto run = std::make_shared<Run>(Run{std::move(script), {}, std::move(tx)});
        if (kept) runs.push_back(run);
        return std::make_shared<Evaluation>(run, std::move(rx));
    }
    void set_title(std::string) override {}

    // The script of evaluation `i` sends `json` (it has waited for it until now).
    void answer(std::size_t i, std::string json) { runs.at(i)->reply->send(std::move(json)); }
    // Evaluation `i` ends without sending anything.
    void fail(std::size_t i) { runs.at(i)->reply.reset(); }

    // For TestRenderer's `prepare`: this page becomes the window's document.
    static std::shared_ptr<ScriptedPage> install(reactive::VirtualDom& dom) {
        auto page = std::make_shared<ScriptedPage>();
        dom.provide_root_context(reactive::DocumentHandle(page));
        return page;
    }

    std::vector<std::shared_ptr<Run>> runs;
    std::vector<std::string_view> ignored;

private:
    class Evaluation final : public reactive::Evaluator {
    public:
        Evaluation(std::shared_ptr<Run> run, runtime::oneshot::Receiver<std::string> rx)
            : run_(std::move(run)), rx_(std::move(rx)) {}
        core::expected<void, reactive::EvalError> send(std::string json) override {
            run_->sent.push_back(std::move(json));
            return {};
        }
        runtime::Task<core::expected<std::string, reactive::EvalError>> recv() override {
            std::optional<std::string> value = co_await rx_;
            if (!value) co_return core::unexpected(reactive::EvalError{reactive::EvalError::Kind::recv, "closed"});
            co_return std::move(*value);
        }
        runtime::Task<core::expected<std::string, reactive::EvalError>> join() override {
            co_return core::unexpected(reactive::EvalError{reactive::EvalError::Kind::recv, "no return value"});
        }

    private:
        std::shared_ptr<Run> run_;
        runtime::oneshot::Receiver<std::string> rx_;
    };
};

}  // namespace menus_test
