/*
 * Turns the repairs made while a show was read, and the state of its go tracks and outputs, into
 * sentences for the operator. The repair notices read project.repairs, whose tallies hold a count
 * and the position of the first case, and a place function turns that position into words. The
 * other two look through the cues themselves. Each notice function returns nullopt when it has
 * nothing to say, and opened_show_notices gathers the rest. Tallies point by index, so a notice
 * made after cues, tracks or outputs have moved would name the wrong place.
 */
#include "engine/state/show_notices.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <cstddef>
#include <string_view>
#include <unordered_set>

#include "engine/go_cycles.hpp"
#include "engine/playback/output_routing.hpp"
#include "engine/state/confirmations.hpp"
#include "utility/shown_text.hpp"

namespace tolvane::engine::state {
namespace {

using project::LimitedValue;
using project::RepairTally;
using shared_ui::utility::shown_name;

// At most this many circles are named, and this many cues of one.
constexpr std::size_t named_circles = 3;
// A longer circle is shortened in circle_text; its last cue still counts among these.
constexpr std::size_t named_circle_cues = 8;

// "cue 003 Intro", or for a track's repair "Tone in cue 003 Intro".
std::string cue_place(const project::Project& project, std::size_t index, std::size_t track = project::no_track) {
    // The tally's index is checked rather than trusted to fit the list: out of range gives vague
    // words, not a read past the end.
    if (index >= project.cues.size()) return "a cue";
    const Cue& cue = project.cues[index];
    // A track index outside the cue falls through to the line below, which names the cue alone.
    if (track < cue.tracks.size()) return shown_name(cue.tracks[track].name) + " in cue " + cue_description(cue);
    return "cue " + cue_description(cue);
}

std::string output_place(const project::Project& project, std::size_t index, std::size_t = project::no_track) {
    return index < project.outputs.size() ? "output " + shown_name(project.outputs[index].name) : std::string("an output");
}

// "2 track volumes (first: cue 003 Intro)", "1 output volume (output Main)".
template <class Place>
void add_tally(std::vector<std::string>& parts, const RepairTally& tally, std::string_view one, std::string_view many,
               Place place) {
    // A zero tally adds no part, so a caller can take an empty `parts` as "no notice". It also
    // means `place` runs only when there is a first case to name.
    if (tally.count == 0) return;
    if (tally.count == 1) {
        parts.push_back(fmt::format("1 {} ({})", one, place(tally.first, tally.first_track)));
    } else {
        // With a count of 4 for track volumes this reads "4 track volumes (first: ...)"; only the
        // first case has a stored position, so the others are just counted.
        parts.push_back(fmt::format("{} {} (first: {})", tally.count, many, place(tally.first, tally.first_track)));
    }
}

// The circle holds indexes into `cues`, used unchecked, so it has to come from go_cycles run over
// this same span.
std::string circle_text(std::span<const Cue> cues, const std::vector<std::size_t>& circle) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < circle.size(); ++i) {
        // For 10 cues, rounds 0 to 6 name seven; at i = 7 the ellipsis goes in and i jumps to 9,
        // so the last cue is named and the loop ends: eight names in all. A circle of exactly 8 is
        // written in full.
        if (circle.size() > named_circle_cues && i == named_circle_cues - 1) {
            names.emplace_back("\u2026");
            i = circle.size() - 1;
        }
        names.push_back(cue_description(cues[circle[i]]));
    }
    return fmt::format("{}", fmt::join(names, " \u2192 "));
}

}  // namespace

std::optional<std::string> limited_values_notice(const project::Project& project) {
    const auto& repairs = project.repairs;
    // The lambda binds the project, leaving the two-index call that add_tally makes.
    const auto cue = [&](std::size_t i, std::size_t track) { return cue_place(project, i, track); };
    std::vector<std::string> parts;
    add_tally(parts, repairs.of(LimitedValue::TrackVolume), "track volume", "track volumes", cue);
    // Outputs have no tracks, so the second index is taken and dropped.
    add_tally(parts, repairs.of(LimitedValue::OutputVolume), "output volume", "output volumes",
              [&](std::size_t i, std::size_t) { return output_place(project, i); });
    add_tally(parts, repairs.of(LimitedValue::Time), "time longer than 99 hours", "times longer than 99 hours", cue);
    add_tally(parts, repairs.of(LimitedValue::TimeOfDay), "autostart time after 23:59", "autostart times after 23:59",
              cue);
    add_tally(parts, repairs.of(LimitedValue::TrackEnd), "track end not after its start, now the file's end",
              "track ends not after their start, now the files' ends", cue);
    if (parts.empty()) return std::nullopt;
    return fmt::format(
        "Some values of this show were beyond what the desk plays and are limited: {}. Saving the show keeps the "
        "limited values.",
        fmt::join(parts, ", "));
}

std::optional<std::string> renamed_ids_notice(const project::Project& project) {
    const auto& repairs = project.repairs;
    const auto cue = [&](std::size_t i, std::size_t track) { return cue_place(project, i, track); };
    std::vector<std::string> parts;
    // The tallies point at the records that were given a new id, located by position because the
    // old id would fit more than one record.
    add_tally(parts, repairs.cue_ids, "cue", "cues", cue);
    add_tally(parts, repairs.track_ids, "track", "tracks", cue);
    add_tally(parts, repairs.output_ids, "output", "outputs",
              [&](std::size_t i, std::size_t) { return output_place(project, i); });
    if (parts.empty()) return std::nullopt;
    return fmt::format(
        "Some records of this show had an id that another one has, and have a new one: {}. Go tracks, tracks and backups "
        "that named a repeated id name the first record that has it.",
        fmt::join(parts, ", "));
}

std::optional<std::string> dropped_analyses_notice(const project::Project& project) {
    const RepairTally& tally = project.repairs.analyses;
    if (tally.count == 0) return std::nullopt;
    // Worked out only after the zero check, since an empty tally has no first case; both wordings
    // below use it.
    const std::string first = cue_place(project, tally.first, tally.first_track);
    if (tally.count == 1)
        return "The stored analysis of 1 audio track did not read (" + first + "): its file is analyzed again.";
    return fmt::format("The stored analysis of {} audio tracks did not read (first: {}): their files are analyzed again.",
                       tally.count, first);
}

// `whose` is set into the sentence as it is, so it must read well after "Go tracks of".
std::optional<std::string> go_circles_notice(std::span<const Cue> cues, std::string_view whose) {
    const auto circles = go_cycles(cues);
    if (circles.empty()) return std::nullopt;
    std::vector<std::string> named;
    // Stops at the end of the list or after three circles, whichever comes first.
    for (std::size_t i = 0; i < circles.size() && i < named_circles; ++i) named.push_back(circle_text(cues, circles[i]));
    std::string list = fmt::format("{}", fmt::join(named, "; "));
    // Five circles give three written out and "; and 2 more"; exactly three add nothing.
    if (circles.size() > named_circles) list += fmt::format("; and {} more", circles.size() - named_circles);
    return fmt::format(
        "Go tracks of {} play in a circle with no time passing: {}. A cue of such a circle is not started again at the "
        "moment it started.",
        whose, list);
}

std::optional<std::string> unlisted_outputs_notice(const project::Project& project) {
    std::unordered_set<std::string_view> listed;
    // The set holds views into the ids of project.outputs, which stay valid because the project is
    // const here and outlives the set.
    for (const Output& output : project.outputs) listed.insert(output.id);
    std::size_t count = 0;
    std::string first;
    for (const Cue& cue : project.cues) {
        for (const Track& track : cue.tracks) {
            // Kinds that are neither audio nor click are passed over, as they have no output to
            // look for.
            if ((!track.audio() && !track.click()) || listed.contains(playback::track_output_id(track))) continue;
            // The count goes up for every hit but the text is built just once, for the first track
            // in cue order and then track order.
            if (count++ == 0) first = shown_name(track.name) + " in cue " + cue_description(cue);
        }
    }
    if (count == 0) return std::nullopt;
    if (count == 1)
        return "1 track plays on an output this show does not list, and stays silent (" + first +
               "). Choose its output in the Edit Cue window.";
    return fmt::format(
        "{} tracks play on an output this show does not list, and stay silent (first: {}). Choose their output in the "
        "Edit Cue window.",
        count, first);
}

std::vector<std::string> opened_show_notices(const project::Project& project) {
    std::vector<std::string> notices;
    // All five are made before the loop starts, and their order here is the order of the result.
    // An initializer list holds const elements, so the loop variable is a copy by value; that copy
    // is what the move below empties.
    for (auto notice : {limited_values_notice(project), renamed_ids_notice(project), dropped_analyses_notice(project),
                        go_circles_notice(project.cues), unlisted_outputs_notice(project)})
        if (notice) notices.push_back(std::move(*notice));
    return notices;
}

}  // namespace tolvane::engine::state
