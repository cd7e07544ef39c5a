#pragma once
// The benchmarks' plain cues, without tracks: one "cue-<n>", named "Cue <n>", numbered n + 1; and a
// long list of them named after their numbers, for the benchmarks whose windows show the cue list.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/cue.hpp"

namespace bench_desk {

inline tolvane::engine::Cue numbered_cue(int n) {
    tolvane::engine::Cue cue;
    cue.id = "cue-" + std::to_string(n);
    cue.name = "Cue " + std::to_string(n);
    cue.number = static_cast<std::uint32_t>(n + 1);
    return cue;
}

// `count` cues "cue-0", "cue-1", ..., numbered from 1 and named after their numbers ("Cue 1", ...).
inline std::vector<tolvane::engine::Cue> cues_named_by_number(std::size_t count) {
    std::vector<tolvane::engine::Cue> cues(count);
    for (std::size_t i = 0; i < count; ++i) {
        cues[i].id = "cue-" + std::to_string(i);
        cues[i].name = "Cue " + std::to_string(i + 1);
        cues[i].number = static_cast<std::uint32_t>(i + 1);
    }
    return cues;
}

}  // namespace bench_desk
