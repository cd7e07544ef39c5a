/*
 * Runs a scripted peer on one worker thread that alternates between receiving a datagram and
 * sending a due tick. An incoming Claim sets the address to reply to and, when accepted, starts
 * the clock; Audio then fills a fixed window of frames, and each clock tick also looks for gaps in
 * it. Test threads read results and inject datagrams through methods that share the worker's state
 * under one mutex. That mutex is not recursive, so public methods that build on others call them
 * without holding it.
 */
#include "orrinlink/testing/fake_peer.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace orrinlink::testing {
namespace {

using std::chrono::steady_clock;

}  // namespace

FakePeer::FakePeer(FakePeerOptions options) : options_(options), rng_(options.seed * 0x9E3779B97F4A7C15ull + 1) {
    auto opened = open_link_socket(0);
    // Throws before the thread exists, so there is nothing to join.
    if (!opened) throw std::system_error(opened.error());
    socket_ = std::move(*opened);
    (void)socket_.set_receive_timeout(1);
    data_port_ = socket_.local_port().value_or(0);
    position_ = options_.start_position;
    base_ = options_.start_position;
    // Samples are interleaved while have_ keeps one flag per frame: with two channels, frame 5 of
    // channel 1 is at index 11. NaN keeps missing audio distinct from silence.
    audio_.assign(options_.keep_frames * options_.channels, std::numeric_limits<float>::quiet_NaN());
    have_.assign(options_.keep_frames, 0);
    // Started last, because run() uses the socket and the buffers set up above.
    thread_ = std::thread([this] { run(); });
}

FakePeer::~FakePeer() {
    quit_ = true;
    // The worker uses the members until it returns, so the join must finish before they are
    // destroyed.
    thread_.join();
}

void FakePeer::notify() { changed_.notify_all(); }

bool FakePeer::wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) const {
    const auto deadline = steady_clock::now() + timeout;
    // The condition runs with the mutex free, since it may call the getters, which lock it. It is
    // checked at least once, even with a zero time-out.
    while (!done()) {
        if (steady_clock::now() >= deadline) return false;
        std::unique_lock lock(mutex_);
        // The short wait covers a change that falls between the check and the wait, and changes
        // that do not notify, such as the position moving on a tick.
        changed_.wait_for(lock, std::chrono::milliseconds(10));
    }
    return true;
}

std::uint32_t FakePeer::claims() const {
    std::lock_guard lock(mutex_);
    return claims_;
}
std::optional<std::uint32_t> FakePeer::session() const {
    std::lock_guard lock(mutex_);
    return session_;
}
std::optional<Claim> FakePeer::last_claim() const {
    std::lock_guard lock(mutex_);
    return last_claim_;
}
std::uint32_t FakePeer::closes() const {
    std::lock_guard lock(mutex_);
    return closes_;
}
std::uint32_t FakePeer::session_requests() const {
    std::lock_guard lock(mutex_);
    return session_requests_;
}
std::uint64_t FakePeer::audio_datagrams() const {
    std::lock_guard lock(mutex_);
    return audio_datagrams_;
}
std::uint64_t FakePeer::copies() const {
    std::lock_guard lock(mutex_);
    return copies_;
}
std::uint64_t FakePeer::resend_requests() const {
    std::lock_guard lock(mutex_);
    return resend_requests_;
}
std::uint64_t FakePeer::position() const {
    std::lock_guard lock(mutex_);
    return position_;
}

std::optional<Reassign> FakePeer::last_reassign() const {
    std::lock_guard lock(mutex_);
    return last_reassign_;
}

// channel must be below options_.channels, as the index into the interleaved samples is not
// checked.
std::vector<float> FakePeer::received(std::uint64_t first, std::uint64_t frames, std::uint8_t channel) const {
    std::lock_guard lock(mutex_);
    std::vector<float> out(frames, std::numeric_limits<float>::quiet_NaN());
    for (std::uint64_t f = 0; f < frames; ++f) {
        const std::uint64_t at = first + f;
        // The test against base_ comes first because the unsigned subtraction would wrap for
        // earlier frames.
        if (at < base_ || at - base_ >= options_.keep_frames || !have_[at - base_]) continue;
        out[f] = audio_[(at - base_) * options_.channels + channel];
    }
    return out;
}

bool FakePeer::complete(std::uint64_t first, std::uint64_t frames) const {
    std::lock_guard lock(mutex_);
    for (std::uint64_t at = first; at < first + frames; ++at)
        if (at < base_ || at - base_ >= options_.keep_frames || !have_[at - base_]) return false;
    return true;
}

// Needs no session, as the address is passed in. It encodes into its own buffer because
// send_buffer_ is shared with the worker and needs the mutex.
void FakePeer::announce(const LinkAddress& to, const PeerId& id, std::uint64_t instance, std::string_view name,
                        std::uint8_t flags, std::uint8_t mode) {
    std::vector<std::uint8_t> bytes;
    encode_link_packet(Announce{id, instance, options_.sample_rate, data_port_, options_.channels,
                                options_.return_channels, flags, mode, write_name_field(name)},
                       bytes);
    (void)socket_.send_to(bytes, to);
}

// The caller must hold mutex_. Until a Claim has set desk_ nothing is sent, and send errors are
// dropped.
void FakePeer::send_locked(std::span<const std::uint8_t> bytes) {
    if (desk_) (void)socket_.send_to(bytes, *desk_);
}

std::optional<LinkAddress> FakePeer::desk() const {
    std::lock_guard lock(mutex_);
    return desk_;
}

void FakePeer::send_bytes(std::span<const std::uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    send_locked(bytes);
}

void FakePeer::send(const LinkControl& message) {
    std::lock_guard lock(mutex_);
    // Encoded under the lock because the worker writes its replies into the same buffer.
    encode_link_packet(message, send_buffer_);
    send_locked(send_buffer_);
}

void FakePeer::send_return_audio(std::uint64_t position, std::uint8_t channels, std::uint16_t frames,
                                 std::span<const float> samples) {
    // session() takes and releases the mutex itself, so the lock for sending comes later, once the
    // datagram is built.
    const auto id = session();
    if (!id) return;
    std::vector<std::uint8_t> bytes(audio_header_size + samples.size() * 4);
    write_audio_header(std::span<std::uint8_t, audio_header_size>(bytes.data(), audio_header_size), channels, *id, 0,
                       position, frames, samples.empty() ? audio_flag_silent : 0, 0);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Writes each float's bits lowest byte first, whatever the host's order: 1.0 becomes 00 00
        // 80 3F.
        const auto bits = std::bit_cast<std::uint32_t>(samples[i]);
        for (int b = 0; b < 4; ++b) bytes[audio_header_size + 4 * i + b] = static_cast<std::uint8_t>(bits >> (8 * b));
    }
    std::lock_guard lock(mutex_);
    send_locked(bytes);
}

void FakePeer::send_close() {
    // Stopping first means that no tick of the virtual clock can follow the Close. session_ stays
    // set, so later datagrams still carry its id.
    stop_ticks();
    const auto id = session();
    if (id) send(Close{*id});
}

void FakePeer::send_refuse() {
    stop_ticks();
    const auto id = session();
    if (id) send(Refuse{*id, options_.refuse_reason});
}

void FakePeer::send_counters(std::uint32_t underruns, std::uint32_t gaps) {
    const auto id = session();
    if (id) send(PeerCounters{*id, underruns, gaps});
}

void FakePeer::stop_ticks() {
    std::lock_guard lock(mutex_);
    // Taking the lock lets a tick in progress finish first. Nothing here sets the flag again, so
    // the clock stays stopped.
    options_.ticks = false;
}

void FakePeer::restart_timeline(std::uint64_t position) {
    std::lock_guard lock(mutex_);
    // Moves just the position: the tick sequence, the schedule and the window of kept audio carry
    // on unchanged.
    position_ = position;
}

void FakePeer::send_tick(std::uint32_t period) {
    std::optional<Tick> t;
    {
        // The scope releases the mutex before the other send_tick locks it again. The sequence
        // number is used up but position_ is not moved, so the clock's next tick repeats this
        // position.
        std::lock_guard lock(mutex_);
        if (!session_) return;
        t = Tick{*session_, ++tick_sequence_, position_, period, 0, options_.lead, 0};
    }
    send_tick(*t);
}

void FakePeer::send_tick(const Tick& t) {
    // Uses the same field offsets as the encoder in tick_now, so a layout change must be made in
    // both. Bytes without a field stay zero.
    std::uint8_t bytes[40] = {'O', 'R', 'L', 'K', 1, tick_type};
    std::memcpy(bytes + 8, &t.session_id, 4);
    std::memcpy(bytes + 12, &t.sequence, 4);
    std::memcpy(bytes + 16, &t.position, 8);
    std::memcpy(bytes + 24, &t.period, 4);
    std::memcpy(bytes + 28, &t.fill, 4);
    std::memcpy(bytes + 32, &t.lead, 4);
    std::lock_guard lock(mutex_);
    send_locked(bytes);
}

std::uint32_t FakePeer::tick_sequence() const {
    std::lock_guard lock(mutex_);
    return tick_sequence_;
}

// Handles at most one datagram and one tick per pass. The socket's receive timeout keeps a quiet
// link from holding up the ticks or the quit check, and the mutex is free while waiting.
void FakePeer::run() {
    std::vector<std::uint8_t> buffer(link_receive_buffer_size);
    while (!quit_) {
        auto got = recv_link_datagram(socket_, buffer);
        if (got) handle(std::span(buffer).first(got->length), got->from);
        const auto now = steady_clock::now();
        std::lock_guard lock(mutex_);
        if (ticking_ && options_.ticks && now >= tick_due_) tick_now(now);
    }
}

void FakePeer::handle(std::span<const std::uint8_t> bytes, const LinkAddress& from) {
    const auto message = decode_link_packet(bytes);
    if (!message) return;
    std::lock_guard lock(mutex_);
    if (const auto* control = std::get_if<LinkControl>(&*message)) {
        if (const auto* claim = std::get_if<Claim>(control)) {
            ++claims_;
            last_claim_ = *claim;
            // Set whatever the answer will be, so a test can send to the desk even after a refused
            // or ignored Claim. The latest claimer wins.
            desk_ = from;
            if (options_.answer == ClaimAnswer::Ignore) return notify();
            if (options_.answer == ClaimAnswer::Refuse) {
                encode_link_packet(Refuse{claim->session_id, options_.refuse_reason}, send_buffer_);
            } else {
                // The override changes just the id in the reply; session_ below keeps the id from
                // the Claim.
                const std::uint32_t id = options_.accept_session.value_or(claim->session_id);
                encode_link_packet(Accept{id, options_.sample_rate, options_.channels, options_.return_channels,
                                          options_.max_period, options_.control_port},
                                   send_buffer_);
                // A repeated Claim is answered again but neither restarts the clock nor replaces
                // the session id.
                if (!session_) {
                    session_ = claim->session_id;
                    ticking_ = true;
                    next_tick_ = steady_clock::now();
                    tick_due_ = next_tick_;
                }
            }
            send_locked(send_buffer_);
        } else if (const auto* close = std::get_if<Close>(control)) {
            // A Close is counted but does not stop the ticks.
            if (session_ && close->session_id == *session_) ++closes_;
        } else if (const auto* reassign = std::get_if<Reassign>(control)) {
            last_reassign_ = *reassign;
        } else if (std::holds_alternative<SessionRequest>(*control)) {
            ++session_requests_;
        }
        return notify();
    }
    if (const auto* audio = std::get_if<Audio>(&*message)) {
        if (!session_ || audio->session_id != *session_ || audio->channels != options_.channels) return;
        // Counted before the loss draw, so the totals include datagrams that are then dropped.
        ++audio_datagrams_;
        if (audio->flags & audio_flag_copy) ++copies_;
        // A lossy network: a share of the datagrams never arrives (copies included, by the same draw).
        rng_ = rng_ * 6364136223846793005ull + 1442695040888963407ull;
        // The top 53 bits become a number from 0 up to but not including 1, so a loss of 0 drops
        // nothing and 1 drops everything.
        if (static_cast<double>(rng_ >> 11) * 0x1.0p-53 < options_.audio_loss) return;
        for (std::uint64_t f = 0; f < audio->frames; ++f) {
            const std::uint64_t at = audio->position + f;
            // Tested per frame, so a datagram that straddles an edge keeps its inner part. With
            // base 48000 and 480000 frames kept, the last one is 527999.
            if (at < base_ || at - base_ >= options_.keep_frames) continue;
            for (std::uint8_t c = 0; c < options_.channels; ++c)
                audio_[(at - base_) * options_.channels + c] =
                    audio->silent() ? 0.0f : audio->sample(f * options_.channels + c);
            have_[at - base_] = 1;
            // The gap search starts at the first kept frame to arrive, so frames before it are not
            // asked for.
            if (!any_audio_) complete_to_ = at - base_;
            any_audio_ = true;
            newest_ = std::max(newest_, at - base_ + 1);
        }
        notify();
    }
}

// The caller holds mutex_, and session_ is set because ticking_ becomes true together with it.
void FakePeer::tick_now(steady_clock::time_point now) {
    rng_ = rng_ * 6364136223846793005ull + 1442695040888963407ull;
    // One draw decides the tick's fate: with loss 0.1 and reorder 0.2, below 0.1 it is lost, below
    // 0.3 it is held, and otherwise it is sent. If a tick is already held, the draw is ignored and
    // both go out.
    const double draw = static_cast<double>(rng_ >> 11) * 0x1.0p-53;
    const Tick t{*session_, ++tick_sequence_, position_, options_.period, options_.period * 2, options_.lead, 0};
    auto encode = [](const Tick& tick, std::uint8_t (&bytes)[40]) {
        std::memset(bytes, 0, sizeof bytes);
        std::memcpy(bytes, link_magic.data(), 4);
        bytes[4] = link_version;
        bytes[5] = tick_type;
        std::memcpy(bytes + 8, &tick.session_id, 4);
        std::memcpy(bytes + 12, &tick.sequence, 4);
        std::memcpy(bytes + 16, &tick.position, 8);
        std::memcpy(bytes + 24, &tick.period, 4);
        std::memcpy(bytes + 28, &tick.fill, 4);
        std::memcpy(bytes + 32, &tick.lead, 4);
    };
    std::uint8_t bytes[40];
    if (held_tick_) {
        // The held tick goes out after the one that overtook it.
        encode(t, bytes);
        send_locked(bytes);
        encode(*held_tick_, bytes);
        send_locked(bytes);
        held_tick_.reset();
    } else if (draw < options_.tick_loss) {
        // lost on the way
    } else if (draw < options_.tick_loss + options_.reorder) {
        held_tick_ = t;
    } else {
        encode(t, bytes);
        send_locked(bytes);
    }
    // Advances for lost and held ticks too, since the loss is on the network and not in the clock.
    position_ += options_.period;
    ++ticks_sent_;
    request_gaps();
    // A fast clock has shorter periods: 256 frames at 48000 last about 5,333,333 ns, and 100 ppm
    // of drift makes that about 5,332,800.
    const double period_ns =
        static_cast<double>(options_.period) * 1e9 / options_.sample_rate * (1.0 - options_.drift_ppm / 1e6);
    // Steps from the schedule rather than from now, so late wake-ups do not add up.
    next_tick_ += std::chrono::nanoseconds(static_cast<std::int64_t>(period_ns));
    // A peer that fell far behind (a stalled test machine) starts afresh rather than bursting.
    if (next_tick_ + std::chrono::milliseconds(200) < now) next_tick_ = now;
    rng_ = rng_ * 6364136223846793005ull + 1442695040888963407ull;
    // The zero case is split off because a remainder by zero is undefined. Jitter goes into
    // tick_due_ alone and does not shift later ticks.
    const std::uint64_t jitter = options_.jitter_ns == 0 ? 0 : (rng_ >> 33) % options_.jitter_ns;
    tick_due_ = next_tick_ + std::chrono::nanoseconds(jitter);
}

// Works in indexes relative to base_ and needs mutex_ held. If frames 0 to 255 and 512 to 767 have
// arrived at base 48000, it asks for 48256 up to but not including 48512, and repeats that on
// later ticks while the run is missing.
void FakePeer::request_gaps() {
    // From the first frame not yet complete: the first run of missing frames below the newest
    // that arrived is asked for again, unless the playhead has passed it (then it is given up).
    const std::uint64_t give_up_below = position_ > 4 * options_.period + base_ ? position_ - 4 * options_.period - base_ : 0;
    while (complete_to_ < newest_ && have_[complete_to_]) ++complete_to_;
    while (complete_to_ < newest_) {
        std::uint64_t end = complete_to_;
        while (end < newest_ && !have_[end]) ++end;
        // With period 256 and base 48000, a run starting at index 256 is still requested at
        // position 49280, and given up at 49536, where the limit is 512.
        if (complete_to_ >= give_up_below) {
            encode_link_packet(ResendRequest{*session_, base_ + complete_to_, base_ + end}, send_buffer_);
            send_locked(send_buffer_);
            ++resend_requests_;
            // One request per tick; later gaps wait until this one is filled or given up.
            return;
        }
        // Giving up skips the run without marking its frames, so complete() still reports them
        // missing unless they arrive late.
        complete_to_ = end;
        while (complete_to_ < newest_ && have_[complete_to_]) ++complete_to_;
    }
}

}  // namespace orrinlink::testing
