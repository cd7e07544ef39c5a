#pragma once
// How much of a stored text the desk puts on a page or sends to a remote. A project file may hold
// names and cue texts of many megabytes (its reader bounds only the whole file), and laying out or
// sending one such text keeps a page busy for minutes. So every list, pad, window and the remote
// snapshot show at most these many bytes of a text, cut before the character the bound falls in
// and marked with "…"; the stored value is never touched, so saving the show writes it back whole.
//
// Pure functions, any thread.
#include <cstddef>
#include <string>
#include <string_view>

namespace shared_ui::utility {

// A name (cue, track) shows a few thousand characters: far more than any row or title can hold.
inline constexpr std::size_t shown_name_bytes = 4 * 1024;
// A cue text shows 64 KiB: many pages of script at the smallest font the text view fits.
inline constexpr std::size_t shown_cue_text_bytes = 64 * 1024;

// Whether the text is longer than the bound, so shown cut.
constexpr bool is_cut(std::string_view text, std::size_t max_bytes) noexcept { return text.size() > max_bytes; }

// The text as shown, at most `max_bytes` long: all of it when it fits, else as much as fits
// with the "…" after it. A text shown once comes back the same when shown again.
std::string shown_text(std::string_view text, std::size_t max_bytes);

inline std::string shown_name(std::string_view name) { return shown_text(name, shown_name_bytes); }
inline std::string shown_cue_text(std::string_view text) { return shown_text(text, shown_cue_text_bytes); }

}  // namespace shared_ui::utility
