#pragma once
// The two kinds of value that cross the audio thread's boundary:
//
//   MultiplexCommand: a request to a multiplex's mixer, moved through its command queue
//   (BoundedQueue of 1024). Applied at the start of the next block.
//   RetiredObject: something the mixer stopped using, moved through the retire queue (1024) to
//   the feeder thread, which drops it there, so the audio thread never frees memory.
//
// Both are fixed-size variants of owned handles and numbers; a command never carries audio.
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "engine/playback/bounded_queue.hpp"
#include "engine/playback/eq_tap.hpp"
#include "engine/playback/ltc_stage.hpp"
#include "engine/playback/output_channel_state.hpp"
#include "engine/playback/track_player.hpp"

namespace tolvane::engine::playback {

using OutputBus = std::vector<float>;

struct SetOutputs {
    std::vector<OutputChannelState> outputs;
    std::vector<OutputBus> buses;  // empty when the mixer already holds enough
};
struct SetEqTap {
    std::shared_ptr<EqTap> tap;  // none removes the tap
};
struct AddTrack {
    std::unique_ptr<TrackPlayer> player;
};
struct CancelTrack {
    std::uint64_t id = 0;
};
struct StopTrack {
    std::uint64_t secs = 0;
    std::uint32_t nanos = 0;
    std::uint64_t id = 0;
    FadeCurve curve = FadeCurve::EqualPower;
};

using MultiplexCommand =
    std::variant<std::monostate, SetOutputs, SetEqTap, AddTrack, CancelTrack, StopTrack, SetTimecodeOutputs>;

// A list whose entries each begin with a shared handle, retired by the audio link's thread.
using LinkList = std::vector<std::shared_ptr<const void>>;

using RetiredObject = std::variant<std::monostate,
                                   std::unique_ptr<TrackPlayer>,           // Player
                                   std::vector<OutputChannelState>,        // OutputSet
                                   std::vector<OutputBus>,                 // BusList
                                   std::shared_ptr<EqTap>,                 // Tap
                                   LiveSlot<Equalizer>::Taken,             // TrackEq
                                   LiveSlot<Envelope>::Taken,              // TrackEnvelope
                                   LinkList,                               // LinkList
                                   LtcOutputList,                          // TimecodeOutputs
                                   LtcInputList>;                          // TimecodeInputs

inline constexpr std::size_t command_queue_capacity = 1024;
inline constexpr std::size_t retire_queue_capacity = 1024;

using CommandQueue = BoundedQueue<MultiplexCommand>;
using RetireQueue = BoundedQueue<RetiredObject>;

}  // namespace tolvane::engine::playback
