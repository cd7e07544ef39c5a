/*
 * Runs cache lookups and analyses on detached threads and passes each outcome through a one-shot
 * channel. Both starters go through start_thread, which counts the thread and reports a failed
 * start as false. The thread bodies swallow exceptions, so a failure shows up as a sender
 * destroyed unsent. take_analysis_outcome then turns a missing outcome or an error into a log line
 * and none.
 */
#include "engine/analytics/analysis_threads.hpp"

#include <pthread.h>

#include <system_error>
#include <thread>

#include "core/log.hpp"
#include "engine/analytics/background_priority.hpp"

namespace tolvane::engine::analytics {

namespace {

constexpr const char* analysis_threads_log_target = "Tolvane::engine::analytics";

std::atomic<std::size_t> running{0};

// Counts a thread from before it starts until its body has returned.
struct Running {
    Running() { running.fetch_add(1); }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
    ~Running() { running.fetch_sub(1); }
};

template <class Body>
bool start_thread(Body body) {
    // Counted before the thread exists, so a caller sees it in analysis_threads_running() as soon
    // as this returns. The closure owns the counter: it drops when the thread ends, or during
    // unwinding if the thread cannot start.
    auto counted = std::make_unique<Running>();
    try {
        std::thread([body = std::move(body), counted = std::move(counted)]() mutable {
            ::pthread_setname_np(::pthread_self(), "analysis");
            // Nothing catches here, and an exception leaving a thread ends the process, so each
            // body has to handle its own.
            body();
        }).detach();
        return true;
    } catch (const std::system_error& error) {
        TLOG_WARN(analysis_threads_log_target, "analysis thread failed to start: {}", error.what());
        return false;
    }
}

}  // namespace

std::optional<runtime::oneshot::Receiver<LookupOutcome>> start_cache_lookup(cache::LookupRequest request,
                                                                            cache::CacheFolder* cache) {
    auto [sender, receiver] = runtime::oneshot::channel<LookupOutcome>();
    const bool started = start_thread([request = std::move(request), cache, sender = std::move(sender)]() mutable {
        try {
            set_background_priority();
            auto found = cache::analysis_cache_lookup(request, cache);
            sender.send(std::move(found));
        } catch (...) {
            // The sender is dropped unsent: the requester learns that the lookup failed.
        }
    });
    if (!started) return std::nullopt;
    // The explicit move is needed because a structured binding is not moved implicitly on return.
    return std::move(receiver);
}

void run_analysis_thread(const AnalysisRequest& request, cache::CacheFolder* cache,
                         runtime::oneshot::Sender<AnalysisOutcome> done) {
    try {
        if (!request.urgent) set_background_priority();
        AnalysisOptions options;
        // A borrowed pointer: the request keeps the flag alive for the whole call. Without a flag
        // it is null and the analysis skips the check.
        options.cancelled = request.cancelled.get();
        auto outcome = analyze_audio_file(request.path, request.silence_threshold_db, options);
        // The entry is written before the send, because sending moves the outcome away. Errors,
        // including a cancellation, are not stored.
        if (outcome && request.sums) {
            cache::write_content_entry(cache, request.fingerprint, *request.sums, request.path, *outcome, request.limit_mb);
        }
        done.send(std::move(outcome));
    } catch (...) {
        // `done` goes unsent: the requester reports "analysis task panicked".
    }
}

std::optional<runtime::oneshot::Receiver<AnalysisOutcome>> start_analysis_thread(AnalysisRequest request,
                                                                                 cache::CacheFolder* cache) {
    auto [sender, receiver] = runtime::oneshot::channel<AnalysisOutcome>();
    const bool started = start_thread([request = std::move(request), cache, sender = std::move(sender)]() mutable {
        run_analysis_thread(request, cache, std::move(sender));
    });
    if (!started) return std::nullopt;
    return std::move(receiver);
}

std::optional<AudioAnalysis> take_analysis_outcome(std::string_view path, std::optional<AnalysisOutcome> outcome) {
    // Three cases in two layers: an empty optional means the sender was dropped, an expected
    // without a value carries an AnalysisError, and otherwise the double dereference reaches the
    // analysis.
    if (!outcome) {
        TLOG_WARN(analysis_threads_log_target, "analysis task panicked", core::log::kv("path", path));
        return std::nullopt;
    }
    if (!*outcome) {
        TLOG_WARN(analysis_threads_log_target, "analysis failed", core::log::kv("path", path), core::log::kv("error", outcome->error().text()));
        return std::nullopt;
    }
    return std::move(**outcome);
}

// The bounds are derived again from the stored peaks, so a changed threshold needs no new
// decoding.
AudioAnalysis apply_cached_analysis(AudioAnalysis cached, const std::string& path, double silence_threshold_db) {
    cached.source_info.extension = file_extension_of(path);
    const auto [start, end] = find_sound_bounds(cached.waveform, cached.source_info.frames, silence_threshold_db);
    cached.source_info.soundstart = start;
    cached.source_info.soundend = end;
    return cached;
}

std::size_t analysis_threads_running() noexcept { return running.load(); }

}  // namespace tolvane::engine::analytics
