/*
 * Converts between the click form's inputs and the fields a click track stores. Zero means "not
 * set" in several of those fields: a zero pitch selects the sound's default, and zero beats and
 * end marker together select a fixed length. Numbers typed in are rounded first and then bounded,
 * so the stored value lies on the rounded grid. Only `choose_length_mode` changes a track; the
 * rest return values for the caller to write.
 */
#include "ui/components/track_click/click_track_rules.hpp"

#include <array>
#include <cmath>
#include <limits>

#include "engine/cue_timing.hpp"
#include "engine/track_levels.hpp"
#include "engine/track_timing_edit.hpp"
#include "engine/value_limits.hpp"

namespace tolvane::ui::components::track_click {
namespace {

struct SoundText {
    ClickSound sound;
    std::string_view text;
};

// Read in both directions, and the form uses the text as both option value and label, so a sound
// without a row here could not be chosen.
constexpr std::array<SoundText, 4> sound_texts{{
    {ClickSound::Beep, "Beep"},
    {ClickSound::Wood, "Wood"},
    {ClickSound::Tick, "Tick"},
    {ClickSound::FullRange, "Full Range"},
}};

constexpr double largest_beats = std::numeric_limits<std::uint32_t>::max();

// The lower bound first, then the upper one; NaN passes through.
double bounded(double value, double lowest, double highest) noexcept {
    if (value < lowest) value = lowest;
    if (value > highest) value = highest;
    return value;
}

// A whole number of beats from a real count: rounded, at least 1 (NaN too), at most 2^32 - 1.
std::uint32_t whole_beats(double count) noexcept {
    // NaN has to be caught here: it would pass through `bounded`, and converting it to an integer
    // is undefined.
    if (std::isnan(count)) return 1;
    return static_cast<std::uint32_t>(bounded(std::round(count), 1, largest_beats));
}

// At most 0 dB; a gain that is not a number is silence rather than a value no mixer can play.
double capped_at_unity(double gain) noexcept {
    // NaN fails the comparison below and would otherwise be returned unchanged.
    if (std::isnan(gain)) return 0.0;
    return gain > engine::loudest_click_gain ? engine::loudest_click_gain : gain;
}

}  // namespace

std::string_view click_sound_text(ClickSound sound) noexcept {
    for (const SoundText& s : sound_texts)
        if (s.sound == sound) return s.text;
    return {};
}

// The match is exact, including case; the form's handler ignores a text that gives none.
std::optional<ClickSound> click_sound_from_text(std::string_view text) noexcept {
    for (const SoundText& s : sound_texts)
        if (s.text == text) return s.sound;
    return std::nullopt;
}

std::optional<double> shown_pitch(const ClickTrack& click, bool accent) noexcept {
    // Zero falls through to the defaults below, which is how resetting the pitches or choosing a
    // new sound takes effect.
    const double stored = accent ? click.accentpitch : click.pitch;
    switch (click.preset) {
        case ClickSound::Beep:
            return stored > 0 ? stored : (accent ? 1500.0 : 1000.0);
        case ClickSound::Wood:
            return stored > 0 ? stored : (accent ? 2400.0 : 1800.0);
        case ClickSound::Tick:
        case ClickSound::FullRange:
            break;
    }
    // These sounds show no pitch, even if one is stored.
    return std::nullopt;
}

double pitch_from_input(double value) noexcept { return bounded(std::round(value), 100, 8000); }

// Scaling by ten keeps one decimal: 120.26 becomes 120.3.
double bpm_from_input(double value) noexcept { return bounded(std::round(value * 10) / 10, 20, 400); }

std::uint32_t beats_per_bar_from_input(double value) noexcept {
    // Unlike a beat count, zero is a valid result here, and NaN maps to it before the cast.
    if (std::isnan(value)) return 0;
    return static_cast<std::uint32_t>(bounded(std::round(value), 0, 16));
}

// An entered 0 becomes 1, since a stored zero would turn the track back to Time mode.
std::uint32_t beats_from_input(double value) noexcept { return whole_beats(value); }

LengthMode length_mode(const ClickTrack& click) noexcept {
    // The marker is tested first because choosing one leaves an earlier beat count in place.
    if (click.endmarker != 0) return LengthMode::Marker;
    if (click.beats != 0) return LengthMode::Beats;
    return LengthMode::Time;
}

// These strings must match the form's option values and the ones `choose_length_mode` compares.
std::string_view length_mode_value(LengthMode mode) noexcept {
    switch (mode) {
        case LengthMode::Time:
            return "time";
        case LengthMode::Beats:
            return "beats";
        case LengthMode::Marker:
            return "marker";
    }
    return "time";
}

// The caller measures `current_length` before the edit, so switching to beats or time starts from
// the length the click has now. Any value other than "beats" or "marker" selects Time.
void choose_length_mode(ClickTrack& click, std::string_view value, std::int32_t first_marker,
                        core::Duration current_length) noexcept {
    if (value == "beats") {
        click.endmarker = 0;
        // Real seconds divided, then rounded: 10 s at 120 BPM is 20 beats, 0.1 s still one.
        click.beats = whole_beats(current_length.as_secs_f64() / engine::click_beat_period(click).as_secs_f64());
    } else if (value == "marker") {
        // A zero here would not select Marker mode; the form offers the option only when the cue
        // has markers.
        click.endmarker = first_marker;
    } else {
        click.length = current_length;
        // Both must be cleared, or `length_mode` would go on reporting the old mode and the stored
        // length would not count.
        click.beats = 0;
        click.endmarker = 0;
    }
}

// Entries follow track order, then marker order; the form takes the first as the default when
// Marker mode is chosen. Tracks that are not audio are skipped.
std::vector<shared_ui::components::DropdownOption> marker_options(std::span<const engine::Track> tracks) {
    std::vector<shared_ui::components::DropdownOption> out;
    for (const engine::Track& track : tracks) {
        const engine::AudioTrack* audio = track.audio();
        if (!audio) continue;
        for (const engine::TrackMarker& marker : audio->markers) {
            std::string id = engine::marker_value_text(marker.id);
            // Built before `id` is moved into the option below.
            std::string label = track.name + " \u00b7 m" + id;
            out.push_back({std::move(id), std::move(label)});
        }
    }
    return out;
}

// Position 0.5 gives a gain of 0.25.
double gain_for_fader(double position) noexcept { return capped_at_unity(position * position); }

double click_gain_for_db(double db) noexcept { return capped_at_unity(engine::gain_for_db(db)); }

}  // namespace tolvane::ui::components::track_click
