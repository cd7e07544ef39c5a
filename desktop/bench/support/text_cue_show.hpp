#pragma once
// The cue text windows' benchmarks' show: one cue, "c-1", holding the given text.
#include <string>
#include <utility>

#include "engine/cue.hpp"
#include "engine/state/global_store.hpp"

namespace bench_desk {

inline tolvane::engine::state::GlobalStore text_cue_show(std::string text) {
    tolvane::engine::state::GlobalStore show;
    tolvane::engine::Cue cue;
    cue.id = "c-1";
    cue.text = std::move(text);
    show.project.cues = {std::move(cue)};
    return show;
}

}  // namespace bench_desk
