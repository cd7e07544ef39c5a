#pragma once
// What a multiplex needs of its feeder thread (the audio sources' decoding thread): a channel to
// send it each track's decoding job, and the retire queue whose objects it releases.
//
// The feeder itself belongs to the audio sources (spawn_audio_feeder, the default of
// AudioEnvironment::spawn_feeder); its job type derives from FeederJob. spawn_retire_feeder is a
// stand-in for tests of the mixer alone: its thread only releases retired objects and holds the
// jobs it is sent.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/expected.hpp"
#include "engine/playback/multiplex_command.hpp"

namespace tolvane::engine::playback {

// A track's decoding job, run by the feeder thread (the audio sources' TrackFeeder derives from it).
class FeederJob {
public:
    virtual ~FeederJob() = default;
};

// Sending end of a feeder thread's job channel, and the thread's owner: releasing it ends the
// thread and joins it.
class FeederJobSender {
public:
    virtual ~FeederJobSender() = default;
    // Fails (with the channel's error text) only when the feeder thread has ended.
    virtual core::expected<void, std::string> send(std::unique_ptr<FeederJob> job) = 0;
};

struct FeederHandles {
    std::unique_ptr<FeederJobSender> jobs;
    std::shared_ptr<RetireQueue> retire;  // the mixer's producer handle
};

// Starts the feeder of a multiplex for `device` at `sample_rate`; none after it logged why.
using SpawnAudioFeeder = std::function<std::optional<FeederHandles>(const std::string& device, std::uint32_t sample_rate)>;

// A feeder thread ("audio-feeder {n}") that releases retired objects every pass and keeps the
// jobs it is sent until it ends.
std::optional<FeederHandles> spawn_retire_feeder(const std::string& device, std::uint32_t sample_rate);

}  // namespace tolvane::engine::playback
