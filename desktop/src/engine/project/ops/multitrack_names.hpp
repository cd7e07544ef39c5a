#pragma once
// The names and output choices behind the Add Multitrack Cue window: its planned tracks, the
// project's default output, the option lists of its output dropdowns, the names tracks get from
// their files (and the short form new outputs get), and the matching of tracks to the project's
// outputs by the words of their names. Letters and lower-casing are Unicode's (ICU); digits are
// ASCII only where said. Plain functions, except default_output (reads the project) and
// remove_pending_multitrack_files (writes the store). UI thread for the store one; any thread
// for the rest.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/project/project.hpp"
#include "engine/state/global_store.hpp"

namespace tolvane::engine::project_ops {

// One row of the window: the file its track plays (while splitting, the channel label held as a
// path until the split has written the mono files) and the output it plays on.
struct PlannedTrack {
    std::filesystem::path source;
    std::string output_id;     // an output's id, or "__import_new__"
    std::string output_label;  // the chosen output's name; empty for a new output
    friend bool operator==(const PlannedTrack&, const PlannedTrack&) = default;
};

// An output choice or a dropdown option: (value or id, label).
struct OutputChoice {
    std::string id;
    std::string label;
    friend bool operator==(const OutputChoice&, const OutputChoice&) = default;
};

// The reserved choice of "All Outputs" that asks for matching by track name; never stored.
inline constexpr std::string_view match_by_name_choice = "__match_by_name__";

// The new-output choice ("__import_new__", empty label).
OutputChoice new_output_choice();

std::vector<PlannedTrack> plan_tracks(const std::vector<std::filesystem::path>& files, const OutputChoice& choice);

// The output named by the project's default-output setting, else the first output, else empty.
OutputChoice default_output(const project::Project& project);
// The project's outputs as (id, name), in project order.
std::vector<OutputChoice> output_choices(const project::Project& project);

// The choice at `position`; the new-output choice without one or past the end.
OutputChoice output_at_position(const std::vector<OutputChoice>& choices, std::optional<std::size_t> position);

// `options` with `extra` inserted after the first entry whose id is `key` (at the front when none).
std::vector<OutputChoice> insert_output_options(const std::vector<OutputChoice>& options, std::string_view key,
                                                const std::vector<OutputChoice>& extra);

// The file name without its last extension (".hidden" whole, "mix." gives "mix"); text that is
// not UTF-8 becomes U+FFFD; empty when the path has no file name (or ends in "." or "..").
std::string track_stem(const std::filesystem::path& path);
// One name per track: the stems of the sources, through shorten_track_names when `shorten`.
std::vector<std::string> planned_track_names(const std::vector<PlannedTrack>& tracks, bool shorten);

// The names new outputs get: mic and channel codes (words mixing letters and digits), leading or
// long numbers (track numbers, dates) and the parts every name shares are dropped, so
// "Ch01_Kick In_03" gives "Kick In". As many names out as in.
std::vector<std::string> shorten_track_names(const std::vector<std::string>& names);

// The words of a name for matching: lower-cased, cut at every character that is neither a letter
// nor a digit, trailing ASCII digits removed, empty pieces dropped ("Tom2_Floor": tom, floor).
std::vector<std::string> match_words(std::string_view name);
// The words of the first list that every list holds (exact), in its order with its repetitions;
// empty for fewer than two lists.
std::vector<std::string> common_words(const std::vector<std::vector<std::string>>& lists);
// The same compared lower-cased (full Unicode), the result lower-cased.
std::vector<std::string> common_lowercase_tokens(const std::vector<std::vector<std::string>>& lists);

// How well two lower-case words match: 2 equal; 1 for an abbreviation (same first character, the
// shorter's characters in order in a word at least 5/3 as long: gtr, guitar) or, from five
// characters, one edit or swap (vocal, vocals); else 0.
int word_match_score(std::string_view a, std::string_view b);

// For each track name, the position of the output it matches best in `output_names` (already
// shortened), or none. Words every track shares and words every output shares are ignored on the
// tracks' side; ties go to an equal last number, then fewer words, then the earlier output.
std::vector<std::optional<std::size_t>> match_outputs(const std::vector<std::string>& track_names,
                                                      const std::vector<std::string>& output_names);

// Takes the first waiting DeZuVodo set equal to `files` (same paths, in order) off the store's
// list; nothing when none is. The readers of the list are told in every case.
void remove_pending_multitrack_files(state::AppStore& store, const std::vector<std::filesystem::path>& files);

}  // namespace tolvane::engine::project_ops
