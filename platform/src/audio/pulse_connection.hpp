#pragma once
// Internal to the PulseAudio backend: one client connection with its own threaded main loop,
// shared by the output (pulse_audio_host.cpp) and input (pulse_audio_input.cpp) sides.
#include <pulse/pulseaudio.h>

#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio_host.hpp"
#include "platform/realtime_priority.hpp"

namespace platform::audio::pulse {

inline std::optional<pa_sample_format_t> pulse_format(SampleFormat format) {
    switch (format) {
        case SampleFormat::U8: return PA_SAMPLE_U8;
        case SampleFormat::I16: return PA_SAMPLE_S16LE;
        case SampleFormat::I24: return PA_SAMPLE_S24_32LE;
        case SampleFormat::I32: return PA_SAMPLE_S32LE;
        case SampleFormat::F32: return PA_SAMPLE_FLOAT32LE;
        default: return std::nullopt;
    }
}

inline StreamInstant monotonic_now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return {static_cast<std::uint64_t>(ts.tv_sec), static_cast<std::uint32_t>(ts.tv_nsec)};
}

// One client connection with its own main-loop thread.
class Connection {
public:
    static core::expected<std::unique_ptr<Connection>, std::string> open(const std::string& server) {
        auto c = std::unique_ptr<Connection>(new Connection());
        c->loop_ = pa_threaded_mainloop_new();
        if (c->loop_ == nullptr) return core::unexpected(std::string("cannot create the PulseAudio main loop"));
        c->context_ = pa_context_new(pa_threaded_mainloop_get_api(c->loop_), "tolvane");
        if (c->context_ == nullptr) return core::unexpected(std::string("cannot create the PulseAudio context"));
        pa_context_set_state_callback(c->context_, &Connection::on_state, c.get());
        if (pa_context_connect(c->context_, server.empty() ? nullptr : server.c_str(), PA_CONTEXT_NOAUTOSPAWN,
                               nullptr) < 0) {
            return core::unexpected(std::string(pa_strerror(pa_context_errno(c->context_))));
        }
        if (pa_threaded_mainloop_start(c->loop_) < 0) return core::unexpected(std::string("cannot start the main loop"));
        c->started_ = true;
        pa_threaded_mainloop_lock(c->loop_);
        for (;;) {
            const auto state = pa_context_get_state(c->context_);
            if (state == PA_CONTEXT_READY) break;
            if (!PA_CONTEXT_IS_GOOD(state)) {
                std::string error = pa_strerror(pa_context_errno(c->context_));
                pa_threaded_mainloop_unlock(c->loop_);
                return core::unexpected(error);
            }
            pa_threaded_mainloop_wait(c->loop_);
        }
        pa_threaded_mainloop_unlock(c->loop_);
        return c;
    }

    ~Connection() {
        if (started_) pa_threaded_mainloop_stop(loop_);
        if (context_ != nullptr) {
            pa_context_disconnect(context_);
            pa_context_unref(context_);
        }
        if (loop_ != nullptr) pa_threaded_mainloop_free(loop_);
    }

    pa_threaded_mainloop* loop() const { return loop_; }
    pa_context* context() const { return context_; }
    std::string last_error() const { return pa_strerror(pa_context_errno(context_)); }

    // Runs `start` (which returns an operation) under the loop lock and waits for it to finish.
    template <class Start>
    bool run(Start&& start) {
        pa_threaded_mainloop_lock(loop_);
        pa_operation* op = start();
        if (op == nullptr) {
            pa_threaded_mainloop_unlock(loop_);
            return false;
        }
        while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa_threaded_mainloop_wait(loop_);
        pa_operation_unref(op);
        pa_threaded_mainloop_unlock(loop_);
        return true;
    }

    // An error callback for context failures (server gone), installed by streams.
    std::function<void(std::string_view)> on_failure;

private:
    Connection() = default;
    static void on_state(pa_context* context, void* self) {
        auto* c = static_cast<Connection*>(self);
        const auto state = pa_context_get_state(context);
        if (state == PA_CONTEXT_FAILED && c->on_failure) c->on_failure(pa_strerror(pa_context_errno(context)));
        pa_threaded_mainloop_signal(c->loop_, 0);
    }

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    bool started_ = false;
};

// What playback and record streams share: a connection of their own with one stream on it, the
// error report (once, from the stream or the connection failing), corking and the teardown.
class StreamCore {
public:
    StreamCore(const StreamCore&) = delete;
    StreamCore& operator=(const StreamCore&) = delete;

protected:
    StreamCore() = default;
    ~StreamCore() { close(); }

    // Creates the stream, lets `connect` (under the loop lock) install its data callback and
    // connect it, and waits until it is ready.
    template <class Connect>
    core::expected<void, std::string> open(const std::string& server, const pa_sample_spec& spec, const char* name,
                                           ErrorCallback error, Connect&& connect) {
        if (!pa_sample_spec_valid(&spec)) return core::unexpected(std::string("invalid sample format for the sound server"));
        auto connection = Connection::open(server);
        if (!connection) return core::unexpected(connection.error());
        connection_ = std::move(*connection);
        error_ = std::move(error);
        connection_->on_failure = [this](std::string_view text) { fail(text); };
        auto* loop = connection_->loop();
        // The loop's thread runs the data callback: it is raised before the stream exists, with the
        // loop's thread outside the loop lock, since asking rtkit waits on the system bus. Queued
        // under the lock like any other call into the running loop: unlocked, the loop can run and
        // free the one-off event before libpulse has finished setting it up, and abort.
        pa_threaded_mainloop_lock(loop);
        pa_threaded_mainloop_once_unlocked(
            loop, [](pa_threaded_mainloop*, void*) { (void)enter_realtime_mode(audio_callback_priority, "pulse stream"); },
            nullptr);
        auto failed = [&] {
            std::string e = connection_->last_error();
            pa_threaded_mainloop_unlock(loop);
            return core::unexpected(e);
        };
        stream_ = pa_stream_new(connection_->context(), name, &spec, nullptr);
        if (stream_ == nullptr) return failed();
        pa_stream_set_state_callback(stream_, &StreamCore::on_state, this);
        if (connect(stream_) < 0) return failed();
        for (;;) {
            const auto state = pa_stream_get_state(stream_);
            if (state == PA_STREAM_READY) break;
            if (!PA_STREAM_IS_GOOD(state)) return failed();
            pa_threaded_mainloop_wait(loop);
        }
        ready_ = true;
        pa_threaded_mainloop_unlock(loop);
        return {};
    }

    // Stops the callbacks and ends the stream; derived streams call it first in their destructor,
    // before their callback state goes.
    void close() {
        if (stream_ != nullptr) {
            pa_threaded_mainloop_lock(connection_->loop());
            pa_stream_set_write_callback(stream_, nullptr, nullptr);
            pa_stream_set_read_callback(stream_, nullptr, nullptr);
            pa_stream_set_state_callback(stream_, nullptr, nullptr);
            pa_stream_disconnect(stream_);
            pa_stream_unref(stream_);
            stream_ = nullptr;
            connection_->on_failure = nullptr;
            pa_threaded_mainloop_unlock(connection_->loop());
        }
        connection_.reset();
    }

    core::expected<void, std::string> cork(bool corked) {
        if (failed_) return core::unexpected(std::string("stream failed"));
        const bool ok = connection_->run([&] { return pa_stream_cork(stream_, corked ? 1 : 0, &StreamCore::on_done, this); });
        if (!ok) return core::unexpected(connection_->last_error());
        return {};
    }

    std::unique_ptr<Connection> connection_;
    pa_stream* stream_ = nullptr;

private:
    void fail(std::string_view text) {
        if (failed_) return;
        failed_ = true;
        if (error_) error_(text);
    }

    static void on_done(pa_stream*, int, void* self) {
        pa_threaded_mainloop_signal(static_cast<StreamCore*>(self)->connection_->loop(), 0);
    }

    static void on_state(pa_stream* s, void* self) {
        auto* stream = static_cast<StreamCore*>(self);
        const auto state = pa_stream_get_state(s);
        if (stream->ready_ && (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED)) {
            stream->fail(state == PA_STREAM_FAILED ? stream->connection_->last_error() : "stream terminated");
        }
        pa_threaded_mainloop_signal(stream->connection_->loop(), 0);
    }

    ErrorCallback error_;
    bool ready_ = false;
    bool failed_ = false;
};

// The sources of the server at `server` (monitors of sinks included) as capture devices.
core::expected<std::vector<std::unique_ptr<AudioInputDevice>>, std::string> capture_devices(const std::string& server);

}  // namespace platform::audio::pulse
