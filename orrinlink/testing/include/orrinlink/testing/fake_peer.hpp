#pragma once
// A stand-in for an audio-link peer (the workstation plug-in or the mixing product), on loopback,
// for tests and for tools/link_peer. It answers a `Claim` as told, then plays a virtual sample
// clock: one `Tick` per period (with a settable lead, jitter, drift, tick loss and reordering),
// takes the `Audio` the desk sends (dropping a share of it, as a lossy network would), asks for
// what it misses with `ResendRequest`, and keeps what arrived so a test can compare it sample by
// sample. It can also send `PeerCounters`, `SessionReport`, `Command`, return audio and `Close`.
//
// One thread of its own; every public member may be called from the test's thread.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "orrinlink/link_message.hpp"
#include "orrinlink/link_socket.hpp"

namespace orrinlink::testing {

enum class ClaimAnswer : std::uint8_t { Accept, Refuse, Ignore };

struct FakePeerOptions {
    ClaimAnswer answer = ClaimAnswer::Accept;
    std::uint32_t sample_rate = 48000;
    std::uint8_t channels = 2;
    std::uint8_t return_channels = 0;
    std::uint16_t max_period = 256;
    std::uint16_t control_port = 0;
    std::uint8_t refuse_reason = 3;
    // Accept with this session id instead of the claim's (a stale answer).
    std::optional<std::uint32_t> accept_session;
    std::uint32_t period = 256;
    std::uint32_t lead = 768;
    std::uint64_t start_position = 48000;
    bool ticks = true;
    double drift_ppm = 0;           // > 0: the peer's clock runs fast
    std::uint64_t jitter_ns = 0;    // each tick leaves up to this much late
    double tick_loss = 0;           // share of ticks never sent (their sequence is skipped)
    double reorder = 0;             // share of ticks held back and sent after the next one
    double audio_loss = 0;          // share of arriving Audio datagrams dropped
    std::uint64_t keep_frames = 10 * 48000;  // how much received audio is kept
    std::uint32_t seed = 1;
};

class FakePeer {
public:
    explicit FakePeer(FakePeerOptions options);
    FakePeer(const FakePeer&) = delete;
    FakePeer& operator=(const FakePeer&) = delete;
    ~FakePeer();

    std::uint16_t data_port() const noexcept { return data_port_; }
    LinkAddress data_address() const noexcept { return LinkAddress::loopback_v4(data_port_); }
    const FakePeerOptions& options() const noexcept { return options_; }

    // An `Announce` to `to` (the discovery port of the desk under test).
    void announce(const LinkAddress& to, const PeerId& id, std::uint64_t instance, std::string_view name,
                  std::uint8_t flags = 1, std::uint8_t mode = 0);

    // Session state as seen by the peer.
    std::uint32_t claims() const;
    std::optional<std::uint32_t> session() const;
    std::optional<Claim> last_claim() const;
    std::uint32_t closes() const;  // `Close` datagrams received for the session
    std::uint32_t session_requests() const;
    std::uint64_t audio_datagrams() const;
    std::uint64_t copies() const;  // datagrams flagged as redundant copies
    std::uint64_t resend_requests() const;
    std::uint64_t position() const;  // the virtual clock's next tick position
    std::optional<Reassign> last_reassign() const;

    // Waits until `done` holds (checked whenever the peer's state changes) or the time-out passes.
    bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) const;

    // Received audio of channel `channel` from `first` for `frames` frames; NaN where nothing arrived.
    std::vector<float> received(std::uint64_t first, std::uint64_t frames, std::uint8_t channel) const;
    // True when every frame of [first, first + frames) arrived.
    bool complete(std::uint64_t first, std::uint64_t frames) const;

    void stop_ticks();
    // The timeline jumps back to `position` (a restarted transport).
    void restart_timeline(std::uint64_t position);
    void send(const LinkControl& message);  // to the desk's data socket
    void send_bytes(std::span<const std::uint8_t> bytes);  // any datagram, well formed or not, to it
    std::optional<LinkAddress> desk() const;               // the desk's data socket, once it claimed
    // The session's end, as a peer ends it: its ticks stop. (A forged one goes through send().)
    void send_close();
    void send_refuse();
    void send_counters(std::uint32_t underruns, std::uint32_t gaps);
    // Return audio for the session: `frames` frames of `channels` interleaved samples from
    // `position` (silent, 40 bytes, when `samples` is empty).
    void send_return_audio(std::uint64_t position, std::uint8_t channels, std::uint16_t frames,
                           std::span<const float> samples);
    // A tick with these fields as the next one, out of the virtual clock's order.
    void send_tick(std::uint32_t period);
    // A tick exactly as given, as anyone who read the session's datagrams could send it from
    // the peer's address; the virtual clock goes on as before.
    void send_tick(const Tick& tick);
    std::uint32_t tick_sequence() const;  // of the last tick the virtual clock sent

private:
    void run();
    void handle(std::span<const std::uint8_t> bytes, const LinkAddress& from);
    void tick_now(std::chrono::steady_clock::time_point now);
    void request_gaps();
    void notify();
    void send_locked(std::span<const std::uint8_t> bytes);

    FakePeerOptions options_;
    LinkSocket socket_;
    std::uint16_t data_port_ = 0;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::optional<LinkAddress> desk_;
    std::optional<std::uint32_t> session_;
    std::optional<Claim> last_claim_;
    std::optional<Reassign> last_reassign_;
    std::uint32_t claims_ = 0;
    std::uint32_t closes_ = 0;
    std::uint32_t session_requests_ = 0;
    std::uint64_t audio_datagrams_ = 0;
    std::uint64_t copies_ = 0;
    std::uint64_t resend_requests_ = 0;
    bool ticking_ = false;
    std::uint32_t tick_sequence_ = 0;
    std::uint64_t position_ = 0;
    std::optional<Tick> held_tick_;
    std::chrono::steady_clock::time_point next_tick_{};  // the virtual clock's schedule
    std::chrono::steady_clock::time_point tick_due_{};   // plus this tick's jitter
    std::uint64_t ticks_sent_ = 0;
    std::uint64_t base_ = 0;  // first frame of the kept audio
    std::vector<float> audio_;
    std::vector<std::uint8_t> have_;
    bool any_audio_ = false;
    std::uint64_t complete_to_ = 0;  // kept frames before this one all arrived (or were given up)
    std::uint64_t newest_ = 0;       // one past the newest kept frame that arrived
    std::uint64_t rng_;
    std::vector<std::uint8_t> send_buffer_;
    std::atomic<bool> quit_{false};
    std::thread thread_;
};

}  // namespace orrinlink::testing
