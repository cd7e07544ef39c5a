#pragma once
// A track narrowed to the fields of its kind: the handle an editor of one kind holds. Its path is
// the track's path plus the kind step, so its writes wake the readers of the kind fields, of the
// track and above, and no sibling field. Every read and every write checks first that the track
// is still of that kind; a holder narrows again whenever the kind may have changed, so a failed
// check is a programming error and throws std::logic_error with the kind's text. UI thread only.
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/tracks/track.hpp"
#include "reactive/store.hpp"

namespace tolvane::engine::state {

// Path step of a track's kind and its fields.
inline constexpr std::uint32_t track_kind_step = 6;

// Path steps of an audio track's fields under its kind: a writer of one field through
// `KindSelector::fields()` wakes no reader of a sibling (the waveform's path reads the peaks
// alone, so dragging a fade never redraws it).
namespace audio_field_step {
inline constexpr std::uint32_t output = 3;
inline constexpr std::uint32_t volume = 5;
inline constexpr std::uint32_t start = 6;
inline constexpr std::uint32_t end = 7;
inline constexpr std::uint32_t fadein = 8;
inline constexpr std::uint32_t fadeout = 9;
inline constexpr std::uint32_t fadeincurve = 10;
inline constexpr std::uint32_t fadeoutcurve = 11;
inline constexpr std::uint32_t syncmarker = 12;
inline constexpr std::uint32_t envelope = 16;
inline constexpr std::uint32_t markers = 17;
inline constexpr std::uint32_t sourceinfo = 18;
inline constexpr std::uint32_t peaks = 20;
}  // namespace audio_field_step

// "Audio", "Control", "Go" or "Click".
template <class K>
std::string_view track_kind_word() noexcept;
template <> inline std::string_view track_kind_word<AudioTrack>() noexcept { return "Audio"; }
template <> inline std::string_view track_kind_word<ControlTrack>() noexcept { return "Control"; }
template <> inline std::string_view track_kind_word<GoTrack>() noexcept { return "Go"; }
template <> inline std::string_view track_kind_word<ClickTrack>() noexcept { return "Click"; }

// "Selector that was created to match Audio read after variant changed" (or "written").
std::string selector_check_text(std::string_view kind, bool write);

template <class K>
class KindSelector {
public:
    explicit KindSelector(reactive::Lens<TrackKind> kind) : kind_(std::move(kind)) {}

    // The kind fields (copied); subscribes.
    K read() const {
        return kind_.with([](const TrackKind& k) { return checked(k, false); });
    }
    // Reads without copying: `f(const K&)`; subscribes.
    template <class F>
    decltype(auto) with(F&& f) const {
        return kind_.with([&](const TrackKind& k) -> decltype(auto) { return std::forward<F>(f)(checked(k, false)); });
    }
    // Without subscribing.
    const K& peek() const { return checked(kind_.peek(), false); }
    void write(K value) const {
        kind_.update([&](TrackKind& k) { checked(k, true) = std::move(value); });
    }
    // Edits the kind fields in place (`f(K&)`), then notifies once.
    template <class F>
    void update(F&& f) const {
        kind_.update([&](TrackKind& k) { std::forward<F>(f)(checked(k, true)); });
    }
    const reactive::Path& path() const noexcept { return kind_.path(); }
    // The kind's fields as a lens at the kind's path, for field lenses under it; it reads as
    // missing (std::out_of_range) while the track is of another kind.
    reactive::Lens<K> fields() const { return kind_.template alternative<K>(); }
    bool operator==(const KindSelector& o) const noexcept { return kind_ == o.kind_; }

private:
    template <class Kind>
    static auto& checked(Kind& kind, bool write) {
        auto* fields = std::get_if<K>(&kind);
        if (!fields) throw std::logic_error(selector_check_text(track_kind_word<K>(), write));
        return *fields;
    }

    reactive::Lens<TrackKind> kind_;
};

// The track narrowed to kind K when it is one, else none. Reading the kind subscribes, so a
// reader narrows again when the kind changes.
template <class K>
std::optional<KindSelector<K>> track_selector(const reactive::Lens<Track>& track) {
    auto kind = track.field(&Track::kind, track_kind_step);
    if (!kind.with([](const TrackKind& k) { return std::holds_alternative<K>(k); })) return std::nullopt;
    return KindSelector<K>(std::move(kind));
}
// The same for entry `index` of a cue's track list; the index must lie inside the list.
template <class K>
std::optional<KindSelector<K>> track_selector_at(const reactive::Lens<std::vector<Track>>& tracks, std::size_t index) {
    return track_selector<K>(tracks.at(index));
}

inline auto audio_track_selector(const reactive::Lens<Track>& track) { return track_selector<AudioTrack>(track); }
inline auto control_track_selector(const reactive::Lens<Track>& track) { return track_selector<ControlTrack>(track); }
inline auto go_track_selector(const reactive::Lens<Track>& track) { return track_selector<GoTrack>(track); }
inline auto click_track_selector(const reactive::Lens<Track>& track) { return track_selector<ClickTrack>(track); }
inline auto audio_track_selector_at(const reactive::Lens<std::vector<Track>>& tracks, std::size_t index) {
    return track_selector_at<AudioTrack>(tracks, index);
}
inline auto control_track_selector_at(const reactive::Lens<std::vector<Track>>& tracks, std::size_t index) {
    return track_selector_at<ControlTrack>(tracks, index);
}
inline auto go_track_selector_at(const reactive::Lens<std::vector<Track>>& tracks, std::size_t index) {
    return track_selector_at<GoTrack>(tracks, index);
}
inline auto click_track_selector_at(const reactive::Lens<std::vector<Track>>& tracks, std::size_t index) {
    return track_selector_at<ClickTrack>(tracks, index);
}

}  // namespace tolvane::engine::state
