#pragma once
// Internal to the PulseAudio layers: one short call on the sound server (a device listing, the
// server's defaults, a volume read or write). Each call has its own plain main loop and
// connection on the calling thread and one deadline for the whole call, so a server that stopped
// answering (frozen, or a socket nobody serves) costs the caller at most 5 s instead of hanging it.
#include <pulse/pulseaudio.h>

#include <memory>
#include <string>
#include <string_view>

#include "core/expected.hpp"

namespace platform::audio::pulse {

inline constexpr pa_usec_t call_bound_usec = 5 * PA_USEC_PER_SEC;
inline constexpr std::string_view call_timed_out_text = "the sound server did not answer within 5 s";

class CallConnection {
public:
    CallConnection() = default;
    CallConnection(const CallConnection&) = delete;
    CallConnection& operator=(const CallConnection&) = delete;
    ~CallConnection();

    // Connects to `server` (empty: the default server); the deadline starts here.
    core::expected<void, std::string> open(const std::string& server, const char* client_name,
                                           pa_usec_t bound = call_bound_usec);

    // Runs the loop until `op` is done. A null `op` is the context's own error.
    core::expected<void, std::string> wait(pa_operation* op);

    pa_context* context() const noexcept { return context_; }

private:
    bool step();
    std::string error_text() const;
    static void on_deadline(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self);

    pa_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    bool timed_out_ = false;
};

}  // namespace platform::audio::pulse
