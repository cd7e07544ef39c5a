/*
 * Turns the current rows into new lists and reads dropdown values back out of them, holding no
 * state between calls. The edits work on copies and change output ids with their labels, or drop a
 * row, so a caller that gets none still has its old list intact. all_outputs_value and
 * in_order_value run the other way: they derive the shown choice from the rows' output ids alone,
 * so a later edit of one row can change what both report.
 */
#include "ui/windows/multitrack/multitrack_planning.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "engine/project/ops/add_files.hpp"
#include "engine/split/split_recording.hpp"

namespace tolvane::ui::windows::multitrack {

namespace ops = engine::project_ops;

std::vector<PlannedTrack> apply_all_outputs(std::vector<PlannedTrack> tracks, const OutputChoice& chosen,
                                            const std::vector<OutputChoice>& outputs, bool split_on) {
    if (chosen.id == ops::match_by_name_choice) {
        std::vector<std::string> output_names;
        output_names.reserve(outputs.size());
        for (const auto& o : outputs) output_names.push_back(o.label);
        // Read by row index below, so match_outputs has to give a position for each row, in row
        // order.
        const auto matched =
            ops::match_outputs(ops::planned_track_names(tracks, !split_on), ops::shorten_track_names(output_names));
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            const OutputChoice choice = ops::output_at_position(outputs, matched[i]);
            tracks[i].output_id = choice.id;
            tracks[i].output_label = choice.label;
        }
        return tracks;
    }
    // For the new-output id the caller's label is dropped and the one from new_output_choice is
    // used.
    const OutputChoice choice = chosen.id == ops::import_new_output ? ops::new_output_choice() : chosen;
    for (auto& track : tracks) {
        track.output_id = choice.id;
        track.output_label = choice.label;
    }
    return tracks;
}

std::optional<std::vector<PlannedTrack>> apply_outputs_in_order(const std::vector<PlannedTrack>& tracks,
                                                                std::string_view id,
                                                                const std::vector<OutputChoice>& outputs) {
    auto first = std::find_if(outputs.begin(), outputs.end(), [&](const OutputChoice& o) { return o.id == id; });
    if (first == outputs.end()) return std::nullopt;
    const auto p = static_cast<std::size_t>(first - outputs.begin());
    std::vector<PlannedTrack> out = tracks;
    for (std::size_t k = 0; k < out.size(); ++k) {
        // With four outputs and `id` at p = 2, rows 0 and 1 get positions 2 and 3; row 2 asks for
        // position 4, past the end. in_order_value counts the same way, so the two must change
        // together.
        const OutputChoice choice = ops::output_at_position(outputs, p + k);
        out[k].output_id = choice.id;
        out[k].output_label = choice.label;
    }
    return out;
}

std::optional<std::vector<PlannedTrack>> set_track_output(const std::vector<PlannedTrack>& tracks, std::size_t index,
                                                          const OutputChoice& chosen) {
    if (index >= tracks.size()) return std::nullopt;
    std::vector<PlannedTrack> out = tracks;
    out[index].output_id = chosen.id;
    out[index].output_label = chosen.label;
    return out;
}

std::optional<RemovedFile> remove_planned_file(const std::vector<PlannedTrack>& tracks,
                                               const std::vector<std::filesystem::path>& files, std::size_t index) {
    if (index >= tracks.size()) return std::nullopt;
    RemovedFile out{tracks, {}};
    // Copied before the erase: a reference into the list would afterwards name the next row's
    // source, or nothing at all for the last row.
    const std::filesystem::path removed = out.tracks[index].source;
    out.tracks.erase(out.tracks.begin() + static_cast<std::ptrdiff_t>(index));
    std::copy_if(files.begin(), files.end(), std::back_inserter(out.files),
                 [&](const std::filesystem::path& f) { return f != removed; });
    return out;
}

double volume_from_slider(double x) {
    const double gain = x * x;
    // Written as a negation so that NaN lands here too, along with zero. Otherwise x = 0.5 gives
    // gain 0.25, about -12.04 dB, rounded to -12; x = 0.03 gives about -60.9, raised to -60. There
    // is no upper clamp, so x must not exceed 1.
    if (!(gain > 0)) return -60;
    const double db = std::round(std::max(20 * std::log10(gain), -60.0));
    return db == 0 ? 0.0 : db;  // never "-0 dB" just below the top
}

double slider_from_volume(double db) {
    // The formula would give about 0.03 at -60 dB; the bottom of the scale is pinned to 0 instead.
    // Above it the trip back is only close, because the dB were rounded: -12 returns about 0.501,
    // not 0.5.
    if (db <= -60) return 0;
    return std::sqrt(std::pow(10.0, db / 20));
}

double gain_of_volume(double db) { return db <= -60 ? 0.0 : std::pow(10.0, db / 20); }

std::optional<std::string> all_outputs_value(const std::vector<PlannedTrack>& tracks) {
    // No rows is kept apart from rows that differ: an empty id here, none below.
    if (tracks.empty()) return std::string();
    const std::string& first = tracks.front().output_id;
    for (const auto& t : tracks) {
        if (t.output_id != first) return std::nullopt;
    }
    return first;
}

std::optional<std::string> in_order_value(const std::vector<PlannedTrack>& tracks,
                                          const std::vector<OutputChoice>& outputs) {
    if (tracks.empty()) return std::nullopt;
    const std::string& first = tracks.front().output_id;
    auto found = std::find_if(outputs.begin(), outputs.end(), [&](const OutputChoice& o) { return o.id == first; });
    // Without a place in the list for the first row's output there is nothing to count from.
    if (found == outputs.end()) return std::nullopt;
    const auto p = static_cast<std::size_t>(found - outputs.begin());
    for (std::size_t k = 0; k < tracks.size(); ++k) {
        // For outputs A, B, C and rows B, C, new output, p is 1 and the result is B. Rows B, C, A
        // give none, as the order doesn't wrap round.
        const std::string expected = p + k < outputs.size() ? outputs[p + k].id : std::string(ops::import_new_output);
        if (tracks[k].output_id != expected) return std::nullopt;
    }
    return first;
}

std::string footer_summary(std::optional<std::uint16_t> split_channels, std::size_t rows, bool new_cue) {
    // A split takes precedence: the row count is then ignored.
    const std::string count = split_channels ? fmt::format("{} channels", *split_channels)
                              : rows == 1    ? std::string("1 file")
                                             : fmt::format("{} files", rows);
    return count + (new_cue ? " \u2192 new cue" : " \u2192 added to this cue");
}

std::vector<PlannedTrack> channel_rows(std::uint16_t channels, const OutputChoice& choice) {
    std::vector<PlannedTrack> out;
    out.reserve(channels);
    for (std::size_t c = 0; c < channels; ++c) {
        // Row c stands for channel c, counted from 0. The source is only a name at this point;
        // run_multitrack_split replaces it by index with the written file, so the order of the
        // rows matters.
        out.push_back({engine::split::channel_file_stem(c, channels), choice.id, choice.label});
    }
    return out;
}

}  // namespace tolvane::ui::windows::multitrack
