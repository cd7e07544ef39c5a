// Endpoint volume on PulseAudio: a private main loop and context per call, so calls from
// different worker threads share nothing. Every wait is bounded by a deadline on the loop.
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "platform/endpoint_volume.hpp"

namespace platform {
namespace {

constexpr pa_usec_t call_timeout_usec = 5'000'000;

struct MainloopDeleter {
    void operator()(pa_mainloop* m) const noexcept { pa_mainloop_free(m); }
};
struct ContextDeleter {
    void operator()(pa_context* c) const noexcept {
        pa_context_disconnect(c);
        pa_context_unref(c);
    }
};
struct OperationDeleter {
    void operator()(pa_operation* o) const noexcept {
        if (pa_operation_get_state(o) == PA_OPERATION_RUNNING) pa_operation_cancel(o);
        pa_operation_unref(o);
    }
};
using Operation = std::unique_ptr<pa_operation, OperationDeleter>;

// One connection to the server for the length of one call.
class Connection {
public:
    bool open() {
        loop_.reset(pa_mainloop_new());
        if (!loop_) return false;
        context_.reset(pa_context_new(pa_mainloop_get_api(loop_.get()), "tolvane endpoint volume"));
        if (!context_) return false;
        pa_context_rttime_new(context_.get(), pa_rtclock_now() + call_timeout_usec, &Connection::on_deadline, this);
        if (pa_context_connect(context_.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return false;
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(context_.get());
            if (state == PA_CONTEXT_READY) return true;
            if (!PA_CONTEXT_IS_GOOD(state) || !step()) return false;
        }
    }

    // Runs the loop until the operation is done; false on timeout or a lost connection.
    bool wait(pa_operation* raw) {
        if (raw == nullptr) return false;
        Operation op(raw);
        while (pa_operation_get_state(op.get()) == PA_OPERATION_RUNNING) {
            if (!step() || !PA_CONTEXT_IS_GOOD(pa_context_get_state(context_.get()))) return false;
        }
        return pa_operation_get_state(op.get()) == PA_OPERATION_DONE;
    }

    pa_context* context() const noexcept { return context_.get(); }

private:
    bool step() { return !timed_out_ && pa_mainloop_iterate(loop_.get(), 1, nullptr) >= 0 && !timed_out_; }

    static void on_deadline(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
        static_cast<Connection*>(self)->timed_out_ = true;
    }

    // Declared first, destroyed last: the context is freed before its loop.
    std::unique_ptr<pa_mainloop, MainloopDeleter> loop_;
    std::unique_ptr<pa_context, ContextDeleter> context_;
    bool timed_out_ = false;
};

struct SinkVolume {
    bool found = false;
    pa_cvolume volume{};
};

void on_sink_info(pa_context*, const pa_sink_info* info, int eol, void* userdata) {
    if (eol != 0 || info == nullptr) return;
    auto* out = static_cast<SinkVolume*>(userdata);
    out->found = true;
    out->volume = info->volume;
}

void on_success(pa_context*, int success, void* userdata) { *static_cast<bool*>(userdata) = success != 0; }

std::optional<SinkVolume> sink_volume(Connection& connection, const std::string& name) {
    SinkVolume sink;
    if (!connection.wait(pa_context_get_sink_info_by_name(connection.context(), name.c_str(), &on_sink_info, &sink)) ||
        !sink.found) {
        return std::nullopt;
    }
    return sink;
}

class PulseEndpointVolume final : public EndpointVolume {
public:
    std::optional<double> read_volume(std::string_view endpoint_id) override {
        Connection connection;
        if (!connection.open()) return std::nullopt;
        const auto sink = sink_volume(connection, std::string(endpoint_id));
        if (!sink) return std::nullopt;
        const double level = static_cast<double>(pa_cvolume_max(&sink->volume)) / PA_VOLUME_NORM;
        return std::clamp(level, 0.0, 1.0);
    }

    bool set_volume(std::string_view endpoint_id, double level) override {
        if (!std::isfinite(level)) return false;
        const std::string name(endpoint_id);
        Connection connection;
        if (!connection.open()) return false;
        const auto sink = sink_volume(connection, name);
        if (!sink) return false;
        pa_cvolume volume;
        const auto value = static_cast<pa_volume_t>(std::lround(std::clamp(level, 0.0, 1.0) * PA_VOLUME_NORM));
        pa_cvolume_set(&volume, sink->volume.channels, value);
        bool ok = false;
        return connection.wait(pa_context_set_sink_volume_by_name(connection.context(), name.c_str(), &volume,
                                                                  &on_success, &ok)) &&
               ok;
    }
};

}  // namespace

std::unique_ptr<EndpointVolume> make_pulse_endpoint_volume() { return std::make_unique<PulseEndpointVolume>(); }

}  // namespace platform
