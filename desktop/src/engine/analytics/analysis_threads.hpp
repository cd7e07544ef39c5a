#pragma once
// The two "analysis" threads that the show model starts for an audio track: the cache lookup,
// and, when it found no cached analysis, the analysis itself, which then stores its result in the
// cache. Each thread lowers its own priority, hands its outcome back through a one-shot channel
// and ends; it is detached, so a requester that goes away (a project change drops the receiver)
// does not wait: the outcome is dropped without a log line, and the cache entry is still written.
// The analysis stops early, storing nothing, once its request's flag is set (a new show sets it
// for the old show's analyses).
//
// The requester (the application state's analysis task, on the UI executor) awaits the receiver:
//
//   auto lookup = start_cache_lookup({path, settings.analysis_cache_mb, force});
//   auto found = co_await *lookup;                  // none: the thread failed
//   if (found && *found && (*found)->content) use apply_cached_analysis((*found)->content->analysis, …);
//   else { auto done = start_analysis_thread({path, threshold, fingerprint, sums, limit});
//          auto analysis = take_analysis_outcome(path, co_await *done); }
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/expected.hpp"
#include "engine/analytics/analysis.hpp"
#include "engine/analytics/cache_store.hpp"
#include "runtime/oneshot.hpp"

namespace tolvane::engine::analytics {

using LookupOutcome = std::optional<cache::CacheLookupResult>;  // none: the file's sums could not be computed
using AnalysisOutcome = core::expected<AudioAnalysis, AnalysisError>;

struct AnalysisRequest {
    std::string path;
    double silence_threshold_db = 0.0;
    // From the lookup; without a fingerprint (or without sums) nothing is stored.
    std::optional<Fingerprint> fingerprint;
    std::optional<Sums> sums;
    std::uint64_t limit_mb = 0;
    // Set by the requester when it no longer wants the outcome (its show was replaced).
    std::shared_ptr<const std::atomic<bool>> cancelled;
    // A cue waits for it (its file changed under the show): not run at background priority, which
    // a busy machine would starve.
    bool urgent = false;
};

// Starts the thread "analysis" that looks the file up. None, after the WARN "analysis thread
// failed to start: {}", when no thread can be started. A receiver that yields none means the
// thread ended abnormally.
std::optional<runtime::oneshot::Receiver<LookupOutcome>> start_cache_lookup(cache::LookupRequest request,
                                                                            cache::CacheFolder* cache = cache::process_cache());

// Starts the thread "analysis" that runs `run_analysis_thread`; none as above.
std::optional<runtime::oneshot::Receiver<AnalysisOutcome>> start_analysis_thread(
    AnalysisRequest request, cache::CacheFolder* cache = cache::process_cache());

// The analysis thread's body: background priority, the analysis, the content entry after a
// success, then the outcome. An unexpected failure drops `done` unsent.
void run_analysis_thread(const AnalysisRequest& request, cache::CacheFolder* cache,
                         runtime::oneshot::Sender<AnalysisOutcome> done);

// For the requester: the analysis, or none after the WARN "analysis failed" (an AnalysisError) or
// "analysis task panicked" (the thread ended without an outcome), each with the field `path`.
std::optional<AudioAnalysis> take_analysis_outcome(std::string_view path, std::optional<AnalysisOutcome> outcome);

// A cached analysis made current: the extension from `path`, sound start and end from the cached
// peaks and frames with today's threshold. Nothing else changes.
AudioAnalysis apply_cached_analysis(AudioAnalysis cached, const std::string& path, double silence_threshold_db);

// Analysis threads (both kinds) not yet ended; for orderly shutdown and tests.
std::size_t analysis_threads_running() noexcept;

}  // namespace tolvane::engine::analytics
