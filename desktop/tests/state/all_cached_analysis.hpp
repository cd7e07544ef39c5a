#pragma once
// Analysis work whose cache holds every file a show asks for: each lookup answers at once with
// the same analysis (loudness -20, 120 bpm), so no analysis ever runs. For the tests and
// benchmarks of a show's analysis pass on a warm cache. Header only.
#include "engine/state/analysis_runner.hpp"

namespace state_test {

inline tolvane::engine::state::AnalysisWork all_cached_analysis() {
    namespace analytics = tolvane::engine::analytics;
    return {[](const analytics::cache::LookupRequest&, runtime::oneshot::Sender<analytics::LookupOutcome> done) {
                analytics::cache::CacheLookupResult found;
                found.sums.checksum = 7;
                found.content.emplace();
                found.content->analysis.source_info.loudness = -20.0;
                found.content->analysis.source_info.bpm = 120.0;
                done.send(found);
            },
            [](const analytics::AnalysisRequest&, runtime::oneshot::Sender<analytics::AnalysisOutcome>) {}};
}

}  // namespace state_test
