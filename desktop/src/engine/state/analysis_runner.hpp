#pragma once
// The analysis requests of the open show: each one is counted in the store (show, cue and track),
// waits for one of two permits (first come, first served), looks its file up in the analysis
// cache, analyses it when the cache had nothing, and applies the result to its track if the track
// still holds the same file. A request made for a project that has since been replaced ends
// without working and touches only the store's own counter on its way out; a request that was
// never counted touches nothing.
//
// Requests for the same file made before one of their lookups began share that lookup's cache
// hit: an open asks for every track at once, and a show that plays a few files from thousands of
// cues would otherwise read the same entries, and start a thread, once per track. A miss is never
// shared, so the analysis it leads to is stored and the next lookup finds it; a forced request
// always looks for itself.
//
// The lookup and the analysis each run on a thread named "analysis" that the runner owns: a
// request that is dropped gives its permit back at once, its thread finishes on its own and its
// outcome is discarded; ended threads are joined at the next start, the rest when the runner
// goes. The first request for a new project, and the runner's end, cancel the analyses still
// under way for the one before, so neither waits for them to run to their end.
//
// One runner per main window; its tasks run on the window's UI executor and end with it.
#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "engine/analytics/analysis_threads.hpp"
#include "engine/analytics/cache_store.hpp"
#include "engine/state/analysis_result.hpp"
#include "engine/state/global_store.hpp"
#include "runtime/oneshot.hpp"
#include "runtime/semaphore.hpp"
#include "runtime/worker_thread.hpp"

namespace tolvane::engine::state {

// The two blocking steps, each run on an "analysis" thread; each sends its outcome, or drops the
// sender unsent when it fails unexpectedly.
struct AnalysisWork {
    // The file's fingerprint and sums, and the cache's content for it (none: unreadable file).
    std::function<void(const analytics::cache::LookupRequest&, runtime::oneshot::Sender<analytics::LookupOutcome>)>
        lookup;
    // The analysis, stored in the cache on success.
    std::function<void(const analytics::AnalysisRequest&, runtime::oneshot::Sender<analytics::AnalysisOutcome>)>
        analyse;
};

// The analysis workers and the cache folder `cache` (none: the cache is off).
AnalysisWork cached_analysis_work(analytics::cache::CacheFolder* cache = analytics::cache::process_cache());

// Threads named "analysis", each running one step; owned and joined, never detached.
class AnalysisThreads {
public:
    AnalysisThreads() = default;
    AnalysisThreads(const AnalysisThreads&) = delete;
    AnalysisThreads& operator=(const AnalysisThreads&) = delete;
    ~AnalysisThreads() = default;  // joins every thread

    // Starts `step` on a new thread. A thread that cannot start is logged ("analysis thread failed
    // to start: {}") and, like a step that throws, leaves the receiver without a value.
    template <class T>
    runtime::oneshot::Receiver<T> start(std::function<void(runtime::oneshot::Sender<T>)> step);
    // Joins the threads whose step has returned.
    void join_ended();

private:
    struct Running {
        std::shared_ptr<std::atomic<bool>> ended;
        runtime::WorkerThread thread;
    };
    static void log_start_failure(const std::system_error& error);
    std::list<Running> threads_;
};

template <class T>
runtime::oneshot::Receiver<T> AnalysisThreads::start(std::function<void(runtime::oneshot::Sender<T>)> step) {
    join_ended();
    auto [tx, rx] = runtime::oneshot::channel<T>();
    auto ended = std::make_shared<std::atomic<bool>>(false);
    try {
        threads_.push_back({ended, runtime::WorkerThread("analysis", [step = std::move(step), tx = std::move(tx),
                                                                      ended]() mutable {
                                try {
                                    step(std::move(tx));
                                } catch (...) {
                                    // The sender went with the step: the request sees no outcome.
                                }
                                ended->store(true);
                            })});
    } catch (const std::system_error& error) {
        log_start_failure(error);
    }
    return std::move(rx);
}

class CountedRequest;

class AnalysisRunner {
public:
    AnalysisRunner(AppStore& store, runtime::UiExecutor& executor, AnalysisWork work);
    ~AnalysisRunner();
    AnalysisRunner(const AnalysisRunner&) = delete;
    AnalysisRunner& operator=(const AnalysisRunner&) = delete;

    void start(TrackAnalysisStart request);

private:
    runtime::Task<void> run(TrackAnalysisStart request, std::uint64_t number, std::shared_ptr<std::atomic<bool>> cancelled,
                            std::unique_ptr<CountedRequest> counted);
    void forget_finished();

    // A cache hit that the requests numbered below `shared_below` may take instead of a lookup.
    struct SharedHit {
        std::string path;
        std::uint64_t limit_mb = 0;
        std::uint64_t shared_below = 0;
        std::shared_ptr<const analytics::cache::CacheLookupResult> found;
    };
    std::shared_ptr<const analytics::cache::CacheLookupResult> shared_hit(const TrackAnalysisStart& request,
                                                                          std::uint64_t limit_mb, std::uint64_t number) const;
    void share_hit(SharedHit hit);

    AppStore& store_;
    runtime::UiExecutor& executor_;
    AnalysisWork work_;
    runtime::Semaphore permits_{2};
    AnalysisThreads threads_;
    std::list<runtime::JoinHandle<void>> tasks_;
    // Shared by the analyses of project generation `cancel_generation_`.
    std::shared_ptr<std::atomic<bool>> cancel_ = std::make_shared<std::atomic<bool>>(false);
    std::uint64_t cancel_generation_ = 0;
    static constexpr std::size_t min_sweep_at = 64;
    std::size_t sweep_at_ = min_sweep_at;  // the list's size at which finished tasks are dropped
    std::uint64_t requests_started_ = 0;   // the number of the latest request
    // The latest hits, a few distinct files (a show's files far apart are simply looked up again).
    static constexpr std::size_t shared_hits_kept = 32;
    std::vector<SharedHit> shared_hits_;
};

}  // namespace tolvane::engine::state
