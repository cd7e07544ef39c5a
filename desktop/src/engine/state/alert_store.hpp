#pragma once
// AlertStore: the one alert a window can show (a question, a text prompt, a busy or a cancellable
// progress notice), one per window, in its own reactive::Store on the UI thread. A flow shows an
// alert, keeps the receiving end of the reply channel and waits for one answer; showing another
// alert, or closing it, drops the sending end, so the earlier flow's wait ends without an answer
// and that flow does nothing.
//
// `message` is plain text: cue names, paths and texts from files go there and the popup shows it
// as text. `message_html` is markup only this program writes; every value put into it passes
// through escape_html. The only object shared with other threads is a progress alert's cancel
// flag.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "reactive/store.hpp"
#include "runtime/oneshot.hpp"
#include "runtime/task.hpp"

namespace tolvane::engine::state {

enum class AlertButtonStyle : std::uint8_t { Plain = 0, Danger = 1, Submit = 2 };
enum class AlertChoice : std::uint8_t { Confirm = 0, Second = 1, Cancel = 2 };

struct AlertReply {
    AlertChoice choice = AlertChoice::Cancel;
    std::optional<std::string> text;  // the text field's value at the answer
};
using AlertReplySender = runtime::oneshot::Sender<AlertReply>;
using AlertReplyReceiver = runtime::oneshot::Receiver<AlertReply>;

struct AlertStore {
    std::string title;
    std::string message;                      // plain text
    std::optional<std::string> message_html;  // markup of our own; values escaped
    std::string confirm_label;
    std::optional<std::string> second_label;
    std::optional<std::string> text_input;
    std::shared_ptr<AlertReplySender> reply = std::make_shared<AlertReplySender>();
    std::shared_ptr<std::atomic<bool>> cancel_flag;
    bool open = false;
    bool cancellable = false;
    bool busy = false;
    AlertButtonStyle style = AlertButtonStyle::Plain;
};
using AlertLens = reactive::Lens<AlertStore>;

// The one escaping of values for message_html: & < > " ' become entities.
std::string escape_html(std::string_view text);

struct AlertQuestion {
    std::string title;
    std::string message;
    std::string confirm_label = "OK";
    std::optional<std::string> second_label;
    AlertButtonStyle style = AlertButtonStyle::Plain;
    bool cancellable = false;
    std::optional<std::string> text_input;
};

// A question about a step that cannot be undone (a delete, a reset, opening over playing cues):
// the confirm button is styled as danger and the operator may cancel.
AlertQuestion danger_question(std::string title, std::string message, std::string confirm_label);

// Replaces whatever alert is up with the question; returns where its answer arrives.
AlertReplyReceiver show_alert(const AlertLens& alert, AlertQuestion question);
// The answer, or none when the alert was replaced or closed first.
runtime::Task<std::optional<AlertReply>> wait_alert_reply(AlertReplyReceiver receiver);
// Answers the open alert (a busy alert takes only Cancel, and only with a cancel flag).
void alert_respond(const AlertLens& alert, AlertChoice choice);
// True while an alert is open (the key is consumed); "Enter" confirms, "Escape" cancels.
bool alert_handle_key(const AlertLens& alert, std::string_view key);
void close_alert(const AlertLens& alert);
void show_busy_alert(const AlertLens& alert, std::string title, std::string message);
void show_progress_alert(const AlertLens& alert, std::string title, std::string message,
                         std::shared_ptr<std::atomic<bool>> cancel_flag);
// Progress text of a long flow, shown under the message.
void set_alert_message(const AlertLens& alert, std::string_view text);
void cancel_alert_progress(const AlertLens& alert);

// Waits until no alert is open, so that a flow that must not replace another (the recovery
// question, a save question) shows its own alert only after that one has closed.
runtime::Task<void> wait_until_alert_closed(AlertLens alert);

// One-button alerts; the answer is dropped.
AlertReplyReceiver show_ok_alert(const AlertLens& alert, std::string title, std::string message);
AlertReplyReceiver show_open_source_licenses(const AlertLens& alert);

}  // namespace tolvane::engine::state
