#pragma once
// What the pad grid and its pads need to know about a record type. Like the rows' traits
// (cue_row/row_traits.hpp), the desk describes its cue and the web remote its remote cue; a
// cue's row traits become pad traits by adding `playback_view`.
//
// A traits type `T` supplies:
//   using Record = ...;
//   static std::string_view id(const Record&);      finds the row again after the list changed,
//                                                   and is the id RowPlayback queries take
//   static std::string_view name(const Record&);
//   static std::uint32_t number(const Record&);
//   static std::string_view group(const Record&);   group id; empty for none
//   static bool finished(const Record&);
//   static RowPlaybackView playback_view(const Record&, const RowPlayback&);
//                                                   the live times while it plays, else its length;
//                                                   runs inside a memo, so it subscribes to what it reads
//   static std::vector<float> wave_overview(const Record&, const RowPlayback&);
//                                                   peaks 0..1 along the row's timeline
#include <concepts>
#include <cstdint>
#include <string_view>
#include <vector>

#include "components/cue_row/row_traits.hpp"
#include "components/cue_row/row_view.hpp"
#include "row_playback/row_playback.hpp"

namespace shared_ui::components {

template <class T>
concept PadTraits = requires(const typename T::Record& record, const RowPlayback& playback) {
    { T::id(record) } -> std::convertible_to<std::string_view>;
    { T::name(record) } -> std::convertible_to<std::string_view>;
    { T::number(record) } -> std::convertible_to<std::uint32_t>;
    { T::group(record) } -> std::convertible_to<std::string_view>;
    { T::finished(record) } -> std::convertible_to<bool>;
    { T::playback_view(record, playback) } -> std::convertible_to<RowPlaybackView>;
    { T::wave_overview(record, playback) } -> std::convertible_to<std::vector<float>>;
};

}  // namespace shared_ui::components
