#pragma once
// What the one row and list component needs to know about a record type. The shared UI sees no
// engine type: the desk describes each of its six record types (cue, track, output, MIDI device,
// control device, timecode source) by a traits type, the web remote its remote cue; `cue_row` and
// `cue_list` are templates over it.
//
// A traits type `T` supplies:
//   using Record = ...;                          the record type of the owner's list
//   static constexpr RowType type = ...;         which per-type pieces the row shows
//   static std::string_view id(const Record&);   the row key and the id every RowPlayback query takes
//   static std::optional<std::string_view> filter_key(const Record&);
//                                                compared with the list's filter text; none for a
//                                                type without a group (a non-empty filter hides it)
//   static std::string_view name(const Record&);
//   using Context = ...;                         what the status memo needs besides the record
//   static Context use_row_context();            looked up on every row render (may call hooks)
//   static RowStatus row_status(const reactive::Lens<std::vector<Record>>& items, std::size_t index,
//                               const RowPlayback& playback, bool preview_tracking,
//                               const Context& context);
//                                                the row's status memo: playback view, indicators in
//                                                strip order and the preview flag (false unless
//                                                `preview_tracking`); the empty RowStatus when no
//                                                record is at `index`. It runs inside the memo, so
//                                                it subscribes to what it reads.
// and, for RowType::Cue only:
//   static std::uint32_t number(const Record&);
//   static std::string_view group(const Record&);     group id; empty for none
//   static bool finished(const Record&);  static bool pinned(const Record&);
//   static void set_finished(Record&, bool);  static void set_pinned(Record&, bool);
//   static std::vector<float> wave_overview(const Record&, const RowPlayback&);
//                                                peaks 0..1 along the cue's timeline
//   static std::vector<std::string> timecode_labels(const Record&, core::Duration position,
//                                                   const RowPlayback&);
//                                                the seek bar's timecode texts at `position`
// and, for RowType::Track only:
//   static const Asset* kind_icon(const Record&);    the icon slot's image
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "components/cue_row/row_view.hpp"
#include "reactive/store.hpp"
#include "row_playback/row_playback.hpp"

namespace shared_ui::components {

// The per-type pieces of a row: a cue row has a number, group badge, finished and pinned flags, a
// waveform and timecode texts; a track row an icon and a preview entry; the others only a name.
enum class RowType : std::uint8_t { Cue, Track, Plain };

// One of the show's groups, as the rows' badges and group menus show them.
struct GroupEntry {
    std::string id;
    std::string name;
    std::uint64_t color = 0;  // 0..7, the badge class "group-color-{}"
    friend bool operator==(const GroupEntry&, const GroupEntry&) = default;
};

template <class T>
concept RowTraits = requires(const typename T::Record& record, const reactive::Lens<std::vector<typename T::Record>>& items,
                             const RowPlayback& playback, const typename T::Context& context) {
    { T::type } -> std::convertible_to<RowType>;
    { T::id(record) } -> std::convertible_to<std::string_view>;
    { T::filter_key(record) } -> std::convertible_to<std::optional<std::string_view>>;
    { T::name(record) } -> std::convertible_to<std::string_view>;
    { T::use_row_context() } -> std::convertible_to<typename T::Context>;
    { T::row_status(items, std::size_t{}, playback, bool{}, context) } -> std::convertible_to<RowStatus>;
};

// The start of a traits type whose record has `id` and `name` members: those, and no filter key.
// The traits type adds its Context, use_row_context and row_status.
template <class R>
struct NamedRecordRows {
    using Record = R;
    static std::string_view id(const Record& r) { return r.id; }
    static std::optional<std::string_view> filter_key(const Record&) { return std::nullopt; }
    static std::string_view name(const Record& r) { return r.name; }
};

// The RowType::Cue accessors over a record with `number`, `group`, `finished` and `pinned`
// members, added to `Base` (a NamedRecordRows or a type built on one). The group is also the
// filter key, so a list's group tabs filter by it.
template <class Base>
struct CueRecordRows : Base {
    using Record = typename Base::Record;
    static std::optional<std::string_view> filter_key(const Record& r) { return std::string_view(r.group); }
    static std::uint32_t number(const Record& r) { return r.number; }
    static std::string_view group(const Record& r) { return r.group; }
    static bool finished(const Record& r) { return r.finished; }
    static bool pinned(const Record& r) { return r.pinned; }
    static void set_finished(Record& r, bool value) { r.finished = value; }
    static void set_pinned(Record& r, bool value) { r.pinned = value; }
};

// The record a row or pad shows, read subscribed and in place: a record may be large (a cue of
// many thousands of tracks), and copying it on every render and memo run kept a page from
// answering. Null when there is none (subscribed all the same, so a record arriving re-renders).
// Valid until the store is next written, so within one render or memo run.
template <class R>
const R* record_in_place(const reactive::Lens<R>& entry) {
    if (!entry.exists()) {
        (void)entry.try_read();
        return nullptr;
    }
    return entry.with([](const R& record) { return &record; });
}

// For a traits type's row_status: `f(record)` for the record at `index`, read subscribed; the
// empty status when there is none (subscribed all the same, so a record arriving at the index
// re-runs the memo).
template <class R, class F>
RowStatus with_record(const reactive::Lens<std::vector<R>>& items, std::size_t index, F&& f) {
    auto entry = items.at(index);
    if (!entry.exists()) {
        (void)entry.try_read();
        return {};
    }
    return entry.with(std::forward<F>(f));
}

}  // namespace shared_ui::components
