/*
 * Writes the desk's state as one JSON text by appending to a single string, and steadies the
 * timecode values that go into it. Callers fill a SnapshotInput; its `anchor` callback is where
 * `stable_anchor` belongs, so the text stays the same from pass to pass while a clock runs evenly.
 * `publish_snapshot` then compares whole texts, which works because keys and array entries are
 * written in a fixed order. The only state kept between passes is the caller's anchor slot.
 */
#include "server/remote_snapshot.hpp"

#include <cmath>
#include <ctime>

#include "server/remote_json.hpp"
#include "utility/shown_text.hpp"

namespace tolvane::server {

namespace {

// Rounds down to whole milliseconds: 2 s and 345,678,901 ns give 2345.
std::uint64_t whole_ms(core::Duration d) noexcept { return d.secs * 1000 + d.nanos / 1'000'000; }

void add_bool(std::string& out, bool v) { out += v ? "true" : "false"; }

struct Rate {
    double fps;
    std::int64_t nominal;
    bool drop_frame;
};

Rate rate_of(engine::FrameRate rate) noexcept {
    switch (rate) {
        case engine::FrameRate::Fps24: return {24.0, 24, false};
        case engine::FrameRate::Fps25: return {25.0, 25, false};
        // Frames pass at about 29.97 a second but are numbered as if there were 30, so both rates
        // are needed, with the drop-frame flag.
        case engine::FrameRate::Fps2997Df: return {30000.0 / 1001.0, 30, true};
        case engine::FrameRate::Fps30: return {30.0, 30, false};
    }
    // Reached only by a value outside the enumerators, which is then treated as 25 fps.
    return {25.0, 25, false};
}

}  // namespace

double frame_rate_fps(engine::FrameRate rate) noexcept { return rate_of(rate).fps; }

std::optional<TimecodeAnchor> stable_anchor(PublishedAnchorSlot& slot, std::optional<TimecodeAnchor> current,
                                            double fps) {
    if (!current) {
        // A stopped clock forgets its anchor, so a restart publishes a new one even if the old one
        // would still have predicted its frame.
        slot.anchor.reset();
        return std::nullopt;
    }
    if (slot.anchor) {
        // Both times become doubles before the subtraction: as unsigned values, a wall clock set
        // back would wrap to a huge elapsed time.
        const double elapsed_ms =
            static_cast<double>(current->unix_ms) - static_cast<double>(slot.anchor->unix_ms);
        const double predicted = static_cast<double>(slot.anchor->frame) + elapsed_ms / 1000.0 * fps;
        // At 25 fps, a slot of frame 100 at 10,000 ms predicts frame 126 at 11,040 ms. A current
        // frame of 126 returns the old anchor unchanged; a jump to frame 200 is 74 off and
        // replaces it.
        if (std::abs(static_cast<double>(current->frame) - predicted) < 1.0) return slot.anchor;
    }
    slot.anchor = current;
    return slot.anchor;
}

// Entries keep the order of the input spans. Ids are written in full, while names and cue texts
// are shortened first and then escaped.
std::string remote_snapshot_text(const SnapshotInput& in) {
    std::string out;
    out.reserve(128);
    out += "{\"cues\":[";
    bool first = true;
    for (const auto& cue : in.cues) {
        if (!first) out += ',';
        first = false;
        bool playing = false;
        std::uint64_t started = 0;
        std::uint64_t length = 0;
        const engine::playback::LiveCue* live = nullptr;
        // Without a playback table every cue is written as not playing.
        if (in.playback) {
            auto it = in.playback->live_cues.find(cue.id);
            if (it != in.playback->live_cues.end()) live = &it->second;
        }
        if (live) {
            playing = true;
            // A looping replay shows the iteration before it until the new one takes over.
            const bool previous_shows = live->prev_length && live->loop_context && in.now < live->loop_context->next_start;
            if (previous_shows) {
                // Start and length must come from the same pass of the loop, or a reader would
                // compute a wrong position. A negative start becomes 0, since the cast to unsigned
                // would make it enormous.
                started = static_cast<std::uint64_t>(std::max<std::int64_t>(live->prev_started_at_ms, 0));
                length = whole_ms(*live->prev_length);
            } else {
                started = static_cast<std::uint64_t>(std::max<std::int64_t>(live->started_at_ms, 0));
                length = whole_ms(live->length);
            }
        } else if (in.total_duration) {
            // An idle cue reports its full duration with a start of 0; without the callback the
            // length stays 0 too.
            length = whole_ms(in.total_duration(cue));
        }
        out += "{\"id\":";
        append_json_string(out, cue.id);
        out += ",\"number\":" + std::to_string(cue.number) + ",\"name\":";
        append_json_string(out, shared_ui::utility::shown_name(cue.name));
        out += ",\"text\":";
        append_json_string(out, shared_ui::utility::shown_cue_text(cue.text));
        out += ",\"playing\":";
        add_bool(out, playing);
        out += ",\"started_at_epoch_ms\":" + std::to_string(started) + ",\"length_ms\":" + std::to_string(length);
        out += ",\"finished\":";
        add_bool(out, cue.finished);
        out += ",\"pinned\":";
        add_bool(out, cue.pinned);
        out += ",\"group\":";
        append_json_string(out, cue.group);
        out += '}';
    }
    out += "],\"selected_cue\":" + std::to_string(in.selected_cue);
    out += ",\"go_select_seq\":" + std::to_string(in.go_select_seq);
    out += ",\"settings\":{\"multiplay\":";
    add_bool(out, in.multiplay);
    out += ",\"select_next_cue_on_play\":";
    add_bool(out, in.select_next_cue_on_play);
    out += "},\"outputs\":[";
    first = true;
    for (const auto& output : in.outputs) {
        if (!first) out += ',';
        first = false;
        out += "{\"id\":";
        append_json_string(out, output.id);
        out += ",\"name\":";
        append_json_string(out, shared_ui::utility::shown_name(output.name));
        out += ",\"volume\":";
        append_json_double(out, output.volume);
        out += '}';
    }
    out += "],\"timecodes\":[";
    first = true;
    for (const auto& source : in.timecodes) {
        if (!first) out += ',';
        first = false;
        const auto rate = rate_of(source.fps);
        out += "{\"id\":";
        append_json_string(out, source.id);
        out += ",\"name\":";
        append_json_string(out, shared_ui::utility::shown_name(source.name));
        out += ",\"fps\":";
        append_json_double(out, rate.fps);
        out += ",\"nominal\":" + std::to_string(rate.nominal) + ",\"drop_frame\":";
        add_bool(out, rate.drop_frame);
        out += ",\"anchor\":";
        // No callback and no running clock look the same to readers: `null`.
        auto anchor = in.anchor ? in.anchor(source) : std::nullopt;
        if (anchor)
            out += "[" + std::to_string(anchor->frame) + "," + std::to_string(anchor->unix_ms) + "]";
        else
            out += "null";
        out += '}';
    }
    out += "],\"utc_offset_secs\":" + std::to_string(in.utc_offset_secs) + ",\"groups\":[";
    first = true;
    for (const auto& group : in.groups) {
        if (!first) out += ',';
        first = false;
        out += "{\"id\":";
        append_json_string(out, group.id);
        out += ",\"name\":";
        append_json_string(out, shared_ui::utility::shown_name(group.name));
        out += ",\"color\":" + std::to_string(group.color) + '}';
    }
    out += "]}";
    return out;
}

// Positive east of UTC: 7200 for two hours ahead. Daylight saving counts as it stands at
// `unix_secs`, so the result can change during a run.
std::int32_t local_utc_offset_secs(std::int64_t unix_secs) {
    std::time_t t = static_cast<std::time_t>(unix_secs);
    std::tm local{};
    // A time that can't be converted gives 0, which reads as UTC.
    if (!localtime_r(&t, &local)) return 0;
    return static_cast<std::int32_t>(local.tm_gmtoff);
}

bool publish_snapshot(runtime::watch::Sender<std::string>& channel, std::string text) {
    return channel.send_if_different(std::move(text));
}

}  // namespace tolvane::server
