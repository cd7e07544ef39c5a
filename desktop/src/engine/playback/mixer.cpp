/*
 * Turns queued commands and a set of track players into one interleaved block of device samples. A
 * player moves from pending_tracks to playing once its heap entry falls inside the block, and goes
 * to the retirer when its track is marked finished. Tracks are summed either straight into
 * mix_buffer or first into an output bus, and an empty bus is the sign that the direct path is in
 * use. The steps of render_block depend on their order: commands come before starts, starts before
 * rendering, buses before conversion, and the sample clock moves last. MixerState carries
 * everything that must outlive a block.
 */
#include "engine/playback/mixer.hpp"

#include <algorithm>
#include <functional>

#include "engine/playback/output_stage.hpp"
#include "engine/playback/track_render.hpp"

namespace tolvane::engine::playback {
namespace {

// Shared by the mixers of the process, so each gets its own token. Counting from 1 keeps 0, the
// default in MixerState, apart from the tokens handed out first.
std::atomic<std::uint64_t> next_tap_token{1};

using StartEntry = std::pair<std::uint64_t, std::uint64_t>;
constexpr auto heap_order = std::greater<StartEntry>{};  // smallest (start_at, id) on top

// Index of the pending player with `id`, or -1.
std::ptrdiff_t find_pending(const MixerState& state, std::uint64_t id) {
    // A linear scan, because take_pending reorders the list and no index stays valid across a
    // removal.
    for (std::size_t i = 0; i < state.pending_tracks.size(); ++i) {
        if (state.pending_tracks[i].first == id) return static_cast<std::ptrdiff_t>(i);
    }
    return -1;
}

// Removes by moving the last entry into the gap, which costs the same at any position but does not
// keep the order. The index must come from find_pending on the unchanged list and must not be -1.
std::unique_ptr<TrackPlayer> take_pending(MixerState& state, std::ptrdiff_t index) {
    auto& slot = state.pending_tracks[static_cast<std::size_t>(index)];
    std::unique_ptr<TrackPlayer> player = std::move(slot.second);
    // The test avoids moving the last entry onto itself when it is the one being taken.
    if (&slot != &state.pending_tracks.back()) slot = std::move(state.pending_tracks.back());
    state.pending_tracks.pop_back();
    return player;
}

// The flag has to be set before the move, since the player is out of reach afterwards. The release
// store makes earlier writes visible to a thread that reads the flag with acquire.
void retire_player(std::unique_ptr<TrackPlayer> player, Retirer& retire) {
    player->ring->abandoned.store(true, std::memory_order_release);
    retire(std::move(player));
}

// Cancel or stop a track that has not started: it never sounds.
bool drop_pending(MixerState& state, std::uint64_t id, Retirer& retire) {
    // Only the player is removed here. Its (start_at, id) entry stays in the heap, and
    // start_due_tracks discards it when it comes due and finds no player.
    const auto index = find_pending(state, id);
    if (index < 0) return false;
    auto player = take_pending(state, index);
    player->track_state->finished.store(1, std::memory_order_relaxed);
    retire_player(std::move(player), retire);
    return true;
}

// Visitor over MultiplexCommand with one overload per alternative, so std::visit stops compiling
// if a new command type has no handler. What a command displaces goes to the retirer instead of
// being destroyed here.
struct CommandApplier {
    MixerState& state;
    std::uint32_t sample_rate;
    Retirer& retire;

    void operator()(std::monostate&) {}

    void operator()(SetOutputs& command) {
        for (auto& entry : command.outputs) {
            for (auto& old : state.outputs) {
                if (old.output_id != entry.output_id) continue;
                // An output that stays in the list takes over its running EQ state, so a change of
                // routing does not restart its filters. The chain is rebuilt only if the settings
                // handle differs: the same pointer means the same chain goes on.
                entry.eq_runtime = old.eq_runtime;
                if (entry.eq.get() != old.eq.get()) {
                    install_eq_chain(entry.eq_runtime,
                                     entry.eq ? build_eq_chain(*entry.eq, static_cast<float>(sample_rate)) : EqChain{});
                }
                break;
            }
        }
        // After the swap the command holds the old list, which is then retired. A list with no
        // capacity owns no storage, so there is nothing to hand over.
        std::swap(state.outputs, command.outputs);
        if (command.outputs.capacity() != 0) retire(std::move(command.outputs));
        // Buses are only ever exchanged for a longer list. With 4 held and 2 sent, the 4 stay and
        // the 2 sent are retired unused.
        if (command.buses.size() > state.output_buses.size()) std::swap(state.output_buses, command.buses);
        if (command.buses.capacity() != 0) retire(std::move(command.buses));
    }

    void operator()(SetEqTap& command) {
        if (state.eq_tap) {
            // The claim is given back while the old tap is still at hand; after the move its rings
            // could no longer be released under this token.
            release_eq_tap(*state.eq_tap, state.tap_token);
            retire(std::move(state.eq_tap));
        }
        state.eq_tap = std::move(command.tap);
    }

    void operator()(AddTrack& command) {
        if (!command.player) return;
        const std::uint64_t id = command.player->track_state->id;
        // With a duplicate id the heap holds two entries for one player. Whichever comes due first
        // takes the player, and the other finds none and is skipped.
        state.pending_starts.emplace_back(command.player->track_state->start_at, id);
        std::push_heap(state.pending_starts.begin(), state.pending_starts.end(), heap_order);
        const auto index = find_pending(state, id);
        if (index >= 0) {
            auto& slot = state.pending_tracks[static_cast<std::size_t>(index)].second;
            // The newer player replaces the waiting one in place, so an id has at most one pending
            // player.
            std::unique_ptr<TrackPlayer> older = std::move(slot);
            slot = std::move(command.player);
            retire_player(std::move(older), retire);
        } else {
            state.pending_tracks.emplace_back(id, std::move(command.player));
        }
    }

    void operator()(CancelTrack& command) { drop_pending(state, command.id, retire); }

    void operator()(SetTimecodeOutputs& command) {
        LtcOutputList previous = replace_ltc_outputs(state.ltc_outputs, std::move(command.outputs));
        if (previous.capacity() != 0) retire(std::move(previous));
    }

    void operator()(StopTrack& command) {
        for (auto& player : state.playing) {
            if (player->track_state->id != command.id) continue;
            // A second stop leaves the running fade alone; restarting it would make the gain jump
            // back up.
            if (player->stop_fade_remaining) return;
            // The remaining count and the length start out equal, so the progress of the fade can
            // be derived from the two. The same length is published in the track state for readers
            // outside the mixer.
            const std::uint64_t length = stop_fade_frames(command.secs, command.nanos, sample_rate);
            player->stop_fade_remaining = length;
            player->stop_fade_length = length;
            player->stop_fade_curve = command.curve;
            player->track_state->stopping.store(1, std::memory_order_relaxed);
            player->track_state->stop_fade_length.store(length, std::memory_order_relaxed);
            return;
        }
        // Reached only when no playing track has the id. A pending track has made no sound yet, so
        // it is dropped without a fade.
        drop_pending(state, command.id, retire);
    }
};

void start_due_tracks(MixerState& state, std::uint64_t block_end, Retirer& retire) {
    // block_end is exclusive. For a block of 480 frames from 48000 it is 48480: a start at 48479
    // is taken now, one at 48480 waits for the next block. A start already in the past is taken
    // too.
    while (!state.pending_starts.empty() && state.pending_starts.front().first < block_end) {
        // pop_heap moves the smallest entry to the back, where it can be read and removed.
        std::pop_heap(state.pending_starts.begin(), state.pending_starts.end(), heap_order);
        const std::uint64_t id = state.pending_starts.back().second;
        state.pending_starts.pop_back();
        const auto index = find_pending(state, id);
        if (index < 0) continue;
        auto player = take_pending(state, index);
        // A track marked finished while it waited is retired without ever entering the playing
        // list.
        if (player->track_state->finished.load(std::memory_order_relaxed) != 0) {
            retire_player(std::move(player), retire);
        } else {
            state.playing.push_back(std::move(player));
        }
    }
}

bool taps_output(const MixerState& state, const OutputChannelState& output) {
    return state.eq_tap && state.eq_tap->target_kind == EqTapTargetKind::Output &&
           state.eq_tap->target_id == output.output_id;
}

// Mean of the output's in-device channels of every frame of the bus into `values`.
void tap_output(std::span<const float> bus, const OutputChannelState& output, std::uint64_t channels,
                std::span<float> values) {
    // Channels beyond the device are cut off. An output at first channel 2 with 2 channels covers
    // 2 and 3 on an 8-channel device, so frame 3 averages samples 26 and 27. On a 2-channel device
    // the range is empty, the divisor becomes 1 and the value is 0.
    const std::uint64_t begin = output.first_channel;
    const std::uint64_t end = std::min(output.first_channel + output.channel_count, channels);
    const std::uint64_t count = end > begin ? end - begin : 0;
    const std::uint64_t frames = std::min<std::uint64_t>(values.size(), (bus.size() + channels - 1) / channels);
    for (std::uint64_t f = 0; f < frames; ++f) {
        float sum = 0.0f;
        for (std::uint64_t c = begin; c < end; ++c) sum += bus[f * channels + c];
        values[f] = sum / static_cast<float>(count == 0 ? 1 : count);
    }
}

}  // namespace

void skip_mixer_frames(MixerState& state, std::uint64_t from, std::uint64_t to) noexcept {
    for (auto& player : state.playing) {
        TrackState& track = *player->track_state;
        // Example: a jump from 1000 to 1500 with a start at 1200 skips 300 frames. A stereo player
        // then owes 600 ring samples, and a stop fade with 200 frames left goes to 0 instead of
        // wrapping.
        const std::uint64_t begin = std::max(from, track.start_at);
        if (begin >= to) continue;
        const std::uint64_t skipped = to - begin;
        track.position.fetch_add(skipped, std::memory_order_relaxed);
        player->owed_samples += skipped * player->channel_count;
        if (player->stop_fade_remaining)
            *player->stop_fade_remaining = *player->stop_fade_remaining > skipped ? *player->stop_fade_remaining - skipped : 0;
    }
}

float PeakMeters::take(std::size_t i) noexcept {
    // Read and reset are one atomic step, so a peak merged in between cannot be lost.
    return std::bit_cast<float>(words_[i].exchange(0, std::memory_order_relaxed));
}

std::shared_ptr<PeakMeters> zeroed_channel_values(std::uint8_t channels) {
    return std::make_shared<PeakMeters>(channels);
}

MixerState::~MixerState() {
    // A moved-from state has an empty eq_tap, so destroying it does not give up the claim that its
    // successor holds.
    if (eq_tap) release_eq_tap(*eq_tap, tap_token);
}

MixerState new_mixer_state(std::uint64_t frame_capacity, std::uint64_t channels,
                           std::shared_ptr<std::atomic<std::uint64_t>> largest_block) {
    MixerState state;
    state.pending_starts.reserve(64);
    state.pending_tracks.reserve(112);
    state.playing.reserve(64);
    state.mix_buffer.reserve(frame_capacity * channels);
    state.block_peaks.reserve(channels);
    state.tap_post.reserve(frame_capacity);
    state.tap_pre.reserve(frame_capacity);
    state.retire_backlog.reserve(64);
    state.gains.reserve(frame_capacity);
    state.envelope_gains.reserve(frame_capacity);
    state.eq_left.reserve(frame_capacity);
    state.eq_right.reserve(frame_capacity);
    // The cell counts samples, not frames: 512 frames of 2 channels store 1024. It must not be
    // null.
    largest_block->store(frame_capacity * channels, std::memory_order_relaxed);
    state.largest_block = std::move(largest_block);
    state.tap_token = next_tap_token.fetch_add(1, std::memory_order_relaxed);
    return state;
}

// Renders one block of interleaved samples. channels must not be 0, since the frame count is a
// division by it, and the state must not be used by another thread meanwhile.
template <class Format>
void render_block(std::span<typename Format::Sample> device, MixerState& state, std::uint64_t channels,
                  std::uint32_t sample_rate, const MixerLinks& links) {
    Retirer retire{links.retire, state.retire_backlog};

    // 1. Retry the backlog, newest first, up to the first refusal.
    while (!state.retire_backlog.empty()) {
        if (!links.retire.try_push(std::move(state.retire_backlog.back()))) break;
        state.retire_backlog.pop_back();
    }

    // 2. Apply every queued command.
    {
        // The queue is drained before any track starts, so a track added and cancelled in the same
        // batch never reaches the playing list.
        CommandApplier apply{state, sample_rate, retire};
        MultiplexCommand command;
        while (links.commands.try_pop(command)) std::visit(apply, command);
    }

    // 3. Frame the block.
    const std::uint64_t length = device.size();
    const std::uint64_t frames = length / channels;
    const std::uint64_t block_start = links.sample_clock.load(std::memory_order_acquire);
    if (length > state.largest_block->load(std::memory_order_relaxed)) {
        state.largest_block->store(length, std::memory_order_relaxed);
    }

    // 4. Start the due tracks.
    const std::uint64_t block_end =
        block_start > ~std::uint64_t{0} - frames ? ~std::uint64_t{0} : block_start + frames;
    // block_end stops at the largest value instead of wrapping; a wrapped end would be a small
    // number and hold back tracks that are due.
    start_due_tracks(state, block_end, retire);

    // 5-7. Clear the device buffer, the mix, the tap accumulators and the buses in use.
    fill_silence<Format>(device);
    // assign reuses the capacity already held, so it allocates only for a block longer than that.
    state.mix_buffer.assign(length, 0.0f);
    const bool tap_on = state.eq_tap && frames >= 1;
    state.tap_post.assign(tap_on ? frames : 0, 0.0f);
    state.tap_pre.assign(tap_on ? frames : 0, 0.0f);
    const std::size_t bus_count = std::min(state.outputs.size(), state.output_buses.size());
    for (std::size_t i = 0; i < bus_count; ++i) {
        // clear leaves the bus empty but keeps its storage. Only an output with an active EQ or
        // the tap on it gets a zeroed bus; the others skip the extra pass.
        state.output_buses[i].clear();
        if (eq_runtime_is_active(state.outputs[i].eq_runtime) || taps_output(state, state.outputs[i])) {
            state.output_buses[i].assign(length, 0.0f);
        }
    }

    // 8. Idle count.
    if (state.playing.empty()) {
        // The count stays at the maximum, which is also its initial value, so a new mixer is idle
        // from its first block.
        state.idle_frames = state.idle_frames > ~std::uint64_t{0} - frames ? ~std::uint64_t{0} : state.idle_frames + frames;
    } else {
        state.idle_frames = 0;
    }

    // 9. Render every playing track onto its output's bus or straight into the mix.
    bool tap_fed = false;
    TrackBlock track_block;
    track_block.frames = frames;
    track_block.block_start = block_start;
    track_block.device_channels = channels;
    track_block.sample_rate = sample_rate;
    track_block.tap = state.eq_tap.get();
    track_block.tap_pre = state.tap_pre;
    track_block.tap_post = state.tap_post;
    track_block.gains = &state.gains;
    track_block.envelope_gains = &state.envelope_gains;
    track_block.eq_left = &state.eq_left;
    track_block.eq_right = &state.eq_right;
    for (auto& player : state.playing) {
        // The mix is the default target, used also when no output matches the track's id or the
        // output has no bus in use.
        std::span<float> destination = state.mix_buffer;
        const std::string& output_id = player->track_state->output_id;
        for (std::size_t i = 0; i < state.outputs.size(); ++i) {
            if (state.outputs[i].output_id != output_id) continue;
            if (i < state.output_buses.size() && !state.output_buses[i].empty()) destination = state.output_buses[i];
            break;
        }
        track_block.destination = destination;
        // render_track stands on the left of || so that it runs for each player; the other way
        // round, the first fed tap would silence the rest.
        tap_fed = render_track(*player, track_block, retire) || tap_fed;
    }

    // 10. Output stage: buses through their EQ into the mix, then into the device format.
    const bool active = state.idle_frames < sample_rate;
    if (active) {
        for (std::size_t i = 0; i < bus_count; ++i) {
            std::vector<float>& bus = state.output_buses[i];
            if (bus.empty()) continue;
            OutputChannelState& output = state.outputs[i];
            const bool tapped = taps_output(state, output);
            // The EQ works on the bus in place, so the signal before it has to be captured here,
            // ahead of the loop.
            if (tapped) tap_output(bus, output, channels, state.tap_pre);
            if (eq_runtime_is_active(output.eq_runtime)) {
                const std::uint64_t begin = output.first_channel;
                const std::uint64_t end = std::min(output.first_channel + output.channel_count, channels);
                for (std::uint64_t f = 0; f < frames; ++f) {
                    begin_eq_frame(output.eq_runtime);
                    for (std::uint64_t c = begin; c < end; ++c) {
                        float& s = bus[f * channels + c];
                        // The EQ numbers its channels from 0 within the output: device channels 2
                        // and 3 run as 0 and 1.
                        s = run_eq_sample(output.eq_runtime, static_cast<unsigned>(c - begin), s);
                    }
                }
            }
            if (tapped) {
                tap_output(bus, output, channels, state.tap_post);
                tap_fed = true;
            }
            const std::size_t n = std::min(bus.size(), state.mix_buffer.size());
            // Adding, not assigning, keeps the tracks mixed directly and lets outputs share device
            // channels.
            for (std::size_t j = 0; j < n; ++j) state.mix_buffer[j] = bus[j] + state.mix_buffer[j];
        }
        convert_mix<Format>(device, state.mix_buffer);
    }

    // 11. Hand the tapped signal to the EQ window, if this mixer holds the tap's producer claim.
    if (state.eq_tap) {
        EqTap& tap = *state.eq_tap;
        // Fed but refused the claim, the mixer pushes nothing. When nothing fed the tap, the claim
        // is released so that another mixer can take it.
        if (tap_fed && tap_on && claim_eq_tap(tap, state.tap_token)) {
            if (tap.post) push_tap_values(*tap.post, state.tap_post);
            if (tap.pre) push_tap_values(*tap.pre, state.tap_pre);
        } else if (!tap_fed) {
            release_eq_tap(tap, state.tap_token);
        }
    }

    // 12. Timecode outputs, on top of the program audio and into the meters, also while idle.
    const bool timecode = !state.ltc_outputs.empty();
    if (timecode) {
        // This has to follow convert_mix, which would otherwise overwrite it. On an idle block it
        // writes onto the silence from fill_silence.
        run_ltc_stage<Format>(device, state.mix_buffer, state.ltc_outputs, channels, sample_rate,
                              links.output_latency_ns.load(std::memory_order_acquire), timecode::timecode_now_ns());
    }

    // 13. Meters, and the final clamp of float device buffers.
    if (active || timecode) {
        state.block_peaks.assign(channels, 0.0f);
        // Peaks are taken from the mix, so the clamp of the device buffer does not lower them.
        measure_block_peaks(state.mix_buffer, channels, state.block_peaks);
        merge_peaks(state.block_peaks, links.peak_meters);
        clamp_float_device<Format>(device);
    }

    // 14. Retire the finished tracks.
    for (std::size_t i = 0; i < state.playing.size();) {
        if (state.playing[i]->track_state->finished.load(std::memory_order_relaxed) == 0) {
            ++i;
            continue;
        }
        std::unique_ptr<TrackPlayer> done = std::move(state.playing[i]);
        // The last player fills the gap and i stays put, so that player is checked as well. With A
        // and C finished in [A, B, C], C moves to the front, is found finished next, and B
        // remains.
        if (i + 1 != state.playing.size()) state.playing[i] = std::move(state.playing.back());
        state.playing.pop_back();
        retire_player(std::move(done), retire);
    }

    // 15. Advance the clock.
    links.sample_clock.fetch_add(frames, std::memory_order_acq_rel);
}

// The template's body lives in this source file, so each format named by the header's inline
// wrappers needs an instantiation here; without it the program fails to link.
#define TOLVANE_INSTANTIATE(Format)                                                                       \
    template void render_block<Format>(std::span<Format::Sample>, MixerState&, std::uint64_t, std::uint32_t, \
                                       const MixerLinks&);
TOLVANE_INSTANTIATE(FormatI8)
TOLVANE_INSTANTIATE(FormatI16)
TOLVANE_INSTANTIATE(FormatI24)
TOLVANE_INSTANTIATE(FormatI32)
TOLVANE_INSTANTIATE(FormatI64)
TOLVANE_INSTANTIATE(FormatU8)
TOLVANE_INSTANTIATE(FormatU16)
TOLVANE_INSTANTIATE(FormatU24)
TOLVANE_INSTANTIATE(FormatU32)
TOLVANE_INSTANTIATE(FormatU64)
TOLVANE_INSTANTIATE(FormatF32)
TOLVANE_INSTANTIATE(FormatF64)
#undef TOLVANE_INSTANTIATE

}  // namespace tolvane::engine::playback
