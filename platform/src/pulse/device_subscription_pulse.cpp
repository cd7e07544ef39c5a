// The PulseAudio device subscription: a plain libpulse main loop on a thread of its own. One
// connection at a time; when the server drops it, the thread waits a second and connects again.
#include <pulse/pulseaudio.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <utility>

#include "platform/device_subscription.hpp"
#include "pulse_call.hpp"
#include "runtime/worker_thread.hpp"

namespace platform::audio {
namespace {

constexpr auto reconnect_pause = std::chrono::seconds(1);

using Started = std::promise<core::expected<void, std::string>>;

// start() launches the thread and waits for the first connection's outcome; after that the thread
// alone drives the loop and calls changed_. The other threads touch only quit_, under mutex_, and
// the loop's wakeup. Since the destructor joins the thread, it must not be run from inside
// changed_.
class PulseSubscription final : public DeviceSubscription {
public:
    PulseSubscription(std::string server, DeviceChanged changed)
        : server_(std::move(server)), changed_(std::move(changed)), loop_(pa_mainloop_new()) {}

    ~PulseSubscription() override {
        {
            // Setting quit_ under the mutex closes the gap between the waiter's check and its
            // sleep, so the notification cannot be missed.
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        pause_.notify_all();
        // The thread may be in the reconnect pause or blocked inside the main loop; the
        // notification ends the first, this wakeup the second.
        if (loop_ != nullptr) pa_mainloop_wakeup(loop_);
        // The thread uses the loop until it ends, so joining has to come before freeing.
        thread_.join();
        if (loop_ != nullptr) pa_mainloop_free(loop_);
    }

    core::expected<void, std::string> start() {
        if (loop_ == nullptr) return core::unexpected(std::string("cannot create the PulseAudio main loop"));
        Started started;
        // The future is taken first, because the promise is then moved into the thread's lambda.
        auto result = started.get_future();
        thread_ = runtime::WorkerThread("audio-watch-sub", [this, started = std::move(started)]() mutable { run(started); });
        // Blocks until the first connection is ready or has failed; serve() settles the promise in
        // both cases.
        return result.get();
    }

private:
    // What one connection has come to; touched on the loop's thread only.
    struct Attempt {
        PulseSubscription* self = nullptr;
        Started* started = nullptr;  // the first connection only
        // Non-null only while the timer is pending. Whoever frees it inside a callback also clears
        // it, so serve() does not free it twice.
        pa_time_event* timer = nullptr;
        // Stays true after the connection is lost, so serve() can tell a lost connection from one
        // that never came up.
        bool ready = false;
        bool ended = false;
        std::string error;
    };

    bool quitting() {
        std::lock_guard lock(mutex_);
        return quit_;
    }

    // If the first connection fails, the thread ends and start() reports the error. Once one has
    // succeeded, later failures only lead to another pause and another try, until quit_ is set.
    void run(Started& started) {
        if (!serve(&started)) return;
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                if (pause_.wait_for(lock, reconnect_pause, [this] { return quit_; })) return;
            }
            serve(nullptr);
        }
    }

    // One connection, from connecting to its end; false when it never became ready.
    bool serve(Started* started) {
        pa_mainloop_api* api = pa_mainloop_get_api(loop_);
        pa_context* context = pa_context_new(api, "tolvane device watcher");
        if (context == nullptr) {
            if (started) started->set_value(core::unexpected(std::string("cannot create the PulseAudio context")));
            return false;
        }
        // Lives on this stack frame while the context's callbacks point to it, which is why they
        // are detached below before the function returns.
        Attempt attempt;
        attempt.self = this;
        attempt.started = started;
        pa_context_set_state_callback(context, &PulseSubscription::on_state, &attempt);
        pa_context_set_subscribe_callback(context, &PulseSubscription::on_event, this);
        if (pa_context_connect(context, server_.empty() ? nullptr : server_.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            attempt.ended = true;
            attempt.error = pa_strerror(pa_context_errno(context));
        } else {
            // Bounds the connecting phase only: on_state frees the timer as soon as the context is
            // ready, and the subscription may then last indefinitely.
            attempt.timer = pa_context_rttime_new(context, pa_rtclock_now() + pulse::call_bound_usec, &PulseSubscription::on_timeout,
                                                  &attempt);
        }
        while (!attempt.ended && !quitting()) {
            if (pa_mainloop_iterate(loop_, 1, nullptr) < 0) break;
        }
        if (attempt.timer != nullptr) api->time_free(attempt.timer);
        // Disconnecting changes the context's state, so the callbacks go first; otherwise on_state
        // would run once more for a connection already being torn down.
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_set_subscribe_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
        // A promise may be set only once. on_state has already done it if the connection became
        // ready, and only the other case is left here. The error is empty when the loop stopped
        // without a state failure or timeout, for example because of quit_.
        if (started && !attempt.ready) {
            started->set_value(core::unexpected(attempt.error.empty() ? std::string("connection abandoned") : attempt.error));
        }
        return attempt.ready;
    }

    static void on_state(pa_context* context, void* user) {
        auto* attempt = static_cast<Attempt*>(user);
        const auto state = pa_context_get_state(context);
        if (state == PA_CONTEXT_READY && !attempt->ready) {
            attempt->ready = true;
            if (attempt->timer != nullptr) {
                pa_mainloop_get_api(attempt->self->loop_)->time_free(attempt->timer);
                attempt->timer = nullptr;
            }
            const auto mask = static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE |
                                                                  PA_SUBSCRIPTION_MASK_SERVER);
            // Nobody waits for the reply, so the reference to the operation is dropped at once.
            if (pa_operation* op = pa_context_subscribe(context, mask, nullptr, nullptr)) pa_operation_unref(op);
            if (attempt->started) {
                attempt->started->set_value({});
                attempt->started = nullptr;
            } else {
                attempt->self->changed_();  // back after a loss: whatever changed meanwhile
            }
        } else if (!PA_CONTEXT_IS_GOOD(state)) {
            // Ends the loop in serve() both for a refused connection and for one the server drops
            // later.
            attempt->ended = true;
            attempt->error = pa_strerror(pa_context_errno(context));
        }
    }

    static void on_timeout(pa_mainloop_api* api, pa_time_event* event, const timeval*, void* user) {
        auto* attempt = static_cast<Attempt*>(user);
        api->time_free(event);
        attempt->timer = nullptr;
        if (attempt->ready) return;
        attempt->ended = true;
        attempt->error = pulse::call_timed_out_text;
    }

    static void on_event(pa_context*, pa_subscription_event_type_t event, std::uint32_t, void* user) {
        // The event value packs two fields, what kind of object it concerns and what happened to
        // it, so each is masked out before comparing.
        const auto facility = event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        const auto type = event & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
        const bool device = facility == PA_SUBSCRIPTION_EVENT_SINK || facility == PA_SUBSCRIPTION_EVENT_SOURCE;
        // Sinks and sources count when they appear or disappear. Their CHANGE events, which a mere
        // volume change also causes, are dropped, while a server event, such as a new default
        // device, is passed on.
        if ((device && type != PA_SUBSCRIPTION_EVENT_CHANGE) || facility == PA_SUBSCRIPTION_EVENT_SERVER) {
            static_cast<PulseSubscription*>(user)->changed_();
        }
    }

    std::string server_;
    DeviceChanged changed_;
    pa_mainloop* loop_;
    std::mutex mutex_;
    std::condition_variable pause_;
    bool quit_ = false;
    runtime::WorkerThread thread_;
};

}  // namespace

core::expected<std::unique_ptr<DeviceSubscription>, std::string> subscribe_pulse_devices(DeviceChanged changed,
                                                                                       std::string server) {
    auto subscription = std::make_unique<PulseSubscription>(std::move(server), std::move(changed));
    // On failure the subscription is destroyed on return, and its destructor joins the thread,
    // which has already left run().
    if (auto started = subscription->start(); !started) return core::unexpected(started.error());
    return subscription;
}

}  // namespace platform::audio
