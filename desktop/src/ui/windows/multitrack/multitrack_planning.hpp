#pragma once
// The planned-track edits of the Add Multitrack Cue window, as plain functions of the rows: the
// bulk output choices ("All Outputs", "In Order From"), a row's output, a row's removal, the
// volume slider, and what the dropdowns and the footer show. Each edit gives the whole new list,
// which the window writes in one go.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/project/ops/multitrack_names.hpp"

namespace tolvane::ui::windows::multitrack {

using engine::project_ops::OutputChoice;
using engine::project_ops::PlannedTrack;

// "All Outputs": "__match_by_name__" matches the rows' names (shortened unless `split_on`) to
// the outputs' short names; "__import_new__" puts every row on a new output; any other value
// puts every row on (value, label).
std::vector<PlannedTrack> apply_all_outputs(std::vector<PlannedTrack> tracks, const OutputChoice& chosen,
                                            const std::vector<OutputChoice>& outputs, bool split_on);
// "In Order From": row k on the output at p + k (p where `id` stands), new outputs past the last;
// none when `id` is no output.
std::optional<std::vector<PlannedTrack>> apply_outputs_in_order(const std::vector<PlannedTrack>& tracks,
                                                                std::string_view id,
                                                                const std::vector<OutputChoice>& outputs);
// A row's own dropdown; none for an index past the end.
std::optional<std::vector<PlannedTrack>> set_track_output(const std::vector<PlannedTrack>& tracks, std::size_t index,
                                                          const OutputChoice& chosen);

struct RemovedFile {
    std::vector<PlannedTrack> tracks;
    std::vector<std::filesystem::path> files;  // without every path equal to the row's source
};
// A row's remove button; none for an index past the end.
std::optional<RemovedFile> remove_planned_file(const std::vector<PlannedTrack>& tracks,
                                               const std::vector<std::filesystem::path>& files, std::size_t index);

// Slider position x (x² is the gain) to whole dB from -60 to 0, and back.
double volume_from_slider(double x);
double slider_from_volume(double db);
// The linear gain of a track volume: 0 at -60 dB or lower.
double gain_of_volume(double db);

// The value "All Outputs" shows: the common output id, none when the rows differ ("Mixed").
std::optional<std::string> all_outputs_value(const std::vector<PlannedTrack>& tracks);
// The value "In Order From" shows: the first row's output when the rows run through the outputs
// in order from it (new outputs past the last); none otherwise ("Pick the first output").
std::optional<std::string> in_order_value(const std::vector<PlannedTrack>& tracks,
                                          const std::vector<OutputChoice>& outputs);

// "8 channels → new cue", "1 file → added to this cue", "3 files → new cue".
std::string footer_summary(std::optional<std::uint16_t> split_channels, std::size_t rows, bool new_cue);

// The rows of a split: one per channel, sources "Ch 01" … (at least two digits, as many as the
// count has).
std::vector<PlannedTrack> channel_rows(std::uint16_t channels, const OutputChoice& choice);

}  // namespace tolvane::ui::windows::multitrack
