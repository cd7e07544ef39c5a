/*
 * Fills OSC message templates with a value and finds the template that a finished command text
 * fits. The search scores each matching template by its literal text, so a specific message beats
 * a general one, and a remembered pick is tried before the search. It works on the preset and text
 * passed in and keeps nothing between calls.
 */
#include "ui/components/track_control/preset_match.hpp"

#include <limits>

#include "utility/text_template.hpp"

namespace tolvane::ui::components::track_control {
namespace {

constexpr std::string_view braces = "{}";

// Both positions are checked because a remembered pick may have been made in a different preset.
// The pointer refers into `preset`.
const engine::OscPresetEntry* entry_at(const engine::OscPreset& preset, PresetPick pick) noexcept {
    if (pick.group >= preset.size()) return nullptr;
    const auto& entries = preset[pick.group].entries;
    return pick.message < entries.size() ? &entries[pick.message] : nullptr;
}

}  // namespace

std::string replace_braces(std::string_view templ, std::string_view value) {
    std::string out;
    out.reserve(templ.size() + value.size());
    for (std::size_t at = templ.find(braces); at != std::string_view::npos; at = templ.find(braces)) {
        out.append(templ.substr(0, at)).append(value);
        // The search continues in the rest of the template and not in `out`, so a value that
        // itself contains "{}" is not expanded again.
        templ.remove_prefix(at + braces.size());
    }
    out.append(templ);
    return out;
}

// "/ch/{}/mute" has 11 bytes and scores 9, not exact; "/ch/1/mute" scores 10, exact.
MatchScore template_score(std::string_view templ) noexcept {
    MatchScore score{templ.size(), true};
    for (std::size_t at = templ.find(braces); at != std::string_view::npos; at = templ.find(braces, at + 2)) {
        score.literal_length -= braces.size();
        score.exact = false;
    }
    return score;
}

bool best_match_by_score(const MatchScore& best, const MatchScore& candidate) noexcept {
    if (candidate.literal_length != best.literal_length) return candidate.literal_length > best.literal_length;
    // Decides cases such as "/go" against "/go{}", which both have three literal bytes: the one
    // without a placeholder wins.
    return candidate.exact && !best.exact;
}

std::optional<PresetMatch> match_preset(const engine::OscPreset& preset, std::string_view text,
                                        std::optional<PresetPick> remembered) {
    // The operator's own pick holds while it still fits, so two messages with one
    // template keep showing the one chosen.
    if (remembered) {
        if (const auto* entry = entry_at(preset, *remembered)) {
            if (auto value = shared_ui::utility::match_text_template(entry->address, text))
                return PresetMatch{*remembered, std::move(*value)};
        }
    }
    std::optional<PresetMatch> best;
    MatchScore best_score;
    for (std::size_t g = 0; g < preset.size(); ++g) {
        const auto& entries = preset[g].entries;
        for (std::size_t m = 0; m < entries.size(); ++m) {
            auto value = shared_ui::utility::match_text_template(entries[m].address, text);
            if (!value) continue;
            const MatchScore score = template_score(entries[m].address);
            // `best_score` means nothing until `best` is set, hence the first test. Skipping a
            // candidate that is not strictly better is what keeps the earlier one on a tie.
            if (best && !best_match_by_score(best_score, score)) continue;
            best = PresetMatch{{g, m}, std::move(*value)};
            best_score = score;
        }
    }
    return best;
}

std::optional<std::size_t> read_position(std::string_view text) noexcept {
    // Takes off a single sign: "+" alone is then empty and "++1" fails the digit test, so both
    // give none.
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::size_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::size_t>(c - '0');
        // Tests before multiplying, since unsigned arithmetic would wrap silently. If the maximum
        // were 65535, a value of 6553 could still take the digit 5, as (65535 - 5) / 10 is 6553,
        // but not 6, where the bound drops to 6552.
        if (value > (std::numeric_limits<std::size_t>::max() - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace tolvane::ui::components::track_control
