/*
 * Runs one output session as its own audio clock: the ticks a peer sends decide when mixer blocks
 * are rendered, stored for resends and sent. Each wake drains the socket, lets ticks move the
 * pacing state, settles a pending end of session, sends a due control request and renders the
 * blocks the pacing line allows. One thread does all this, so the pacing state, history and
 * statistics need no lock, while the request state shared with other threads is only tried. A
 * non-empty close reason ends the loop, and the teardown then publishes a last record before it
 * releases the endpoint and joins the helper threads.
 */
#include "engine/playback/link_sender.hpp"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>

#include "core/log.hpp"
#include "core/overloaded.hpp"
#include "engine/playback/mixer.hpp"
#include "engine/playback/output_callback.hpp"
#include "orrinlink/history.hpp"
#include "orrinlink/link_clock.hpp"
#include "orrinlink/link_message.hpp"
#include "platform/realtime_priority.hpp"

namespace tolvane::engine::playback {
namespace {

using core::log::kv;
using link::link_log_target;
using orrinlink::link_clock_ns;
using orrinlink::ms_ns;

// The mixer state is built for this many frames per call, so render_blocks cuts a longer period
// into pieces.
constexpr std::uint32_t max_render_frames = 1024;
// Bounds the drain in receive_all, so a steady stream of datagrams cannot keep the wake from
// reaching render_blocks.
constexpr std::size_t max_datagrams_per_wake = 256;
// Blocks still due after this many stay due: the line is kept in pace_ and the next wake goes on
// from it.
constexpr std::uint32_t max_blocks_per_wake = 4;
constexpr std::uint32_t refused_ticks_limit = 8;
constexpr std::uint16_t max_ltc_frames = 4096;
// While the session's ticks keep coming, a tick that makes no sense (a period out of range, a
// timeline restarted, ticks far ahead of the line) is a forgery or a corrupt datagram: anyone on
// the network can send one, as the session id and the peer's address travel in clear. It is
// dropped and counted; so is a `Close` or `Refuse` that the peer's ticks outlive. The peer's own
// ticks have stopped once none was accepted for 8 of its periods and at least this long; only
// then does a restart, a jump ahead, a `Close` or a `Refuse` end the session.
constexpr std::uint64_t still_ticking_ns = 100 * ms_ns;

// A reading that is not later than the first gives 0 instead of wrapping, and the rest is cut off:
// 1,999 ns counts as 1 us.
std::uint64_t us_between(std::uint64_t from, std::uint64_t to) noexcept { return to > from ? (to - from) / 1000 : 0; }

// Compares against the room left above a, since a + b itself could wrap. Tick positions come from
// the network, and one near the top of the range would otherwise turn into a small number and look
// like a restarted timeline.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) noexcept {
    return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// What the sender gathers between two statistics records.
struct TenSecondStats : link::LinkSenderCounts {
    link::MicrosHistogram tick_gaps;
    LtcCounts ltc;
};

class Sender {
public:
    // Members are initialised in declaration order, not in the order written here. The others read
    // a_ after args has been moved into it, so a_ must stay declared first.
    Sender(LinkSenderArgs args, orrinlink::PaceState pace)
        : a_(std::move(args)),
          pace_(pace),
          history_(a_.channels, a_.sample_rate, a_.endpoint->session_id(),
                   a_.copies.value_or(link_copies_wanted(a_.endpoint->peer()))),
          mixer_(new_mixer_state(max_render_frames, a_.channels, a_.largest_block)),
          return_ltc_(a_.sample_rate, a_.return_channels) {}

    // Blocks until the session ends, then tears it down, so it can run once per object.
    void run();

private:
    void start();
    void finish();
    bool once_per_second(std::uint64_t now);
    void receive_all(std::uint64_t wake_start);
    void handle(const orrinlink::LinkMessage& message, std::uint64_t arrival);
    void on_tick(const orrinlink::Tick& tick, std::uint64_t arrival);
    // How long the peer's own ticks may pause (see still_ticking_ns), and whether a tick of the
    // session was accepted within that before `arrival`.
    std::uint64_t tick_pause_ns() const noexcept;
    bool still_ticking(std::uint64_t arrival) const noexcept;
    // A `Close` (no reason) or `Refuse` of the session arrived: it ends the session in
    // settle_peer_ending unless one of the peer's ticks follows it.
    void on_peer_ending(std::optional<std::uint8_t> refusal, std::uint64_t arrival);
    void settle_peer_ending(std::uint64_t now);
    // The most sequence numbers one tick may move on by `arrival`: the ticks the peer can have
    // sent since the last accepted one, twice over, and a few for reordering.
    std::uint64_t sequence_reach(std::uint64_t arrival) const noexcept;
    // The frames this session has rendered for the peer, skipped ones included.
    std::uint64_t frames_sent() const noexcept { return a_.render_head->load() - first_head_; }
    void on_resend(const orrinlink::ResendRequest& request, std::uint64_t now);
    void on_counters(const orrinlink::PeerCounters& counters);
    void on_report(const orrinlink::SessionReport& report);
    void request_beacon();
    void render_blocks(std::uint64_t now);
    void close(std::string_view reason) { close_reason_ = reason; }
    bool closing() const noexcept { return !close_reason_.empty(); }
    void push_record();
    void take_ltc_inputs();

    LinkSenderArgs a_;
    orrinlink::PaceState pace_;
    orrinlink::HistoryRing history_;
    MixerState mixer_;
    ReturnLtc return_ltc_;
    LtcInputList ltc_inputs_;
    std::vector<LtcInputList> ltc_backlog_;  // replaced lists the drop queue had no room for
    std::vector<float> block_;
    std::vector<std::uint8_t> receive_buffer_;
    std::vector<std::uint8_t> request_buffer_;
    TenSecondStats stats_;
    std::string close_reason_;
    bool realtime_ = false;
    bool any_block_sent_ = false;
    // Sequence of the last accepted tick. It is seeded from the arguments, sets the base for the
    // step in on_tick and goes out with both new and resent audio.
    std::uint32_t last_sequence_ = 0;
    std::uint32_t last_period_ = 0;
    // Set when a tick is accepted, and once in start so that the silence timeout has a beginning
    // before the first tick.
    std::uint64_t last_tick_time_ = 0;
    std::uint64_t last_tick_arrival_ = 0;
    // Kept beside the arrival time: gaps between arrivals show how the ticks came in, gaps between
    // these show how late this thread got to them.
    std::uint64_t last_tick_handled_ = 0;
    std::uint64_t tick_timeout_ns_ = 3'000 * ms_ns;
    // What resends may still use in the current wake. It is refilled by run and lowered by
    // on_resend, so repeated requests cannot crowd out rendering.
    std::uint64_t resend_budget_ = 0;
    std::optional<orrinlink::ResendRequest> last_resend_;
    std::uint64_t last_resend_time_ = 0;
    // The peer's totals as last accepted. on_counters subtracts them to get the increase, while
    // the taken totals further down add up those increases.
    std::uint32_t last_underruns_ = 0;
    std::uint32_t last_gaps_ = 0;
    std::uint64_t underruns_taken_ = 0;  // the holes counted for this session so far
    std::uint64_t gaps_taken_ = 0;
    // The render head as the thread starts. The head may already stand above zero then, so
    // frames_sent subtracts this.
    std::uint64_t first_head_ = 0;
    // The last tick dropped for its period since the last accepted one: the session's line if its
    // ticks stop.
    std::optional<std::uint32_t> bad_period_;
    struct PeerEnding {
        std::optional<std::uint8_t> refusal;  // a `Refuse` and its reason; none: a `Close`
        std::uint64_t arrival = 0;
    };
    std::optional<PeerEnding> peer_ending_;
    std::uint64_t last_check_ = 0;
    std::uint64_t last_record_ = 0;
    // The current wake's figures.
    std::uint64_t first_arrival_ = 0;
    std::uint32_t drained_ = 0;
    std::uint64_t render_ns_ = 0;
    std::uint64_t send_ns_ = 0;
    std::uint32_t wake_blocks_ = 0;
};

// Prepares what the loop relies on: the claimed request state, buffers at full size and the
// starting times. It must run before the first receive or render, because block_ and the receive
// buffer are empty until then.
void Sender::start() {
    // The desk asks for the best scheduling it can get and runs on whatever it gets: SCHED_FIFO
    // needs a privilege, an RLIMIT_RTPRIO or rtkit, a raised nice value the same or RLIMIT_NICE.
    const auto raised = platform::raise_nice(platform::audio_nice);
    const std::string priority = raised ? "ok" : raised.error();
    realtime_ = static_cast<bool>(platform::enter_realtime_mode(platform::audio_callback_priority, "link sender"));

    link::claim_link_output_state(*a_.request, a_.endpoint->session_id(), link::RequestClock::now());

    // Sized for the longest period the session allows, so rendering does not allocate. on_tick and
    // render_blocks both turn away longer periods, which would run past its end.
    block_.assign(std::size_t{a_.max_period} * a_.channels, 0.0f);
    receive_buffer_.assign(orrinlink::link_receive_buffer_size, 0);
    const auto& socket = a_.endpoint->socket();
    const int rcvbuf = socket.buffer_size(SO_RCVBUF);
    const int sndbuf = socket.buffer_size(SO_SNDBUF);
    TLOG_INFO(link_log_target, "Orrin Link thread scheduling", kv("peer", a_.device), kv("os", "linux"),
              kv("pacing", false), kv("priority", priority), kv("realtime", realtime_), kv("period", a_.last_tick_period),
              kv("addr", a_.endpoint->peer().text()), kv("repeat", history_.redundancy()),
              kv("rcvbuf", rcvbuf < 0 ? std::string() : std::to_string(rcvbuf)),
              kv("sndbuf", sndbuf < 0 ? std::string() : std::to_string(sndbuf)));
    (void)socket.set_receive_timeout(100);

    last_sequence_ = a_.last_tick_sequence;
    last_period_ = a_.last_tick_period;
    first_head_ = a_.render_head->load();
    // All three clocks start at the present, so the first check comes a second later, the first
    // record about ten seconds later, and silence is measured from here.
    last_check_ = last_record_ = last_tick_time_ = link_clock_ns();
}

// The order within a wake matters. Ticks are read before rendering so that blocks follow the
// newest line, and whichever way the loop ends, finish still runs.
void Sender::run() {
    start();
    while (!a_.stop->load(std::memory_order_acquire) && !closing()) {
        take_ltc_inputs();
        const std::uint64_t now = link_clock_ns();
        if (now - last_check_ >= 1'000 * ms_ns && once_per_second(now)) break;
        resend_budget_ = 4 * std::uint64_t{a_.max_period};
        first_arrival_ = 0;
        drained_ = 0;
        render_ns_ = send_ns_ = 0;
        wake_blocks_ = 0;
        // Taken apart from now, because the once-a-second work may lie between the two and should
        // not count as drain time.
        const std::uint64_t wake_start = link_clock_ns();
        receive_all(wake_start);
        // Settled after the drain, so a tick read in this same wake can still cancel the ending.
        // The clock is read again because the first receive may have waited.
        settle_peer_ending(link_clock_ns());
        if (closing()) break;
        request_beacon();
        render_blocks(now);
        const std::uint64_t done = link_clock_ns();
        stats_.chunks += wake_blocks_;
        stats_.chunks_max = std::max(stats_.chunks_max, wake_blocks_);
        // Zero means that no datagram was read in this wake, so there is no arrival to measure
        // from.
        if (first_arrival_ != 0) stats_.busy_max_us = std::max(stats_.busy_max_us, us_between(first_arrival_, done));
        const std::uint64_t total = us_between(first_arrival_ != 0 ? first_arrival_ : wake_start, done);
        // The figures below are taken together from one wake, so they explain each other. With >=
        // a later wake of equal length replaces the earlier one, and a total of 0 is recorded too.
        if (total >= stats_.worst_total_us) {
            stats_.worst_total_us = total;
            stats_.worst_busy_us = us_between(wake_start, done);
            stats_.worst_drained = drained_;
            stats_.worst_render_us = render_ns_ / 1000;
            stats_.worst_send_us = send_ns_ / 1000;
            stats_.worst_chunks = wake_blocks_;
        }
    }
    finish();
}

// Returns true when it has closed the session, which makes run leave before it receives or renders
// again. The registry flag is checked first, so a lost peer is reported as gone even if its ticks
// have also timed out.
bool Sender::once_per_second(std::uint64_t now) {
    last_check_ = now;
    if (!a_.alive->load()) {
        TLOG_INFO(link_log_target, "Orrin Link peer gone, moved or restarted, closing session", kv("peer", a_.device));
        close("gone");
        return true;
    }
    if (now - last_tick_time_ > tick_timeout_ns_) {
        if (bad_period_) {
            // The peer itself went on with a period it cannot have.
            TLOG_WARN(link_log_target, "Orrin Link tick period out of range, closing session", kv("peer", a_.device),
                      kv("frames", *bad_period_), kv("max", a_.max_period));
            close("period");
        } else {
            TLOG_WARN(link_log_target, "Orrin Link peer stopped ticking, closing session", kv("peer", a_.device));
            close("silent");
        }
        return true;
    }
    // Tested only in this check, so a record can come up to about a second after the ten are over.
    if (now - last_record_ >= 10'000 * ms_ns) push_record();
    return false;
}

// Publishes the figures gathered since the last record and starts new ones. It reads the
// endpoint's counters, so it needs the endpoint still alive.
void Sender::push_record() {
    last_record_ = link_clock_ns();
    link::LinkStatsRecord r;
    // Copies just the shared base part of the statistics. The histogram and the LTC counts are
    // turned into record fields separately below.
    static_cast<link::LinkSenderCounts&>(r) = stats_;
    r.ppm = orrinlink::drift_ppm(pace_);
    r.period = static_cast<std::uint16_t>(last_period_);
    r.realtime = realtime_;
    r.tick_gap_p50_us = stats_.tick_gaps.percentile(50);
    r.tick_gap_p99_us = stats_.tick_gaps.percentile(99);
    r.tick_gap_max_us = stats_.tick_gaps.max();
    auto& c = a_.endpoint->counters();
    // Each exchange reads and clears its counter in one step, so an event between the read and the
    // clear is not lost but falls into the next record.
    r.slow_sends = c.slow_sends.exchange(0);
    r.slow_send_max_us = c.slowest_us.exchange(0);
    r.slow_send_errno = c.slowest_errno.exchange(0);
    r.last_send_errno = c.last_errno.exchange(0);
    r.ltc_words = stats_.ltc.words;
    r.ltc_skips = stats_.ltc.skips;
    r.ltc_resyncs = stats_.ltc.resyncs;
    a_.stats->push(std::move(r));
    // The last tick's times are members outside these statistics, so the first gap of the new
    // record still reaches back to the tick before it.
    stats_ = TenSecondStats{};
}

// The first receive may wait up to the socket's timeout and thereby paces the loop; the following
// ones take what is already queued. An error or an empty queue ends the drain.
void Sender::receive_all(std::uint64_t wake_start) {
    const auto& socket = a_.endpoint->socket();
    for (std::size_t i = 0; i < max_datagrams_per_wake && !closing(); ++i) {
        const std::uint64_t before = link_clock_ns();
        auto got = orrinlink::recv_link_datagram(
            socket, receive_buffer_, i == 0 ? orrinlink::ReceiveWait::UpToTimeout : orrinlink::ReceiveWait::NoWait);
        // The first receive is left out, since its time is mostly waiting for the peer.
        if (i > 0) stats_.recv_max_us = std::max(stats_.recv_max_us, us_between(before, link_clock_ns()));
        if (!got) {
            orrinlink::pause_after_receive_error(got.error());
            break;
        }
        ++drained_;
        // Arrival and count are noted before the sender is checked, so datagrams passed over below
        // are part of the wake's figures.
        if (first_arrival_ == 0) first_arrival_ = got->arrival_ns;
        if (!(got->from == a_.endpoint->peer())) continue;
        // Decodes just the bytes received; the buffer is reused and may hold the tail of an
        // earlier, longer datagram.
        const auto message = orrinlink::decode_link_packet(std::span(receive_buffer_).first(got->length));
        if (!message || orrinlink::session_of(*message) != a_.endpoint->session_id()) continue;
        handle(*message, got->arrival_ns);
    }
    const std::uint64_t drain = us_between(wake_start, link_clock_ns());
    stats_.drain_max_us = std::max(stats_.drain_max_us, drain);
    stats_.worst_drain_us = drain;
}

// Runs for datagrams from the peer's address that carry this session's id. Kinds without a handler
// here fall to the generic lambda and are ignored.
void Sender::handle(const orrinlink::LinkMessage& message, std::uint64_t arrival) {
    std::visit(core::Overloaded{
                   [&](const orrinlink::Tick& t) { on_tick(t, arrival); },
                   [&](const orrinlink::Audio& audio) {
                       // Without decoders the audio is not even passed on, so the timeline kept in
                       // return_ltc_ stands still until a list arrives.
                       if (!ltc_inputs_.empty()) return_ltc_.feed(ltc_inputs_, audio, arrival, link_clock_ns(), stats_.ltc);
                   },
                   [&](const orrinlink::LinkControl& control) {
                       std::visit(core::Overloaded{
                                      [&](const orrinlink::Refuse& r) { on_peer_ending(r.reason, arrival); },
                                      [&](const orrinlink::Close&) { on_peer_ending(std::nullopt, arrival); },
                                      [&](const orrinlink::ResendRequest& r) { on_resend(r, arrival); },
                                      [&](const orrinlink::PeerCounters& c) { on_counters(c); },
                                      [&](const orrinlink::SessionReport& r) { on_report(r); },
                                      [](const auto&) {},
                                  },
                                  control);
                   },
               },
               message);
}

// Eight periods, but at least still_ticking_ns. At 48 kHz a period of 256 gives about 43 ms, so
// the 100 ms floor holds, while a period of 1,024 gives about 171 ms. A period of zero counts as
// 1.
std::uint64_t Sender::tick_pause_ns() const noexcept {
    const auto periods = static_cast<std::uint64_t>(
        orrinlink::peer_time_ns(8 * std::max<std::uint64_t>(pace_.period, 1), a_.sample_rate));
    return std::max(periods, still_ticking_ns);
}

// An arrival before the last accepted tick counts as ticking, and testing that first keeps the
// unsigned subtraction from wrapping.
bool Sender::still_ticking(std::uint64_t arrival) const noexcept {
    return arrival < pace_.last_accept_time || arrival - pace_.last_accept_time < tick_pause_ns();
}

// The first ending is kept and later ones are ignored, so a repeated `Close` does not move the
// arrival time and put off the end.
void Sender::on_peer_ending(std::optional<std::uint8_t> refusal, std::uint64_t arrival) {
    if (!peer_ending_) peer_ending_ = PeerEnding{refusal, arrival};
}

// Has three outcomes: a tick accepted after the ending cancels it, too little silence leaves it
// pending for a later wake, and enough silence closes the session. With a 100 ms pause, a `Close`
// that arrived at T takes effect on the first wake from T + 100 ms on.
void Sender::settle_peer_ending(std::uint64_t now) {
    if (!peer_ending_) return;
    if (pace_.last_accept_time > peer_ending_->arrival) {
        // The peer ticks on: the session was not its to end.
        ++stats_.ends_dropped;
        peer_ending_.reset();
        return;
    }
    if (now < peer_ending_->arrival + tick_pause_ns()) return;
    if (peer_ending_->refusal) {
        TLOG_INFO(link_log_target, "Orrin Link peer refused the session", kv("peer", a_.device),
                  kv("reason", *peer_ending_->refusal));
        close("refused");
    } else {
        TLOG_INFO(link_log_target, "Orrin Link peer closed the session", kv("peer", a_.device));
        close("closed");
    }
}

// Example: at 48 kHz with a period of 256, 100 ms after the last accepted tick is 4,800 frames, so
// 8 + 9,600 / 256 allows a step of 45.
std::uint64_t Sender::sequence_reach(std::uint64_t arrival) const noexcept {
    const std::uint64_t since = arrival > pace_.last_accept_time ? arrival - pace_.last_accept_time : 0;
    return 8 + 2 * orrinlink::frames_in(since, a_.sample_rate) / std::max<std::uint64_t>(pace_.period, 1);
}

// The gates run from cheap to stateful: period, timeline, sequence, then pacing. A tick that fails
// one of the first three leaves the pacing state untouched, and last_sequence_ moves only with an
// accepted tick, so a refused one does not make later ticks look old.
void Sender::on_tick(const orrinlink::Tick& t, std::uint64_t arrival) {
    if (t.period < 1 || t.period > a_.max_period) {
        // Never the peer's own while it ticks: it agreed on the max period. Should its ticks
        // all turn so, the silence check closes the session with this line.
        bad_period_ = t.period;
        ++stats_.ticks_dropped;
        return;
    }
    const std::uint64_t head = a_.render_head->load();
    // A position more than four seconds behind what is rendered means a new timeline. At 48 kHz
    // with the head at 1,000,000, that is any position below 808,000.
    if (saturating_add(t.position, 4 * std::uint64_t{a_.sample_rate}) < head) {
        if (still_ticking(arrival)) {
            ++stats_.ticks_dropped;
            return;
        }
        TLOG_INFO(link_log_target, "Orrin Link timeline restarted, closing session", kv("peer", a_.device));
        return close("restarted");
    }
    // The signed difference survives the wrap of the counter: from 4,294,967,295 to 1 is a step of
    // 2. Copies and late ticks give 0 or less and are passed over without being counted.
    const auto step = static_cast<std::int32_t>(t.sequence - last_sequence_);
    if (step < 1) return;
    if (static_cast<std::uint64_t>(step) > sequence_reach(arrival)) {
        // Accepted, it would have the peer's own ticks ignored as old ones until they caught up.
        ++stats_.ticks_dropped;
        return;
    }
    // Caps the lead at two seconds of frames, 96,000 at 48 kHz, since it sets how far past the
    // tick render_blocks goes and how far back a resend may reach.
    pace_.lead = std::min<std::uint64_t>(t.lead, 2 * std::uint64_t{a_.sample_rate});
    pace_on_tick(pace_, arrival, t.position, t.period);
    // A zero count of refusals after pace_on_tick marks this tick as accepted; the session's
    // liveness, statistics and published values follow from accepted ticks alone.
    if (pace_.refused == 0) {
        bad_period_.reset();
        const std::uint64_t handled = link_clock_ns();
        ++stats_.ticks;
        // A step of 3 means that two ticks in between did not arrive in time.
        stats_.ticks_lost += static_cast<std::uint32_t>(step - 1);
        if (last_tick_arrival_ != 0) stats_.tick_gaps.add(us_between(last_tick_arrival_, arrival));
        if (last_tick_handled_ != 0)
            stats_.tick_read_gap_max_us = std::max(stats_.tick_read_gap_max_us, us_between(last_tick_handled_, handled));
        last_tick_arrival_ = arrival;
        last_tick_handled_ = handled;
        stats_.fill_min = std::min(stats_.fill_min.value_or(t.fill), t.fill);
        last_sequence_ = t.sequence;
        last_period_ = t.period;
        last_tick_time_ = link_clock_ns();
        // True from a lead of 20 ms up, written as products to avoid a rounding division: 960
        // frames at 48 kHz. Such a session may stay silent for 10 seconds instead of 3.
        const bool relaxed = pace_.lead * 1000 >= std::uint64_t{a_.sample_rate} * 20;
        tick_timeout_ns_ = (relaxed ? 10'000 : 3'000) * ms_ns;
        const std::uint64_t ms = ms_since_start();
        a_.last_tick_ms->store(ms);
        a_.stats->last_tick_ms.store(ms);
        a_.stats->relaxed.store(relaxed);
        // A lead of 960 frames at 48 kHz gives 20,000,000 ns. The cap on the lead keeps the
        // product within 64 bits for any 32-bit sample rate.
        a_.latency_ns->store(pace_.lead * 1'000'000'000 / a_.sample_rate);
        if (a_.link_info) {
            a_.link_info->last_tick_unix_ms.store(orrinlink::unix_time_ms(), std::memory_order_relaxed);
            a_.link_info->lead_frames.store(static_cast<std::uint32_t>(pace_.lead), std::memory_order_relaxed);
        }
        return;
    }
    ++stats_.ticks_dropped;
    // Both are needed: a run of refusals alone does not end the session while ticks are still
    // being accepted within the pause.
    if (pace_.refused >= refused_ticks_limit && !still_ticking(arrival)) {
        const auto ppm = orrinlink::drift_ppm(pace_);
        const auto reach = orrinlink::peer_position_at(pace_, arrival);
        TLOG_INFO(link_log_target, "Orrin Link ticks far ahead of the line, closing session", kv("peer", a_.device),
                  kv("refused", pace_.refused), kv("position", t.position), kv("frames", t.period), kv("mode", false),
                  kv("ppm", ppm ? std::to_string(std::llround(*ppm)) : std::string()),
                  kv("line_reach", reach ? std::to_string(*reach) : std::string()), kv("tick_end", pace_.max_tick_end),
                  kv("since_tick_ms", (arrival - std::min(arrival, pace_.last_accept_time)) / ms_ns),
                  kv("rendered", head));
        close("ahead");
    }
}

// Answers from the history, cut to what is both rendered and recent enough to matter. The time
// passed in is the request's arrival, not the moment it is handled.
void Sender::on_resend(const orrinlink::ResendRequest& r, std::uint64_t now) {
    // The same request within 20 ms of the one last answered is taken as a repeat, so the audio
    // does not go out twice.
    if (last_resend_ && *last_resend_ == r && now - last_resend_time_ < 20 * ms_ns) return;
    const std::uint64_t head = a_.render_head->load();
    // With a lead of 960, a longest period of 256 and the head at 10,000, frames before 8,784 are
    // not resent.
    const std::uint64_t reach_back = pace_.lead + a_.max_period;
    const std::uint64_t first = std::max(r.first, head > reach_back ? head - reach_back : 0);
    const std::uint64_t end = std::min(r.end, head);
    if (first >= end || resend_budget_ == 0) return;
    orrinlink::SendCounts counts;
    const std::uint64_t sent = history_.send_range(*a_.endpoint, first, end, resend_budget_, last_sequence_, counts);
    stats_.send_errors += counts.errors;
    // An attempt that sent nothing is not remembered, so the same request can be tried again at
    // once.
    if (sent == 0) return;
    last_resend_ = r;
    last_resend_time_ = now;
    resend_budget_ -= std::min(resend_budget_, sent);
    stats_.resent += sent;
}

// From a last total of 10, a report of 13 adds 3, while a report of 2 counts as a fresh start and
// adds 2. Both counts are checked before either is taken, so a report is applied whole or not at
// all.
void Sender::on_counters(const orrinlink::PeerCounters& c) {
    // The peer reports totals for the session; a lower total means it started counting afresh.
    const std::uint32_t underruns = c.underruns >= last_underruns_ ? c.underruns - last_underruns_ : c.underruns;
    const std::uint32_t gaps = c.gaps >= last_gaps_ ? c.gaps - last_gaps_ : c.gaps;
    // Every hole is at least one frame of what this session sent: more holes than that are not
    // the peer's. The last totals stay, so its next true report counts from them.
    const std::uint64_t sent = frames_sent();
    if (underruns_taken_ + underruns > sent || gaps_taken_ + gaps > sent) {
        ++stats_.counters_dropped;
        return;
    }
    underruns_taken_ += underruns;
    gaps_taken_ += gaps;
    a_.stats->underruns.fetch_add(underruns);
    a_.stats->gaps.fetch_add(gaps);
    last_underruns_ = c.underruns;
    last_gaps_ = c.gaps;
}

// Matches the peer's report to the pending request. A normal request is settled by its sequence
// number, a resumed one by comparing the reported state with what was asked for.
void Sender::on_report(const orrinlink::SessionReport& report) {
    auto& s = *a_.request;
    // This thread must not wait for another one's lock. If the lock is taken, the report is
    // dropped.
    std::unique_lock lock(s.mutex, std::try_to_lock);
    if (!lock.owns_lock() || !s.active || s.session_id != a_.endpoint->session_id()) return;
    // Read before the flag is overwritten below; a resumed request is judged by the session's
    // first report only.
    const bool had_report = s.report_present;
    s.report = report;
    s.report_present = true;
    if (!s.pending) return;
    if (!s.resumed) {
        const std::uint32_t seq = s.request_sequence;
        const std::uint32_t ack = report.acked_sequence;
        // Zero stands for no number on either side. The signed difference lets the numbers wrap:
        // for request 5, an acknowledgement of 4 is too old, while 5 or 6 settles it.
        if (seq == 0 || ack == 0 || static_cast<std::int32_t>(ack - seq) < 0) return;
        // Clearing the number keeps the request pending but makes request_beacon give it a new
        // number and a new start time. Clearing last_sent lets it go out without the 100 ms wait.
        if (report.result_code == 4 && ack == seq) {
            s.request_sequence = 0;
            s.last_sent.reset();
            return;
        }
        link::finish_request(s, report.result_code == 1 ? link::outcome_none : link::outcome_not_applied,
                             report.result_code, report.level_bits);
        return;
    }
    if (had_report) return;
    const bool took_effect = s.request_byte == 0
                                 ? (report.request_value == s.request_value && (report.flags & 1) == 0)
                                 : (report.flags & 1) != 0;
    // A request word of zero places no condition on the reported word.
    if (took_effect && (s.request_word == 0 || s.request_word == report.request_word)) {
        link::finish_request(s, link::outcome_none, 0, 0);
        s.outcome = link::outcome_none;
    } else if (!s.retried) {
        s.resumed = false;
        s.retried = true;
    } else {
        link::finish_request(s, link::outcome_not_applied, 0, 0);
    }
}

// Keeps a pending request going until on_report settles it or time runs out: it numbers the
// request, repeats it and gives up after three seconds. A resumed request is not sent, just timed.
void Sender::request_beacon() {
    auto& s = *a_.request;
    std::unique_lock lock(s.mutex, std::try_to_lock);
    if (!lock.owns_lock() || !s.pending) return;
    const auto now = link::RequestClock::now();
    if (s.resumed) {
        // The cast cuts to whole seconds, so "more than 2" is reached at 3.0 seconds; 2.9 still
        // counts as 2.
        if (s.session_start && std::chrono::duration_cast<std::chrono::seconds>(now - *s.session_start).count() > 2)
            link::finish_request(s, link::outcome_no_answer, 0, 0);
        return;
    }
    if (s.request_sequence == 0) {
        // Zero means "not numbered yet", so the counter skips it at the start and again when it
        // wraps.
        if (s.sequence_counter == 0) s.sequence_counter = 1;
        s.request_sequence = s.sequence_counter++;
        if (s.sequence_counter == 0) s.sequence_counter = 1;
        s.request_start = now;
    }
    if (s.request_start && now - *s.request_start >= std::chrono::seconds(3)) {
        link::finish_request(s, link::outcome_no_answer, 0, 0);
        return;
    }
    if (s.last_sent && now - *s.last_sent < std::chrono::milliseconds(100)) return;
    s.last_sent = now;
    const orrinlink::SessionRequest request{a_.endpoint->session_id(), s.request_sequence, s.request_value,
                                            s.request_word, s.request_byte};
    // The request has been copied, so the lock is given up before encoding and sending; other
    // threads then do not wait for a network call.
    lock.unlock();
    orrinlink::encode_link_packet(request, request_buffer_);
    if (!a_.endpoint->send(request_buffer_)) ++stats_.send_errors;
}

// Renders from the pacing line up to the last tick's end plus the lead, one period at a time.
// Within a block the order is fixed: bring the mixer to the line, mix, store in the history, send.
void Sender::render_blocks(std::uint64_t now) {
    if (pace_.render_now != now) {
        pace_.render_now = now;
        pace_.render_count = 0;
    }
    const std::uint64_t rate = a_.sample_rate;
    while (pace_.line && pace_.render_count < max_blocks_per_wake) {
        const std::uint64_t period = std::max<std::uint64_t>(pace_.period, 1);
        // The start of the latest tick's period; a line before it is too late for the peer.
        const std::uint64_t lower = pace_.max_tick_end > period ? pace_.max_tick_end - period : 0;
        const std::uint64_t end = saturating_add(pace_.max_tick_end, pace_.lead);
        std::uint64_t line = *pace_.line;
        // Done once per pacing state: the line moves onto the peer's period grid, and max keeps it
        // from going backwards.
        if (!pace_.aligned) {
            const std::uint64_t grid_end = orrinlink::move_to_grid(end, pace_.period_anchor, period);
            line = std::max(line, grid_end > period ? grid_end - period : 0);
            pace_.aligned = true;
        }
        // At 48 kHz with a tick end of 48,000 and a lead of 2,000, the target is 48,960: the tick
        // end plus 20 ms, or plus the lead where that is shorter.
        if (line < lower) {
            // Behind the peer: catch up to the first grid point it can still use.
            const std::uint64_t target = (end - pace_.lead) + std::min(pace_.lead, rate * 20 / 1000);
            line = orrinlink::move_to_grid(target > 0 ? target - 1 : 0, pace_.period_anchor, period);
        }
        // The line is stored even though nothing is rendered, so an alignment or catch-up made
        // above is not lost.
        if (line >= end) {
            pace_.line = line;
            break;
        }
        pace_.line = line + period;
        ++pace_.render_count;
        const std::uint64_t head = a_.render_head->load();
        // A line below the head would render frames a second time, and a period above the maximum
        // would not fit in block_.
        if (line < head || period > a_.max_period) {
            TLOG_ERROR(link_log_target, "Orrin Link head moved back, closing session", kv("peer", a_.device),
                       kv("position", line), kv("rendered", head));
            return close("head");
        }
        // The mixer and the head are moved over the gap together, so the block is mixed for the
        // position it is sent under. Before the first block this is just finding the start, so it
        // is not counted as a jump.
        if (line > head) {
            skip_mixer_frames(mixer_, head, line);
            a_.render_head->store(line);
            if (any_block_sent_) {
                ++stats_.jumps;
                stats_.skipped += line - head;
            }
        }
        const std::uint64_t render_start = link_clock_ns();
        const auto block = std::span<float>(block_.data(), period * a_.channels);
        // The buffer is reused, so it is set to silence before the mixer gets it.
        std::fill(block.begin(), block.end(), 0.0f);
        for (std::uint64_t done = 0; done < period;) {
            // A period of 2,500 frames is rendered as 1,024, 1,024 and 452.
            const std::uint64_t n = std::min<std::uint64_t>(max_render_frames, period - done);
            // The head is handed to the mixer with each piece; this loop does not advance it
            // itself.
            render_block_f32(block.subspan(done * a_.channels, n * a_.channels), *a_.render_head, mixer_, a_.channels,
                             a_.sample_rate, *a_.commands, *a_.meters, *a_.latency_ns, *a_.retire);
            done += n;
        }
        const std::uint64_t send_start = link_clock_ns();
        // Stored under its starting position, because on_resend looks audio up by frame range.
        history_.store(line, block);
        orrinlink::SendCounts counts;
        history_.send_rendered(*a_.endpoint, line, block, last_sequence_, counts);
        stats_.send_errors += counts.errors;
        any_block_sent_ = true;
        ++wake_blocks_;
        const std::uint64_t sent = link_clock_ns();
        render_ns_ += send_start - render_start;
        send_ns_ += sent - send_start;
    }
}

// Takes at most one new decoder list per wake, without waiting. The old list goes to the retire
// queue so that its memory is not freed on this thread.
void Sender::take_ltc_inputs() {
    if (!a_.ltc_inputs) return;
    LtcInputList incoming;
    if (!a_.ltc_inputs->try_pop(incoming)) return;
    std::swap(ltc_inputs_, incoming);
    if (incoming.empty()) return;
    RetiredObject retired(std::move(incoming));
    // Relies on a failed push leaving the object intact, since the list is taken back out of it
    // and kept until the sender is destroyed.
    if (!a_.retire->try_push(std::move(retired))) ltc_backlog_.push_back(std::move(std::get<LtcInputList>(retired)));
}

// The order is needed: the record and the release of the request state still use the endpoint, and
// the companion threads can end only after the endpoint and statistics are let go, so joining them
// earlier could hang.
void Sender::finish() {
    push_record();
    link::release_link_output_state(*a_.request, a_.endpoint->session_id());
    a_.ended->store(true, std::memory_order_release);
    // The peer hears `Close` now; the statistics thread logs the last record and ends.
    a_.endpoint.reset();
    a_.stats.reset();
    for (auto& thread : a_.companions) thread.join();
}

}  // namespace

// The rate is raised to at least 1 because feed divides by it. The scratch buffer gets its full
// size here, so feed does not allocate.
ReturnLtc::ReturnLtc(std::uint32_t sample_rate, std::uint8_t return_channels)
    : rate_(std::max<std::uint32_t>(sample_rate, 1)), channels_(return_channels), scratch_(max_ltc_frames, 0.0f) {}

// Follows the return audio by position, so each stretch reaches the decoders once and in order,
// then gives the clocks of matching sources the decoded frame and its age.
void ReturnLtc::feed(LtcInputList& inputs, const orrinlink::Audio& audio, std::uint64_t arrival_ns, std::uint64_t now_ns,
                     LtcCounts& counts) {
    if (channels_ == 0 || audio.channels != channels_ || audio.frames > max_ltc_frames || inputs.empty()) return;
    bool gap = false;
    if (end_) {
        // A copy of audio already read, or a resend of it.
        if (audio.position < *end_ && *end_ - audio.position <= 2 * std::uint64_t{rate_}) return;
        // Audio up to two seconds behind has returned above, so what is left is a jump ahead or a
        // far jump back. At 48 kHz with end_ at 200,000, position 150,000 is old audio while
        // 50,000 is a break. Forgetting the last frames keeps the break from being counted as
        // skips too.
        if (audio.position != *end_) {
            gap = true;
            ++counts.resyncs;
            for (LtcInput& input : inputs) input.last_frame.reset();
        }
    }
    end_ = audio.position + audio.frames;
    const std::uint64_t waited_ns = now_ns > arrival_ns ? now_ns - arrival_ns : 0;
    for (std::size_t t = 0; t < inputs.size(); ++t) {
        LtcInput& input = inputs[t];
        // A source set to a channel the datagram does not have is left out, since its index would
        // reach into other frames.
        if (input.channel >= audio.channels) continue;
        if (gap) {
            // Whatever half word the decoder held ended at the break.
            std::fill(scratch_.begin(), scratch_.end(), 0.0f);
            (void)timecode::decode_ltc_samples(input.decoder, scratch_);
        }
        const auto samples = std::span<float>(scratch_.data(), audio.frames);
        // The audio is interleaved, so frame i of a channel lies at i times the channel count plus
        // that channel. Silent datagrams are fed as zeros, which keeps the decoder's sense of time
        // going.
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = audio.silent() ? 0.0f : audio.sample(i * audio.channels + input.channel);
        const auto result = timecode::decode_ltc_samples(input.decoder, samples);
        if (!result.found) continue;
        ++counts.words;
        const auto frame = static_cast<std::int64_t>(result.next_frame);
        // Skips are counted for the first eight inputs, and only once an input has a frame to
        // compare with.
        if (t < 8 && input.last_frame && frame != *input.last_frame + 1) ++counts.skips;
        input.last_frame = frame;
        // With 256 frames and the word complete at index 199, 56 samples follow it. At 48 kHz that
        // makes the word 1,166,666 ns old, to which the waiting time is added.
        const std::uint64_t after = audio.frames > result.sample_index + 1 ? audio.frames - (result.sample_index + 1) : 0;
        if (input.timecode_clock)
            timecode::clock_set_position(*input.timecode_clock, frame, after * 1'000'000'000 / rate_ + waited_ns);
    }
}

// Decides just when the arguments leave the copies open; an explicit choice there takes
// precedence.
bool link_copies_wanted(const orrinlink::LinkAddress& peer) noexcept { return !peer.is_loopback(); }

// Runs the whole session on the calling thread and returns after the companions are joined.
void link_sender_thread(LinkSenderArgs args, orrinlink::PaceState pace) {
    Sender sender(std::move(args), pace);
    sender.run();
}

}  // namespace tolvane::engine::playback
