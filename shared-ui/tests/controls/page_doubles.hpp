/*
 * Lets a test decide when and in what order a page replies. The test mounts a pending element on a
 * rendered node, sends the event that measures it, and later answers the waiting request by index.
 * The document double returns one fixed reply to each script and keeps the scripts for checking.
 * The small builders at the end make the event data to dispatch.
 */
#pragma once
// Page doubles for control tests: an element whose rectangle arrives when the test says so (or
// never), and a page that answers "tarsin.send(window.innerHeight)" with a chosen height.
#include <any>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "reactive/event_data.hpp"
#include "reactive/mounted_element.hpp"
#include "reactive/test_renderer.hpp"
#include "runtime/oneshot.hpp"

namespace controls_test {

using reactive::ClientRect;
using reactive::ElementResult;
using reactive::OperationFailed;
using RectReply = core::expected<ClientRect, OperationFailed>;

inline OperationFailed gone() { return {"Failed to query the element", "FailedToQuery"}; }

// Each client_rect() waits until the test answers it with answer(i, ...).
class PendingElement final : public reactive::MountedElement {
public:
    explicit PendingElement(std::uint32_t id) : id_(id) {}
    std::uint32_t id() const override { return id_; }
    // Holds a PendingElement*, so a cast back must name exactly that pointer type.
    std::any as_any() override { return this; }
    // Waits at the receiver while the matching sender sits in `requests_`. A sender dropped
    // without an answer ends the wait with the same failure as an element that is gone.
    ElementResult<ClientRect> client_rect() override {
        auto [tx, rx] = runtime::oneshot::channel<RectReply>();
        requests_.push_back(std::move(tx));
        auto reply = co_await rx;
        if (!reply) co_return core::unexpected(gone());
        co_return std::move(*reply);
    }
    ElementResult<std::pair<double, double>> scroll_offset() override { co_return core::unexpected(gone()); }
    ElementResult<std::pair<double, double>> scroll_size() override { co_return core::unexpected(gone()); }
    ElementResult<void> scroll_into_view(reactive::ScrollIntoViewOptions) override {
        co_return core::unexpected(gone());
    }
    ElementResult<void> scroll(double, double, reactive::ScrollBehavior) override { co_return core::unexpected(gone()); }
    ElementResult<void> set_focus(bool) override { co_return core::unexpected(gone()); }

    std::size_t requests() const { return requests_.size(); }
    // Requests count from 0 in the order they were made, and answered ones stay in the list, so
    // indexes do not shift. An index with no request throws.
    void answer(std::size_t i, RectReply reply) { requests_.at(i).send(std::move(reply)); }

private:
    std::uint32_t id_;
    std::vector<runtime::oneshot::Sender<RectReply>> requests_;
};

// Gives the element matched by `selector` a handle whose rectangles the test answers.
inline std::shared_ptr<PendingElement> mount_pending(reactive::TestRenderer& r, std::string_view selector) {
    std::uint32_t id = r.id_of(selector);
    auto element = std::make_shared<PendingElement>(id);
    // The element must already be rendered, and this has to come before the event that measures
    // it, or that measurement will not reach the double.
    r.dispatch(id, "mounted", reactive::MountedData{element, id});
    return element;
}

// A page whose script values are JSON `reply` (for recv) and null (for join).
class AnsweringDocument final : public reactive::Document {
public:
    explicit AnsweringDocument(std::string reply) : reply_(std::move(reply)) {}
    std::shared_ptr<reactive::Evaluator> eval(std::string script) override {
        scripts.push_back(std::move(script));
        // Each script gets its own evaluator with a copy of the reply.
        return std::make_shared<Answer>(reply_);
    }
    void set_title(std::string) override {}
    std::vector<std::string> scripts;

private:
    struct Answer final : reactive::Evaluator {
        explicit Answer(std::string r) : reply(std::move(r)) {}
        core::expected<void, reactive::EvalError> send(std::string) override { return {}; }
        runtime::Task<core::expected<std::string, reactive::EvalError>> recv() override { co_return reply; }
        runtime::Task<core::expected<std::string, reactive::EvalError>> join() override {
            co_return std::string("null");
        }
        std::string reply;
    };
    std::string reply_;
};

inline reactive::PointerData pointer(std::string type, double client_x = 0, double offset_x = 0) {
    reactive::PointerData p;
    p.pointer_type = std::move(type);
    p.client_x = client_x;
    p.offset_x = offset_x;
    return p;
}

// Numbered as in the DOM: 0 is the primary button, 1 the middle and 2 the secondary.
inline reactive::MouseData mouse_button(std::int64_t button) {
    reactive::MouseData m;
    m.button = button;
    return m;
}

}  // namespace controls_test
