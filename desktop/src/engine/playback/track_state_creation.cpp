#include "engine/playback/track_state_creation.hpp"

#include <utility>

#include "core/log.hpp"
#include "engine/blocking_jobs.hpp"

namespace tolvane::engine::playback {
namespace {

// The blocking job, built outside the coroutine: g++ 12 mis-moves init-captures of a
// coroutine's locals (the moved strings kept pointing into the coroutine frame).
struct OpenJob {
    TrackFileOpenJob job;
    TrackFileOpener opener;
    std::optional<OpenedTrack> operator()() const { return opener ? opener(job) : open_track_file_task(job); }
};

OpenJob open_job(TrackOpenRequest& request, const TrackState& state) {
    TrackFileOpenJob job;
    job.path = std::move(request.path);
    job.click = std::move(request.click);
    job.decode_ahead = request.decode_ahead;
    job.track_id = state.track_id;
    job.first_sample = request.first_sample;
    job.end_sample = state.end_point - 1 < state.length - 1 ? state.end_point : state.length;
    job.sample_rate = state.sample_rate;
    job.recorded = request.recorded;
    return OpenJob{std::move(job), std::move(request.opener)};
}

}  // namespace

runtime::Task<std::optional<PreparedTrack>> spawn_track_state_creation(TrackOpenRequest request) {
    std::shared_ptr<TrackState> state = std::move(request.track_state);
    auto opened = co_await engine::run_blocking(open_job(request, *state));
    if (!opened) {
        // The job threw, or the pool shut down before it ran.
        TLOG_ERROR(track_open_log_target, "Failed to spawn blocking task for audio track state creation");
        co_return std::nullopt;
    }
    if (!*opened) co_return std::nullopt;  // logged by the job
    co_return prepared_track(std::move(state), std::move(**opened));
}

}  // namespace tolvane::engine::playback
