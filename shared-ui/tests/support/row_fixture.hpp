#pragma once
// A small record type for the row and list components' tests and benchmarks: a cue-like record
// (number, group, finished and pinned flags, a waveform) with its traits, and a RowPlayback whose
// answers the test sets. The playback's state lives in a signal, so rows and memos that asked it
// re-render when a test changes what it plays.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assets/assets.hpp"
#include "components/cue_row/row_traits.hpp"
#include "components/pad_grid/pad_traits.hpp"
#include "reactive/signal.hpp"

namespace shared_ui::testing {

struct FixtureRecord {
    std::string id{};
    std::string name{};
    std::uint32_t number = 0;
    std::string group{};  // "" for none
    bool finished = false;
    bool pinned = false;
    core::Duration length{};     // the idle length
    std::vector<float> peaks{};  // the waveform overview
    friend bool operator==(const FixtureRecord&, const FixtureRecord&) = default;
};

// What the fake playback answers per id.
struct FixturePlay {
    FillAnchor fill;
    core::Duration elapsed;
    core::Duration remaining;
    core::Duration length;
    friend bool operator==(const FixturePlay&, const FixturePlay&) = default;
};
struct FixturePlaybackState {
    std::map<std::string, FixturePlay, std::less<>> playing;
    std::vector<std::string> previewing;
    std::map<std::string, std::string, std::less<>> timecodes;  // source id -> text
    friend bool operator==(const FixturePlaybackState&, const FixturePlaybackState&) = default;
};

class FixturePlayback final : public RowPlayback {
public:
    reactive::Signal<FixturePlaybackState> state;

    bool is_active(const std::string& id) const override { return find(id) != nullptr; }
    core::Duration live_length(const std::string& id) const override { return get(id).length; }
    core::Duration elapsed(const std::string& id) const override { return get(id).elapsed; }
    core::Duration remaining(const std::string& id) const override { return get(id).remaining; }
    FillAnchor fill_anchor(const std::string& id) const override { return get(id).fill; }
    bool is_track_playing(const std::string& id) const override { return is_active(id); }
    bool is_track_done(const std::string&) const override { return false; }
    core::Duration track_wait(const std::string&) const override { return {}; }
    core::Duration track_elapsed(const std::string& id) const override { return elapsed(id); }
    core::Duration track_remaining(const std::string& id) const override { return remaining(id); }
    FillAnchor track_fill_anchor(const std::string& id) const override { return fill_anchor(id); }
    bool is_previewing(const std::string& id) const override {
        return state.with([&](const FixturePlaybackState& s) {
            for (const auto& p : s.previewing)
                if (p == id) return true;
            return false;
        });
    }
    bool tag_condition_holds(const std::string&, bool) const override { return true; }
    bool has_missing_reference(const std::string&) const override { return false; }
    std::optional<core::Duration> click_span(const std::string&) const override { return std::nullopt; }
    bool command_unsendable(const std::string&) const override { return false; }
    bool loop_stopped(const std::string&) const override { return false; }
    bool autoplay_enabled() const override { return true; }
    std::optional<std::string> timecode_text(const std::string& source_id, core::Duration, core::Duration,
                                             core::Duration) const override {
        return state.with([&](const FixturePlaybackState& s) -> std::optional<std::string> {
            auto it = s.timecodes.find(source_id);
            if (it == s.timecodes.end()) return std::nullopt;
            return it->second;
        });
    }

private:
    const FixturePlay* find(const std::string& id) const {
        return state.with([&](const FixturePlaybackState& s) -> const FixturePlay* {
            auto it = s.playing.find(id);
            return it == s.playing.end() ? nullptr : &it->second;
        });
    }
    FixturePlay get(const std::string& id) const {
        const FixturePlay* p = find(id);
        return p ? *p : FixturePlay{};
    }
};

// What the traits of the tests' record types share: a record's `id` and `name`, no filter key and
// no context to look up.
template <class R>
struct NamedRows : components::NamedRecordRows<R> {
    using Context = int;
    static Context use_row_context() { return 0; }
};

// Cue-like rows: the status shows the playback view and one "pin" indicator for a pinned record;
// the group is the filter key.
struct FixtureRows : components::CueRecordRows<NamedRows<FixtureRecord>> {
    static constexpr components::RowType type = components::RowType::Cue;

    static components::RowStatus row_status(const reactive::Lens<std::vector<Record>>& items, std::size_t index,
                                            const RowPlayback& playback, bool preview_tracking, const Context&) {
        auto record = items.at(index).try_read();
        if (!record) return {};
        components::RowStatus status;
        status.view = components::playback_view(record->id, playback, [&] { return record->length; });
        if (record->pinned)
            status.indicators.push_back({&asset("icons/pin.svg"), components::IndicatorSeverity::Info, "Pinned"});
        status.previewing = preview_tracking && playback.is_previewing(record->id);
        return status;
    }

    // Overview computations, to show when rows compute one.
    static inline int wave_requests = 0;
    static std::vector<float> wave_overview(const Record& r, const RowPlayback&) {
        ++wave_requests;
        return r.peaks;
    }
    static std::vector<std::string> timecode_labels(const Record&, core::Duration position, const RowPlayback& playback) {
        std::vector<std::string> labels;
        if (auto tc = playback.timecode_text("tc", position, {}, {})) labels.push_back("TC " + *tc);
        return labels;
    }
};
static_assert(components::RowTraits<FixtureRows>);

// The same records as pads: the pad grid asks for the playback view on its own.
struct FixturePads : FixtureRows {
    static components::RowPlaybackView playback_view(const Record& r, const RowPlayback& playback) {
        return components::playback_view(r.id, playback, [&] { return r.length; });
    }
};
static_assert(components::PadTraits<FixturePads>);

// `count` records "cue-{i}" named "Cue {i}", numbered i + 1, without a group.
inline std::vector<FixtureRecord> fixture_records(std::size_t count) {
    std::vector<FixtureRecord> records;
    records.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        FixtureRecord record;
        record.id = "cue-" + std::to_string(i);
        record.name = "Cue " + std::to_string(i);
        record.number = static_cast<std::uint32_t>(i + 1);
        record.length = core::Duration::from_secs(90);
        records.push_back(std::move(record));
    }
    return records;
}

}  // namespace shared_ui::testing
