/*
 * Turns the timing form's choices and typed numbers into track values, and track values into list
 * entries. Trigger modes travel through the form as their labels, written and matched with the
 * same label function. Marker ids travel as unsigned decimal text, with one function writing it
 * and another parsing it. Only choosing a trigger changes a track; the other functions compute a
 * result from their arguments.
 */
#include "engine/track_timing_edit.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "core/duration_text.hpp"
#include "engine/auto_names.hpp"

namespace tolvane::engine {
namespace {

// The order here is also the order of the entries in the trigger list.
constexpr std::array<Trigger, 6> all_triggers{Trigger::AfterPreviousWithDelay,
                                              Trigger::ImmediateWithDelay,
                                              Trigger::WithPreviousWithDelay,
                                              Trigger::AtMarker,
                                              Trigger::EndAtMarker,
                                              Trigger::SyncToClick};

bool is_marker_mode(Trigger t) noexcept { return t == Trigger::AtMarker || t == Trigger::EndAtMarker; }

std::uint32_t unsigned_id(std::int32_t id) noexcept { return std::bit_cast<std::uint32_t>(id); }

// A count beyond the end is cut to the size, since span::first must not be asked for more than the
// span holds.
std::span<const Track> first(std::span<const Track> tracks, std::uint64_t count) noexcept {
    return tracks.first(static_cast<std::size_t>(std::min<std::uint64_t>(count, tracks.size())));
}

// Rounded half away from zero and clamped; NaN gives 0.
double rounded_within(double value, double lo, double hi) noexcept {
    // NaN has no place in the range and casting it to an integer is undefined, so it is caught
    // before the clamp.
    if (std::isnan(value)) return 0.0;
    return std::clamp(std::round(value), lo, hi);
}

}  // namespace

std::optional<Trigger> parse_trigger_mode_label(std::string_view label) noexcept {
    for (Trigger t : all_triggers) {
        if (trigger_mode_label(t) == label) return t;
    }
    return std::nullopt;
}

std::string_view shown_trigger_label(Trigger trigger) noexcept {
    return trigger_mode_label(trigger == Trigger::EndAtMarker ? Trigger::AtMarker : trigger);
}

std::vector<TimingOption> track_trigger_options(bool audio_track) {
    std::vector<TimingOption> options;
    for (Trigger t : all_triggers) {
        if (t == Trigger::EndAtMarker || (t == Trigger::SyncToClick && !audio_track)) continue;
        const std::string label(trigger_mode_label(t));
        options.push_back({label, label});
    }
    return options;
}

std::string marker_option_label(std::int32_t marker_id, std::string_view what) {
    return fmt::format("m{} \u00b7 {}", unsigned_id(marker_id), what);
}

std::vector<TimingOption> markers_above_options(std::span<const Track> tracks, std::uint64_t selected) {
    std::vector<TimingOption> options;
    for (const Track& track : first(tracks, selected)) {
        const AudioTrack* audio = track.audio();
        if (!audio) continue;
        for (const TrackMarker& m : audio->markers) {
            options.push_back({marker_value_text(m.id), marker_option_label(m.id, track.name)});
        }
    }
    return options;
}

std::vector<TimingOption> sync_click_options(std::span<const Track> tracks, std::uint64_t selected) {
    // Choosing this entry reports an empty value, the same as an unset sync click.
    std::vector<TimingOption> options{{"", "None"}};
    for (const Track& track : first(tracks, selected)) {
        if (track.click()) options.push_back({track.id, track.name});
    }
    return options;
}

std::vector<TimingOption> own_marker_options(const AudioTrack& audio) {
    std::vector<TimingOption> options;
    options.reserve(audio.markers.size());
    for (const TrackMarker& m : audio.markers) {
        options.push_back({marker_value_text(m.id), marker_option_label(m.id, core::format_hms(m.position))});
    }
    return options;
}

bool choose_trigger(Track& track, std::span<const Track> above, std::string_view label) {
    const std::optional<Trigger> mode = parse_trigger_mode_label(label);
    if (!mode) return false;
    // Both marker modes show the same label, so choosing it again must not turn End at marker into
    // At marker; toggle_end_at_marker switches between the two.
    if (is_marker_mode(*mode) && is_marker_mode(track.trigger)) return false;
    track.trigger = *mode;
    AudioTrack* audio = track.audio();
    if (!audio) return true;
    if (*mode != Trigger::SyncToClick) {
        audio->syncclick.clear();
        return true;
    }
    // A click track chosen earlier is kept. With no click track above, the field stays empty, but
    // the mode is still set and the result is true.
    if (audio->syncclick.empty()) {
        // The tracks above are listed from the top down, so walking backwards meets the nearest
        // click track first.
        for (auto it = above.rbegin(); it != above.rend(); ++it) {
            if (it->click()) {
                audio->syncclick = it->id;
                break;
            }
        }
    }
    // A sync marker already chosen is kept, and an audio track without markers stays at 0.
    if (audio->syncmarker == 0 && !audio->markers.empty()) audio->syncmarker = audio->markers.front().id;
    return true;
}

Trigger toggle_end_at_marker(Trigger trigger) noexcept {
    return trigger == Trigger::EndAtMarker ? Trigger::AtMarker : Trigger::EndAtMarker;
}

std::uint32_t sync_beats_from_input(double value) noexcept {
    // The value is clamped before the cast, which is undefined outside the target type's range: -3
    // gives 0 and 2.5 gives 3.
    return static_cast<std::uint32_t>(
        rounded_within(value, 0.0, static_cast<double>(std::numeric_limits<std::uint32_t>::max())));
}

std::int32_t sync_offset_from_input(double value) noexcept {
    return static_cast<std::int32_t>(rounded_within(value, -max_sync_offset_ms, max_sync_offset_ms));
}

std::optional<std::int32_t> parse_marker_value(std::string_view text) noexcept {
    // std::from_chars takes no "+", and would take a "-".
    if (text.starts_with('+')) text.remove_prefix(1);
    // Once the single plus sign is gone a digit must follow, so "+-5" and "++5" are refused; the
    // empty test comes first because front() needs a character.
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Text after the digits, as in "12a", or a value above 4294967295 gives none.
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    // 4294967295 is stored as -1, which marker_value_text shows as 4294967295 again.
    return std::bit_cast<std::int32_t>(value);
}

std::string marker_value_text(std::int32_t marker_id) { return std::to_string(unsigned_id(marker_id)); }

}  // namespace tolvane::engine
