#pragma once
// A page whose evaluations the test feeds: each keeps a sender for the messages its script would
// send back (`tarsin.send`), so a test plays the window input bridge's messages by hand. The page
// generation is a signal, as in a real window.
#include <memory>
#include <string>
#include <vector>

#include "reactive/mounted_element.hpp"
#include "reactive/signal.hpp"
#include "runtime/mpsc.hpp"

namespace shared_ui::testing {

class FedPage final : public reactive::Document {
public:
    struct Evaluation {
        std::string script;
        runtime::mpsc::UnboundedSender<std::string> to_app;
    };

    std::shared_ptr<reactive::Evaluator> eval(std::string script) override {
        auto [tx, rx] = runtime::mpsc::unbounded_channel<std::string>();
        evaluations.push_back(Evaluation{script, tx});
        return std::make_shared<Fed>(std::move(rx));
    }
    void set_title(std::string) override {}
    std::uint32_t page_generation() override { return generation.read(); }

    std::vector<std::string> scripts() const {
        std::vector<std::string> out;
        for (const auto& e : evaluations) out.push_back(e.script);
        return out;
    }

    std::vector<Evaluation> evaluations;
    reactive::Signal<std::uint32_t> generation{0u};

private:
    class Fed final : public reactive::Evaluator {
    public:
        explicit Fed(runtime::mpsc::Receiver<std::string> rx) : rx_(std::move(rx)) {}
        core::expected<void, reactive::EvalError> send(std::string) override { return {}; }
        runtime::Task<core::expected<std::string, reactive::EvalError>> recv() override {
            auto value = co_await rx_.recv();
            if (!value) co_return core::unexpected(reactive::EvalError{reactive::EvalError::Kind::recv, "closed"});
            co_return std::move(*value);
        }
        runtime::Task<core::expected<std::string, reactive::EvalError>> join() override {
            co_return core::unexpected(reactive::EvalError{});
        }

    private:
        runtime::mpsc::Receiver<std::string> rx_;
    };
};

}  // namespace shared_ui::testing
