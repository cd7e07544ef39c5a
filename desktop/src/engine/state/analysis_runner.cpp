#include "engine/state/analysis_runner.hpp"

#include <pthread.h>

#include <thread>

#include "core/log.hpp"
#include "runtime/oneshot.hpp"

namespace tolvane::engine::state {
namespace {

constexpr std::string_view log_target = "tolvane::engine::state::analysis";

void adjust_counts(AppStore& store, const TrackAnalysisStart& r, bool up) {
    auto step = [up](std::uint64_t& n) { n = up ? n + 1 : (n > 0 ? n - 1 : 0); };
    const auto& cues = store.cues().peek();
    for (std::size_t c = 0; c < cues.size(); ++c) {
        if (cues[c].id != r.cue_id) continue;
        store.cue(c).update([&](Cue& cue) {
            step(cue.analysis_count);
            for (auto& track : cue.tracks) {
                if (track.id != r.track_id || !track.audio()) continue;
                step(track.audio()->analysis_count);
                if (r.path_changed) step(track.audio()->new_file_analysis_count);
                break;
            }
        });
        return;
    }
}

// The end step: runs when the request ends or is dropped, only for a request that was counted.
class CountedRequest {
public:
    CountedRequest(AppStore& store, const TrackAnalysisStart& request) : store_(store), request_(request) {
        store_.field(&GlobalStore::analysis_count, StoreField::analysis_count).update([](std::uint64_t& n) { ++n; });
        adjust_counts(store_, request_, true);
    }
    ~CountedRequest() {
        store_.field(&GlobalStore::analysis_count, StoreField::analysis_count).update([](std::uint64_t& n) {
            if (n > 0) --n;
        });
        // The cue and track counters of a replaced project are gone with it.
        if (request_.generation == store_.counters().analysis_epoch.load()) adjust_counts(store_, request_, false);
    }
    CountedRequest(const CountedRequest&) = delete;
    CountedRequest& operator=(const CountedRequest&) = delete;

private:
    AppStore& store_;
    const TrackAnalysisStart& request_;
};

// Starts `step` on a thread named "analysis"; a thread that cannot start, or a step that throws,
// leaves the channel without a value, which the request takes as "no outcome".
template <class T>
runtime::oneshot::Receiver<std::optional<T>> start_worker(
    const std::function<std::optional<T>(const TrackAnalysisStart&)>& step, const TrackAnalysisStart& request) {
    auto [tx, rx] = runtime::oneshot::channel<std::optional<T>>();
    try {
        std::thread([step, request, tx = std::move(tx)]() mutable {
            pthread_setname_np(pthread_self(), "analysis");
            try {
                tx.send(step(request));
            } catch (const std::exception&) {
                // Dropping the sender tells the request that no outcome comes.
            }
        }).detach();
    } catch (const std::system_error& e) {
        TLOG_WARN(log_target, "analysis thread failed to start: {}", e.what());
    }
    return std::move(rx);
}

}  // namespace

AnalysisRunner::AnalysisRunner(AppStore& store, runtime::UiExecutor& executor, AnalysisWork work)
    : store_(store), executor_(executor), work_(std::move(work)) {}

AnalysisRunner::~AnalysisRunner() { tasks_.clear(); }

void AnalysisRunner::start(TrackAnalysisStart request) {
    forget_finished();
    tasks_.push_back(executor_.spawn(run(std::move(request))));
}

void AnalysisRunner::forget_finished() {
    tasks_.remove_if([](const runtime::JoinHandle<void>& h) { return h.is_finished(); });
}

runtime::Task<void> AnalysisRunner::run(TrackAnalysisStart request) {
    if (request.generation != store_.counters().analysis_epoch.load()) co_return;
    CountedRequest counted(store_, request);
    auto permit = co_await permits_.acquire();
    if (request.generation != store_.counters().analysis_epoch.load()) co_return;
    auto fingerprint = start_worker(work_.checksum, request);
    auto checksum = co_await std::move(fingerprint);
    if (!checksum || !*checksum) co_return;  // unreadable file: the track keeps what it has
    ResultPlan plan;
    plan.new_checksum = **checksum;
    bool file_changed = request.old_checksum != 0 && request.old_checksum != plan.new_checksum;
    plan.adjust = !request.existing_track || file_changed || request.path_changed;
    if (!prepare_track_for_result(store_, request, plan)) co_return;
    auto analysis = start_worker(work_.analyse, request);
    auto result = co_await std::move(analysis);
    if (!result) {
        TLOG_WARN(log_target, "analysis task panicked", core::log::kv("path", request.path));
        co_return;
    }
    if (!*result) {
        TLOG_WARN(log_target, "analysis failed", core::log::kv("path", request.path));
        co_return;
    }
    if (request.generation != store_.counters().analysis_epoch.load()) co_return;
    apply_analysis_result(store_, request, plan, std::move(**result));
}

}  // namespace tolvane::engine::state
