/*
 * Runs asynchronous libpulse requests as blocking calls on the caller's thread. open() must come
 * first; it arms one deadline that covers connecting and every later wait(), so 3 s spent
 * connecting leave 2 s of the default bound. Both methods advance the loop through step(), which
 * fails once the deadline has set timed_out_.
 */
#include "pulse_call.hpp"

namespace platform::audio::pulse {

// Copes with an open() that stopped halfway. The context works through the loop's API, so the loop
// is freed last.
CallConnection::~CallConnection() {
    if (context_ != nullptr) {
        pa_context_disconnect(context_);
        pa_context_unref(context_);
    }
    if (loop_ != nullptr) pa_mainloop_free(loop_);  // frees the deadline's time event too
}

core::expected<void, std::string> CallConnection::open(const std::string& server, const char* client_name,
                                                       pa_usec_t bound) {
    loop_ = pa_mainloop_new();
    if (loop_ == nullptr) return core::unexpected(std::string("cannot create the PulseAudio main loop"));
    context_ = pa_context_new(pa_mainloop_get_api(loop_), client_name);
    if (context_ == nullptr) return core::unexpected(std::string("cannot create the PulseAudio context"));
    pa_context_rttime_new(context_, pa_rtclock_now() + bound, &CallConnection::on_deadline, this);
    if (pa_context_connect(context_, server.empty() ? nullptr : server.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        return core::unexpected(error_text());
    }
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(context_);
        if (state == PA_CONTEXT_READY) return {};
        if (!PA_CONTEXT_IS_GOOD(state) || !step()) return core::unexpected(error_text());
    }
}

// Takes over the caller's reference to op and releases it on each path.
core::expected<void, std::string> CallConnection::wait(pa_operation* op) {
    if (op == nullptr) return core::unexpected(error_text());
    bool ok = true;
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) {
        if (!step() || !PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) {
            ok = false;
            break;
        }
    }
    // Cancelling keeps the operation's callback from running later, when the caller's result
    // variable may be gone.
    if (pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa_operation_cancel(op);
    const bool done = ok && pa_operation_get_state(op) == PA_OPERATION_DONE;
    pa_operation_unref(op);
    if (!done) return core::unexpected(error_text());
    return {};
}

// The iteration blocks until something happens, the deadline included, hence the second look at
// timed_out_ afterwards.
bool CallConnection::step() { return !timed_out_ && pa_mainloop_iterate(loop_, 1, nullptr) >= 0 && !timed_out_; }

std::string CallConnection::error_text() const {
    if (timed_out_) return std::string(call_timed_out_text);
    return pa_strerror(pa_context_errno(context_));
}

void CallConnection::on_deadline(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
    static_cast<CallConnection*>(self)->timed_out_ = true;
}

}  // namespace platform::audio::pulse
