/*
 * Counts the cue names, cue texts and track names that exceed their display limits and words the
 * totals as one notice. The limits come from the shared text utility, with names and cue texts
 * measured against separate ones. The project is only read.
 */
#include "engine/state/cut_texts.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <cstddef>
#include <string_view>
#include <vector>

#include "utility/shown_text.hpp"

namespace tolvane::engine::state {
namespace {

using shared_ui::utility::is_cut;
using shared_ui::utility::shown_cue_text_bytes;
using shared_ui::utility::shown_name_bytes;

// A zero count adds no part, so the joined list has no empty entries and an empty vector means
// nothing is cut. One gives "1 cue name", two give "2 cue names".
void add_count(std::vector<std::string>& parts, std::size_t count, std::string_view one, std::string_view many) {
    if (count != 0) parts.push_back(fmt::format("{} {}", count, count == 1 ? one : many));
}

}  // namespace

std::optional<std::string> cut_texts_notice(const project::Project& project) {
    std::size_t cue_names = 0;
    std::size_t cue_texts = 0;
    std::size_t track_names = 0;
    for (const Cue& cue : project.cues) {
        cue_names += is_cut(cue.name, shown_name_bytes) ? 1 : 0;
        cue_texts += is_cut(cue.text, shown_cue_text_bytes) ? 1 : 0;
        for (const Track& track : cue.tracks) track_names += is_cut(track.name, shown_name_bytes) ? 1 : 0;
    }
    std::vector<std::string> parts;
    add_count(parts, cue_names, "cue name", "cue names");
    add_count(parts, cue_texts, "cue text", "cue texts");
    add_count(parts, track_names, "track name", "track names");
    if (parts.empty()) return std::nullopt;
    return fmt::format(
        "Some texts of this show are too long to show whole: {}. They are shown cut; the project file keeps them "
        "as they are.",
        fmt::join(parts, ", "));
}

}  // namespace tolvane::engine::state
