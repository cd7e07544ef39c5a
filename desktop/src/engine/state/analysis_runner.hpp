#pragma once
// The analysis requests of the open show: each one is counted in the store (show, cue and track),
// waits for one of two permits (first come, first served), runs its work on a thread named
// "analysis" and applies the result to its track if the track still holds the same file. A
// request made for a project that has since been replaced ends without working and touches only
// the store's own counter on its way out; a request that was never counted touches nothing.
//
// One runner per main window; its tasks run on the window's UI executor and end with it.
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>

#include "engine/state/analysis_result.hpp"
#include "engine/state/global_store.hpp"
#include "runtime/semaphore.hpp"

namespace tolvane::engine::state {

// The two steps of the analysis machinery, each blocking on a thread named "analysis": the file's
// fingerprint (its checksum; none when the file cannot be read) and the analysis itself with its
// cache (none when it failed; the work logs why).
struct AnalysisWork {
    std::function<std::optional<std::uint32_t>(const TrackAnalysisStart&)> checksum;
    std::function<std::optional<AnalysisResult>(const TrackAnalysisStart&)> analyse;
};

class AnalysisRunner {
public:
    AnalysisRunner(AppStore& store, runtime::UiExecutor& executor, AnalysisWork work);
    ~AnalysisRunner();
    AnalysisRunner(const AnalysisRunner&) = delete;
    AnalysisRunner& operator=(const AnalysisRunner&) = delete;

    void start(TrackAnalysisStart request);

private:
    runtime::Task<void> run(TrackAnalysisStart request);
    void forget_finished();

    AppStore& store_;
    runtime::UiExecutor& executor_;
    AnalysisWork work_;
    runtime::Semaphore permits_{2};
    std::list<runtime::JoinHandle<void>> tasks_;
};

}  // namespace tolvane::engine::state
