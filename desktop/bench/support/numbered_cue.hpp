#pragma once
// The benchmarks' plain cue: "cue-<n>", named "Cue <n>", numbered n + 1, without tracks.
#include <cstdint>
#include <string>

#include "engine/cue.hpp"

namespace bench_desk {

inline tolvane::engine::Cue numbered_cue(int n) {
    tolvane::engine::Cue cue;
    cue.id = "cue-" + std::to_string(n);
    cue.name = "Cue " + std::to_string(n);
    cue.number = static_cast<std::uint32_t>(n + 1);
    return cue;
}

}  // namespace bench_desk
