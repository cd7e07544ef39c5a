/*
 * Moves a window's single alert between closed, asking and busy, and carries the operator's answer
 * back to the flow that asked. show_alert puts a new sender into the store and hands out its
 * receiver; alert_respond closes the alert and sends the choice through that sender. Busy and
 * progress alerts have no answer: there, Cancel raises a shared flag and the alert stays up until
 * it is closed or replaced. Code that swaps the sender must leave a non-null one behind, because
 * alert_respond uses it unchecked.
 */
#include "engine/state/alert_store.hpp"

#include "runtime/time.hpp"

namespace tolvane::engine::state {
namespace {

// A fresh reply channel whose receiving end nobody holds.
std::shared_ptr<AlertReplySender> orphan_reply() {
    // The receiver is destroyed on return, so whatever is sent here reaches nobody.
    auto [tx, rx] = runtime::oneshot::channel<AlertReply>();
    return std::make_shared<AlertReplySender>(std::move(tx));
}

constexpr std::string_view licenses_text =
    "WMA playback uses a WMA decoder library ported from FFmpeg's WMA decoder, licensed under the "
    "GNU Lesser General Public License 2.1 or later.\n"
    "Source: https://ffmpeg.org/\n\n"
    "The interface font is Inter, licensed under the SIL Open Font License 1.1.\n"
    "Source: https://github.com/rsms/inter";

}  // namespace

std::string escape_html(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // One pass over the input, so the ampersands of the entities are not escaped again: "<&"
    // becomes "&lt;&amp;". Bytes of multi-byte UTF-8 characters never equal these ASCII signs and
    // pass unchanged.
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

AlertQuestion danger_question(std::string title, std::string message, std::string confirm_label) {
    return AlertQuestion{std::move(title), std::move(message), std::move(confirm_label), std::nullopt,
                         AlertButtonStyle::Danger, true, std::nullopt};
}

AlertReplyReceiver show_alert(const AlertLens& alert, AlertQuestion q) {
    auto [tx, rx] = runtime::oneshot::channel<AlertReply>();
    alert.update([&](AlertStore& a) {
        a.reply = std::make_shared<AlertReplySender>(std::move(tx));  // the earlier flow's wait ends
        a.open = true;
        a.busy = false;
        a.title = std::move(q.title);
        a.confirm_label = std::move(q.confirm_label);
        a.message = std::move(q.message);
        // Otherwise progress text of an earlier alert would remain under the new message.
        a.message_html.reset();
        a.second_label = std::move(q.second_label);
        a.style = q.style;
        a.cancellable = q.cancellable;
        a.text_input = std::move(q.text_input);
    });
    // A structured binding is not moved implicitly on return, so the move must be written out.
    return std::move(rx);
}

// Takes the receiver by value so that it lives in the coroutine's own frame while suspended.
runtime::Task<std::optional<AlertReply>> wait_alert_reply(AlertReplyReceiver receiver) {
    co_return co_await std::move(receiver);
}

void alert_respond(const AlertLens& alert, AlertChoice choice) {
    const AlertStore& now = alert.peek();
    // A busy alert never closes here. Cancel with a flag only raises the flag and changes the
    // text; the other choices, and Cancel without a flag, do nothing.
    if (now.busy) {
        if (now.cancel_flag && choice == AlertChoice::Cancel) {
            alert.update([](AlertStore& a) {
                a.cancel_flag->store(true);
                a.message = "Cancelling\u2026";
            });
        }
        return;
    }
    // The sender is copied out and used after the update, when the alert is already closed. A flow
    // that shows its next alert on receiving the answer therefore does not have it closed by this
    // call.
    std::shared_ptr<AlertReplySender> reply;
    std::optional<std::string> text;
    alert.update([&](AlertStore& a) {
        a.open = false;
        text = a.text_input;
        reply = a.reply;
    });
    // Nobody listening: the answer is dropped.
    reply->send(AlertReply{choice, std::move(text)});
}

bool alert_handle_key(const AlertLens& alert, std::string_view key) {
    if (!alert.peek().open) return false;
    if (key == "Enter") alert_respond(alert, AlertChoice::Confirm);
    else if (key == "Escape") alert_respond(alert, AlertChoice::Cancel);
    // Other keys are consumed as well while an alert is open, including Enter on a busy one, where
    // it has no effect.
    return true;
}

void close_alert(const AlertLens& alert) {
    alert.update([](AlertStore& a) {
        // Dropping the old sender ends the wait of the flow that asked, without an answer.
        a.reply = orphan_reply();
        a.open = false;
        a.busy = false;
        a.cancel_flag.reset();
    });
}

void show_busy_alert(const AlertLens& alert, std::string title, std::string message) {
    alert.update([&](AlertStore& a) {
        a.reply = orphan_reply();
        a.open = true;
        a.busy = true;
        // A flag left from an earlier progress alert would otherwise let Cancel stop the wrong
        // job.
        a.cancel_flag.reset();
        a.title = std::move(title);
        a.message = std::move(message);
        a.message_html.reset();
        a.text_input.reset();
    });
}

void show_progress_alert(const AlertLens& alert, std::string title, std::string message,
                         std::shared_ptr<std::atomic<bool>> cancel_flag) {
    show_busy_alert(alert, std::move(title), std::move(message));
    // Must follow show_busy_alert, which clears the flag. The job polls the same atomic, kept
    // alive by shared ownership.
    alert.update([&](AlertStore& a) { a.cancel_flag = std::move(cancel_flag); });
}

void set_alert_message(const AlertLens& alert, std::string_view text) {
    // Replaces the previous progress text and leaves `message` alone. A file name such as
    // "a<b.wav" is stored as "a&lt;b.wav".
    alert.update([&](AlertStore& a) { a.message_html = escape_html(text); });
}

void cancel_alert_progress(const AlertLens& alert) {
    // Raises the flag without touching the text, unlike Cancel in alert_respond; with no flag set
    // it does nothing.
    if (const auto& flag = alert.peek().cancel_flag) flag->store(true);
}

AlertReplyReceiver show_ok_alert(const AlertLens& alert, std::string title, std::string message) {
    return show_alert(alert, AlertQuestion{std::move(title), std::move(message), "OK", std::nullopt,
                                           AlertButtonStyle::Plain, false, std::nullopt});
}

// Looks before the first sleep, so it returns at once when nothing is open. After that it polls,
// and an alert that closes and is replaced between two looks keeps it waiting. The lens is taken
// by value to outlive the suspensions.
runtime::Task<void> wait_until_alert_closed(AlertLens alert) {
    while (alert.peek().open) co_await runtime::sleep(std::chrono::milliseconds(50));
}

AlertReplyReceiver show_open_source_licenses(const AlertLens& alert) {
    // The text goes in as plain text, so its source addresses are not links.
    return show_ok_alert(alert, "Open Source Licenses", std::string(licenses_text));
}

}  // namespace tolvane::engine::state
