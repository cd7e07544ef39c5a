/*
 * Builds the playback side of an opened track and hands it over in two steps: the feeder job
 * through its own channel, then the player as an AddTrack command. Both halves share one ring, and
 * a refused hand-over at either step marks the track finished.
 */
#include "engine/playback/track_start.hpp"

#include "core/log.hpp"

namespace tolvane::engine::playback {
namespace {
constexpr std::string_view track_start_log_target = "Tolvane::engine::playback";
}

std::unique_ptr<TrackPlayer> new_track_player(PreparedTrack& prepared, std::uint32_t sample_rate) {
    auto player = std::make_unique<TrackPlayer>();
    // Taken once and used twice: the value that builds the chain is also the one kept in
    // applied_eq, so that record matches what is installed.
    auto eq = prepared.track_state->eq.take();
    player->eq_runtime = new_eq_runtime();
    if (eq && eq->value) install_eq_chain(player->eq_runtime, build_eq_chain(*eq->value, static_cast<float>(sample_rate)));
    player->stop_fade_remaining = prepared.stop_fade_remaining;
    player->track_state = prepared.track_state;
    player->ring = prepared.ring;
    player->applied_eq = std::move(eq);
    player->applied_envelope = prepared.track_state->envelope.take();
    player->channel_count = prepared.channel_count;
    player->owed_samples = 0;
    player->stop_fade_length = prepared.stop_fade_length;
    player->current_volume = prepared.current_volume;
    player->stop_fade_curve = FadeCurve::EqualPower;
    return player;
}

void start_track_on_multiplex(const AudioMultiplex& multiplex, PreparedTrack prepared) {
    if (multiplex.feeder_jobs) {
        if (auto sent = multiplex.feeder_jobs->send(std::move(prepared.feeder)); !sent) {
            TLOG_ERROR(track_start_log_target, "failed to send feeder track: {}", sent.error());
            prepared.track_state->finished.store(1);
            return;
        }
    }
    auto player = new_track_player(prepared, multiplex.sample_rate);
    // The feeder may already hold its job by now, so a refused command also flags the ring as
    // abandoned.
    if (!send_multiplex_command(multiplex, AddTrack{std::move(player)})) {
        prepared.track_state->finished.store(1);
        prepared.ring->abandoned.store(true, std::memory_order_release);
    }
}

}  // namespace tolvane::engine::playback
