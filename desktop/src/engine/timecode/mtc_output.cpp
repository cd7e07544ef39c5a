/*
 * Turns running timecode clocks into MIDI messages from a polling thread. Each pass of the loop
 * sleeps, fetches the current routes and runs one tick, which converts every routed clock to a
 * quarter-frame count and compares it with the count stored for that source. The difference
 * decides between nothing, a few quarter frames and a full frame. The state object lives in the
 * loop and carries the stored counts, the refused sources and the timing figures from tick to
 * tick, so it needs no lock.
 */
#include "engine/timecode/mtc_output.hpp"

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "core/log.hpp"
#include "engine/timecode/mtc_messages.hpp"
#include "platform/realtime_priority.hpp"

namespace tolvane::engine::timecode {
namespace {

constexpr std::string_view mtc_output_log_target = "Tolvane::engine::timecode::mtc";
constexpr std::uint64_t report_period_ns = 60'000'000'000;

// Sleeps to an absolute deadline, so a signal that interrupts the wait resumes it without
// lengthening it. The nanosecond sum can pass one second and is carried into the seconds.
void sleep_ns(std::uint64_t ns) {
    timespec until{};
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_nsec += static_cast<long>(ns % 1'000'000'000);
    until.tv_sec += static_cast<time_t>(ns / 1'000'000'000) + until.tv_nsec / 1'000'000'000;
    until.tv_nsec %= 1'000'000'000;
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

// Best effort: the lowest real-time priority, which still outranks every normal thread and gives
// way to the audio threads. Where nothing grants it the thread runs at normal priority.
void raise_priority() { (void)platform::enter_realtime_mode(1, "mtc"); }

}  // namespace

// Extrapolates from the clock's anchor at the exact rate; a time before the anchor counts as the
// anchor itself. At 25 fps, 25 ms after frame 100 gives 4 × 100.625 = 402.5, so quarter 402.
std::int64_t mtc_quarter_count(const TimecodeClock& clock, std::uint64_t now_ns) noexcept {
    const ClockAnchor a = clock.read_anchor();
    const std::uint64_t elapsed = now_ns > a.mono_ns ? now_ns - a.mono_ns : 0;
    return saturating_frame(
        std::floor(4.0 * (static_cast<double>(a.frame) + static_cast<double>(elapsed) / 1e9 * exact_rate(clock.fps))));
}

void mtc_output_tick(MtcOutputState& state, const std::vector<SourceRoute>& routes, std::uint64_t now_ns,
                     MidiMessageSender& sender) {
    const std::uint64_t gap = now_ns > state.previous_tick_ns ? now_ns - state.previous_tick_ns : 0;
    // `idle` still holds the previous tick's result here. Gaps after an idle tick are skipped
    // because the loop then sleeps longer on purpose.
    if (!state.idle) state.max_gap_ns = std::max(state.max_gap_ns, gap);
    state.previous_tick_ns = now_ns;
    if (now_ns >= state.next_report_ns) {
        TLOG_INFO(mtc_output_log_target, "mtc: output tick timing",
                  core::log::kv("max_gap_ms", static_cast<double>(state.max_gap_ns) / 1e6));
        // Counted from now rather than from the missed deadline, so a long pause leads to one
        // report and not a burst.
        state.next_report_ns = now_ns + report_period_ns;
        state.max_gap_ns = 0;
    }
    const auto routed = [&](std::string_view id) {
        for (const SourceRoute& r : routes) {
            if (r.source_id == id) return true;
        }
        return false;
    };
    // A source that comes back to the routes later starts again with a full frame, and a refusal
    // is logged anew.
    std::erase_if(state.last_sent, [&](const auto& e) { return !routed(e.first); });
    std::erase_if(state.unavailable, [&](const std::string& id) { return !routed(id); });

    state.idle = true;
    for (const SourceRoute& route : routes) {
        const ClockHandle clock = find_timecode_clock(route.source_id);
        // Dropping the stored count makes a restarted clock open with a full frame. `unavailable`
        // stays, so stopping and starting does not repeat the warning for a refusing device.
        if (!clock || !clock_counts_at(*clock, now_ns)) {
            if (const auto it = state.last_sent.find(route.source_id); it != state.last_sent.end()) state.last_sent.erase(it);
            continue;
        }
        const std::int64_t qf = mtc_quarter_count(*clock, now_ns);
        const TimecodeFps fps = clock->fps;
        state.idle = false;

        const auto full_frame = [&] {
            const auto msg = mtc_full_frame(qf >> 2, fps);  // floor(qf / 4)
            return sender.send_midi_message(route.target, msg);
        };
        bool handed_over = false;
        const auto it = state.last_sent.find(route.source_id);
        if (it == state.last_sent.end()) {
            state.last_sent.emplace(route.source_id, qf);
            handed_over = full_frame();
        } else {
            const std::int64_t old = it->second;
            // Stored before the send result is known: refused messages are not retried, and the
            // next tick continues from this count.
            it->second = qf;
            const std::int64_t d = qf - old;
            if (d == 0) continue;
            // Small advances are caught up piece by piece, so the receiver sees an unbroken
            // sequence; a step back or more than one frame is a jump. From 100, a count of 103
            // sends 101, 102 and 103, while 105 sends the full frame 26.
            if (d >= 1 && d <= 4) {
                for (std::int64_t q = old + 1; q <= qf; ++q) {
                    handed_over = sender.send_midi_message(route.target, mtc_quarter_frame(q, fps));
                    if (!handed_over) break;
                }
            } else {
                handed_over = full_frame();
            }
        }
        // Logs only on a change of state: the first refusal warns, and the first accepted message
        // after it reports recovery. Ticks that had nothing to send never get here.
        if (handed_over) {
            if (const auto u = state.unavailable.find(route.source_id); u != state.unavailable.end()) {
                state.unavailable.erase(u);
                TLOG_INFO(mtc_output_log_target, "mtc: sending again", core::log::kv("source", route.source_id));
            }
        } else if (state.unavailable.insert(route.source_id).second) {
            TLOG_WARN(mtc_output_log_target, "mtc: MIDI device not available, not sending", core::log::kv("source", route.source_id));
        }
    }
}

void mtc_output_loop(std::stop_token stop, MidiMessageSender& sender) {
    raise_priority();
    MtcOutputState state;
    state.previous_tick_ns = timecode_now_ns();
    state.next_report_ns = state.previous_tick_ns + report_period_ns;
    // A stop request is noticed between passes, so stopping can take as long as the current sleep.
    while (!stop.stop_requested()) {
        const RouteList routes = mtc_output_routes();
        if (!routes || routes->empty()) {
            state.last_sent.clear();
            state.unavailable.clear();
            sleep_ns(50'000'000);
            // Restarting the gap measurement here keeps the time without routes out of the timing
            // report.
            state.previous_tick_ns = timecode_now_ns();
            state.idle = true;
            continue;
        }
        sleep_ns(state.idle ? 10'000'000 : 1'000'000);
        mtc_output_tick(state, *routes, timecode_now_ns(), sender);
    }
}

// The thread keeps a reference to `sender`, which must outlive it. Destroying the returned jthread
// requests the stop and joins. A thread that cannot be created comes back as an error text, not an
// exception.
core::expected<std::jthread, std::string> start_mtc_output_thread(MidiMessageSender& sender) {
    try {
        std::jthread thread([&sender](std::stop_token stop) { mtc_output_loop(stop, sender); });
        pthread_setname_np(thread.native_handle(), "mtc-out");
        return thread;
    } catch (const std::system_error& e) {
        TLOG_ERROR(mtc_output_log_target, "mtc: output thread failed to start: {}", e.what());
        return core::unexpected(std::string(e.what()));
    }
}

}  // namespace tolvane::engine::timecode
