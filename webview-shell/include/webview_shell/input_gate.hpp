#pragma once
// The order of a window's native input on its way to the page. Two things could lose or reorder
// what the operator does:
//  - input made before the page holds its elements (a window shown and typed into at once) would
//    reach an empty page: while held, everything is kept and later released in arrival order;
//  - the web view queues keys and pointer buttons apart and sends a button only after the page
//    has taken the pointer event before it, so under load a key typed after a click reached the
//    page first (Ctrl+A landed before the click that focused the field). A key therefore waits
//    while a button the view was given has not yet been seen by the page, and so does anything
//    that arrives behind a waiting key.
// The host calls passed() for each button it lets through, page_saw_button() when the page
// reports a button, and gives up on unseen buttons after a deadline of its own (a press the page
// never sees, on a page that went away). UI thread only; Event is a move-only owner of one event.
#include <cstddef>
#include <deque>
#include <optional>
#include <utility>

namespace webview_shell {

enum class InputKind { Key, Button, Pointer };  // Pointer: moves, wheel turns, touches

template <class Event>
class InputGate {
public:
    // Held: nothing passes until released.
    void hold(bool hold) { holding_ = hold; }
    bool holding() const { return holding_; }

    // Whether an arriving event must be kept (keep() it) instead of passing now.
    bool must_wait(InputKind kind) const {
        return holding_ || !kept_.empty() || (kind == InputKind::Key && unseen_buttons_ > 0);
    }
    void keep(InputKind kind, Event event) { kept_.emplace_back(kind, std::move(event)); }
    // An event went to the view (arriving or released).
    void passed(InputKind kind) {
        if (kind == InputKind::Button) ++unseen_buttons_;
    }

    void page_saw_button() {
        if (unseen_buttons_ > 0) --unseen_buttons_;
    }
    void forget_unseen_buttons() { unseen_buttons_ = 0; }
    std::size_t unseen_buttons() const { return unseen_buttons_; }

    // The next kept event that may go now, counted as passed; none while held, when nothing is
    // kept, or when the first kept one is a key behind an unseen button.
    std::optional<std::pair<InputKind, Event>> next() {
        if (holding_ || kept_.empty()) return std::nullopt;
        if (kept_.front().first == InputKind::Key && unseen_buttons_ > 0) return std::nullopt;
        auto out = std::move(kept_.front());
        kept_.pop_front();
        passed(out.first);
        return out;
    }

private:
    bool holding_ = false;
    std::size_t unseen_buttons_ = 0;
    std::deque<std::pair<InputKind, Event>> kept_;
};

}  // namespace webview_shell
