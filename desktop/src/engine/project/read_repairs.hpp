#pragma once
// What the reader changed of a show as it read it, for the notices that tell the operator when the
// show is opened or its cues are imported: stored values outside what the engine plays and the
// controls set (engine/value_limits.hpp), brought within them, and record ids that repeated one
// met before, given anew. Memory only: a project file never holds it.
#include <array>
#include <cstddef>
#include <cstdint>

namespace tolvane::engine::project {

enum class LimitedValue : std::uint8_t {
    TrackVolume,   // an audio or click track's volume
    OutputVolume,  // an output's volume
    Time,          // a delay, fade, override, crossfade, trim or click length past 99 hours
    TimeOfDay,     // an autostart window's start or end past 23:59
    TrackEnd,      // an audio track's end that is not 10 ms after its start: now the file's end
};
inline constexpr std::size_t limited_value_kinds = 5;

// Kinds of value as bits (1 << kind), for the conversions that may limit several at once.
using LimitedValues = std::uint8_t;
constexpr LimitedValues limited_bit(LimitedValue kind) noexcept {
    return static_cast<LimitedValues>(1u << static_cast<unsigned>(kind));
}

// A repair that is of no track (of a cue or an output).
inline constexpr std::size_t no_track = static_cast<std::size_t>(-1);

// How many of one kind of repair were made, and where the first was: the index of its cue (for
// an output, of the output), and of the track in that cue when it was a track's.
struct RepairTally {
    std::size_t count = 0;
    std::size_t first = 0;
    std::size_t first_track = no_track;
    void note(std::size_t where, std::size_t track = no_track) noexcept {
        if (count++ == 0) {
            first = where;
            first_track = track;
        }
    }
    friend bool operator==(const RepairTally&, const RepairTally&) = default;
};

struct ReadRepairs {
    std::array<RepairTally, limited_value_kinds> limited{};  // by LimitedValue
    // Records whose id repeated one met before: each has a new one.
    RepairTally cue_ids;
    RepairTally track_ids;
    RepairTally output_ids;
    // Audio tracks whose stored analysis (`sourceinfo`) held a value that does not read: it was
    // dropped, and the file is analysed again.
    RepairTally analyses;

    void note(LimitedValue kind, std::size_t where, std::size_t track = no_track) noexcept {
        limited[static_cast<std::size_t>(kind)].note(where, track);
    }
    void note(LimitedValues kinds, std::size_t where, std::size_t track = no_track) noexcept {
        for (std::size_t k = 0; k < limited_value_kinds; ++k)
            if (kinds & limited_bit(static_cast<LimitedValue>(k))) note(static_cast<LimitedValue>(k), where, track);
    }
    const RepairTally& of(LimitedValue kind) const noexcept { return limited[static_cast<std::size_t>(kind)]; }

    friend bool operator==(const ReadRepairs&, const ReadRepairs&) = default;
};

}  // namespace tolvane::engine::project
