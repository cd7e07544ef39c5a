#include "engine/state/analysis_runner.hpp"

#include <algorithm>

#include "core/log.hpp"
#include "engine/analytics/background_priority.hpp"
#include "engine/state/analysis.hpp"
#include "engine/state/cue_list.hpp"
#include "engine/state/notifications.hpp"

namespace tolvane::engine::state {
namespace {

constexpr std::string_view analysis_runner_log_target = "Tolvane::engine::state::analysis";

void adjust_counts(AppStore& store, const TrackAnalysisStart& r, bool up) {
    auto step = [up](std::uint64_t& n) { n = up ? n + 1 : (n > 0 ? n - 1 : 0); };
    const auto c = cue_index_by_id(store, r.cue_id, r.cue_index);
    if (!c) return;
    store.cue(*c).update([&](Cue& cue) {
        step(cue.analysis_count);
        const auto t = track_index_by_id(cue.tracks, r.track_id, r.track_index);
        if (!t || !cue.tracks[*t].audio()) return;
        step(cue.tracks[*t].audio()->analysis_count);
        if (r.path_changed || r.changed_on_disk) step(cue.tracks[*t].audio()->new_file_analysis_count);
        if (r.changed_on_disk) step(cue.tracks[*t].audio()->changed_file_analysis_count);
    });
}

}  // namespace

// The end step: runs when the request ends or is dropped, only for a request that was counted.
class CountedRequest {
public:
    // Each end's writes are one change for the views.
    CountedRequest(AppStore& store, const TrackAnalysisStart& request) : store_(store), request_(request) {
        auto batch = store_.batch();
        store_.field(&GlobalStore::analysis_count, StoreField::analysis_count).update([](std::uint64_t& n) { ++n; });
        adjust_counts(store_, request_, true);
    }
    ~CountedRequest() {
        auto batch = store_.batch();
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
    const TrackAnalysisStart request_;
};

namespace {

AnalysisResult result_of(analytics::AudioAnalysis analysis) {
    AnalysisResult result;
    result.info = std::move(analysis.source_info);
    result.peaks = std::make_shared<const WaveformPeaks>(std::move(analysis.waveform));
    return result;
}

// The steps bound to their inputs, built outside the coroutine (g++ 12 mis-handles lambda
// captures made inside one).
std::function<void(runtime::oneshot::Sender<analytics::LookupOutcome>)> lookup_step(const AnalysisWork& work,
                                                                                     analytics::cache::LookupRequest request) {
    return [step = work.lookup, request = std::move(request)](runtime::oneshot::Sender<analytics::LookupOutcome> done) {
        step(request, std::move(done));
    };
}
std::function<void(runtime::oneshot::Sender<analytics::AnalysisOutcome>)> analysis_step(const AnalysisWork& work,
                                                                                        analytics::AnalysisRequest request) {
    return [step = work.analyse, request = std::move(request)](runtime::oneshot::Sender<analytics::AnalysisOutcome> done) {
        step(request, std::move(done));
    };
}

}  // namespace

AnalysisWork cached_analysis_work(analytics::cache::CacheFolder* cache) {
    AnalysisWork work;
    work.lookup = [cache](const analytics::cache::LookupRequest& request,
                          runtime::oneshot::Sender<analytics::LookupOutcome> done) {
        if (!request.urgent) analytics::set_background_priority();
        done.send(analytics::cache::analysis_cache_lookup(request, cache));
    };
    work.analyse = [cache](const analytics::AnalysisRequest& request,
                           runtime::oneshot::Sender<analytics::AnalysisOutcome> done) {
        analytics::run_analysis_thread(request, cache, std::move(done));
    };
    return work;
}

void AnalysisThreads::join_ended() {
    threads_.remove_if([](Running& r) { return r.ended->load(); });
}

void AnalysisThreads::log_start_failure(const std::system_error& error) {
    TLOG_WARN(analysis_runner_log_target, "analysis thread failed to start: {}", error.what());
}

AnalysisRunner::AnalysisRunner(AppStore& store, runtime::UiExecutor& executor, AnalysisWork work)
    : store_(store), executor_(executor), work_(std::move(work)) {}

AnalysisRunner::~AnalysisRunner() {
    cancel_->store(true);
    tasks_.clear();
}

void AnalysisRunner::start(TrackAnalysisStart request) {
    // An open starts a request for every audio track in one turn, before any has finished:
    // sweeping the whole list on each start cost n²/2 looks (5.5 s for 20,000 tracks). The list
    // is swept once it has doubled since the last sweep, which keeps a start's cost constant.
    if (tasks_.size() >= sweep_at_) {
        forget_finished();
        sweep_at_ = std::max(min_sweep_at, 2 * tasks_.size());
    } else {
        threads_.join_ended();
    }
    if (request.generation != cancel_generation_) {
        cancel_->store(true);
        cancel_ = std::make_shared<std::atomic<bool>>(false);
        cancel_generation_ = request.generation;
    }
    if (request.generation != store_.counters().analysis_epoch.load()) return;
    // Counted here, not in the task: a caller that starts a whole show's requests inside one
    // store batch makes one change of all their counts.
    auto counted = std::make_unique<CountedRequest>(store_, request);
    tasks_.push_back(executor_.spawn(run(std::move(request), ++requests_started_, cancel_, std::move(counted))));
}

std::shared_ptr<const analytics::cache::CacheLookupResult> AnalysisRunner::shared_hit(const TrackAnalysisStart& request,
                                                                                      std::uint64_t limit_mb,
                                                                                      std::uint64_t number) const {
    if (request.force) return nullptr;
    for (const SharedHit& hit : shared_hits_)
        if (number < hit.shared_below && hit.limit_mb == limit_mb && hit.path == request.path) return hit.found;
    return nullptr;
}

void AnalysisRunner::share_hit(SharedHit hit) {
    std::erase_if(shared_hits_, [&](const SharedHit& old) { return old.path == hit.path && old.limit_mb == hit.limit_mb; });
    if (shared_hits_.size() >= shared_hits_kept) shared_hits_.erase(shared_hits_.begin());
    shared_hits_.push_back(std::move(hit));
}

void AnalysisRunner::forget_finished() {
    tasks_.remove_if([](const runtime::JoinHandle<void>& h) { return h.is_finished(); });
    threads_.join_ended();
}

runtime::Task<void> AnalysisRunner::run(TrackAnalysisStart request, std::uint64_t number,
                                        std::shared_ptr<std::atomic<bool>> cancelled, std::unique_ptr<CountedRequest> counted) {
    // A file that changed under the show holds its cues back until it is analysed: it goes ahead
    // of the queue of background analyses (a show's open queues every track).
    runtime::Semaphore::Permit permit;
    if (!request.changed_on_disk) permit = co_await permits_.acquire();
    if (request.generation != store_.counters().analysis_epoch.load()) co_return;
    const std::uint64_t limit_mb = store_.settings().peek().analysis_cache_mb;
    std::shared_ptr<const analytics::cache::CacheLookupResult> found = shared_hit(request, limit_mb, number);
    if (!found) {
        // Every request made so far was made before this lookup began.
        const std::uint64_t shared_below = requests_started_ + 1;
        auto lookup = threads_.start(lookup_step(
            work_, analytics::cache::LookupRequest{request.path, limit_mb, request.force, request.changed_on_disk}));
        auto outcome = co_await std::move(lookup);
        if (!outcome || !*outcome) co_return;  // unreadable file: the track keeps what it has
        found = std::make_shared<const analytics::cache::CacheLookupResult>(std::move(**outcome));
        if (found->content && !request.force) share_hit({request.path, limit_mb, shared_below, found});
    }
    if (request.generation != store_.counters().analysis_epoch.load()) co_return;
    const analytics::cache::CacheLookupResult& file = *found;
    ResultPlan plan;
    plan.new_checksum = file.sums.checksum;
    plan.analysed_as = file.fingerprint;
    bool file_changed = request.old_checksum != 0 && request.old_checksum != plan.new_checksum;
    plan.adjust = !request.existing_track || file_changed || request.path_changed;
    const double threshold = store_.settings().peek().silence_threshold_db;
    if (file.content) {
        // Found in the cache: what the result does to the track and the end of the count are one
        // change for the views, however many writes they make.
        auto batch = store_.batch();
        if (prepare_track_for_result(store_, request, plan)) {
            apply_analysis_result(store_, request, plan,
                                  result_of(analytics::apply_cached_analysis(file.content->analysis, request.path, threshold)));
        }
        counted.reset();
        co_return;
    }
    if (!prepare_track_for_result(store_, request, plan)) co_return;
    auto analysed = threads_.start(
        analysis_step(work_, analytics::AnalysisRequest{request.path, threshold, file.fingerprint, file.sums, limit_mb,
                                                     std::move(cancelled), request.changed_on_disk}));
    std::optional<analytics::AudioAnalysis> analysis =
        analytics::take_analysis_outcome(request.path, co_await std::move(analysed));
    if (!analysis) co_return;
    if (request.generation != store_.counters().analysis_epoch.load()) co_return;
    auto batch = store_.batch();
    // Told once per decode of the file, whatever the result does to the track: the operator must
    // know that it plays short or with gaps (a cached result was told when it was made).
    if (analysis->damage) {
        if (const auto handle = audio_track_by_id(store_, request.cue_id, request.track_id, request.cue_index, request.track_index)) {
            TLOG_WARN(analysis_runner_log_target, "audio file is damaged", core::log::kv("path", request.path),
                      core::log::kv("damage", *analysis->damage));
            push_notification(store_, NotificationLevel::Warning,
                              damaged_file_notice(handle->lens.peek(), store_.cue(handle->cue).peek(), request.path,
                                                  *analysis->damage));
        }
    }
    apply_analysis_result(store_, request, plan, result_of(std::move(*analysis)));
    counted.reset();
}

}  // namespace tolvane::engine::state
