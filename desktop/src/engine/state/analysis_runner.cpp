#include "engine/state/analysis_runner.hpp"

#include <pthread.h>

#include <thread>

#include "core/log.hpp"
#include "runtime/oneshot.hpp"

namespace tolvane::engine::state {
namespace {

constexpr std::string_view log_target = "tolvane::engine::state::analysis";

struct TrackPlace {
    std::size_t cue = 0;
    std::size_t track = 0;
};

std::optional<TrackPlace> find_audio_track(AppStore& store, const std::string& cue_id, const std::string& track_id) {
    const auto& cues = store.cues().peek();
    for (std::size_t c = 0; c < cues.size(); ++c) {
        if (cues[c].id != cue_id) continue;
        for (std::size_t t = 0; t < cues[c].tracks.size(); ++t) {
            if (cues[c].tracks[t].id == track_id && cues[c].tracks[t].audio()) return TrackPlace{c, t};
        }
        return std::nullopt;
    }
    return std::nullopt;
}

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

using ResultReceiver = runtime::oneshot::Receiver<std::optional<AnalysisResult>>;

// Starts the work on a thread named "analysis"; a thread that cannot start leaves the channel
// closed, which the request takes as "no result".
ResultReceiver start_worker(const AnalysisWork& work, const TrackAnalysisStart& request) {
    auto [tx, rx] = runtime::oneshot::channel<std::optional<AnalysisResult>>();
    try {
        std::thread([work, request, tx = std::move(tx)]() mutable {
            pthread_setname_np(pthread_self(), "analysis");
            std::optional<AnalysisResult> result;
            try {
                result = work(request);
            } catch (const std::exception&) {
                TLOG_WARN(log_target, "analysis failed", core::log::kv("path", request.path));
            }
            tx.send(std::move(result));
        }).detach();
    } catch (const std::system_error& e) {
        TLOG_WARN(log_target, "analysis thread failed to start: {}", e.what());
    }
    return std::move(rx);
}

void apply_result(AppStore& store, const TrackAnalysisStart& request, AnalysisResult result) {
    auto place = find_audio_track(store, request.cue_id, request.track_id);
    if (!place) return;
    auto track = store.cue(place->cue).field(&Cue::tracks, 25).at(place->track);
    if (track.peek().audio()->path != request.path) return;  // given another file meanwhile
    track.update([&](Track& t) {
        AudioTrack& audio = *t.audio();
        audio.sourceinfo = std::move(result.info);
        audio.peaks = std::move(result.peaks);
        audio.checksum = result.checksum;
    });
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
    auto receiver = start_worker(work_, request);
    auto result = co_await std::move(receiver);
    if (!result || !*result) co_return;
    if (request.generation != store_.counters().analysis_epoch.load()) co_return;
    apply_result(store_, request, std::move(**result));
}

}  // namespace tolvane::engine::state
