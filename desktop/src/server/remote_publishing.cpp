/*
 * Turns the store's project and playback state into the two texts the web remote reads. The
 * snapshot is gathered afresh on each call and handed to its channel, while the waveform texts are
 * cached per cue and refreshed by a coroutine that looks once a second. Both paths judge cues
 * through the same tag test, which borrows the tag list it is given instead of copying it.
 */
#include "server/remote_publishing.hpp"

#include <chrono>
#include <cmath>

#include "engine/cue_timing.hpp"
#include "engine/timecode/clock.hpp"
#include "engine/track_edit.hpp"
#include "server/remote_json.hpp"
#include "server/remote_snapshot.hpp"
#include "runtime/time.hpp"

namespace tolvane::server {

engine::playback::DeskTime desk_time() {
    engine::playback::DeskTime time;
    time.wall_ms = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    time.utc_offset = local_utc_offset_secs;
    return time;
}

namespace {

// The returned test keeps a reference to `tags`, so the list must outlive it; both callers use it
// only within their own call.
engine::TagTest tag_test_of(const std::vector<engine::Tag>& tags) {
    return [&tags](const engine::TrackTag& tag) {
        return engine::track_tag_condition(tags, tag.id, tag.requiresactive);
    };
}

}  // namespace

bool publish_remote_snapshot(engine::state::AppStore& store, const engine::playback::DeskTime& time) {
    const engine::state::GlobalStore& g = store.peek();
    if (!g.remote.snapshot) return false;
    const auto tag_test = tag_test_of(g.project.tags);
    SnapshotInput in;
    in.cues = g.project.cues;
    in.outputs = g.project.outputs;
    in.timecodes = g.project.timecodes;
    in.groups = g.project.groups;
    in.playback = &g.live_playback;
    in.selected_cue = g.selected_index;
    in.go_select_seq = g.go_select_seq;
    in.multiplay = g.settings.multiplay;
    in.select_next_cue_on_play = g.settings.select_next_cue_on_play;
    in.now = time.monotonic->now();
    // The wall clock is in milliseconds and the offset lookup takes seconds. Without a lookup the
    // offset is 0, whereas `monotonic` and `wall_ms` are used unchecked when needed.
    in.utc_offset_secs = time.utc_offset ? time.utc_offset(time.wall_ms() / 1000) : 0;
    in.total_duration = [&](const engine::Cue& cue) { return engine::cue_total_duration(cue, tag_test); };
    in.anchor = [](const engine::TimecodeSource& source) -> std::optional<TimecodeAnchor> {
        const auto clock = engine::timecode::find_timecode_clock(source.id);
        if (!clock) return std::nullopt;
        const auto anchor = engine::timecode::clock_published_anchor(*clock);
        if (!anchor) return std::nullopt;
        return TimecodeAnchor{anchor->frame, anchor->unix_ms};
    };
    return publish_snapshot(*g.remote.snapshot, remote_snapshot_text(in));
}

runtime::watch::Sender<std::string>& remote_waveform_channel() {
    static runtime::watch::Sender<std::string> channel = runtime::watch::channel(std::string("{}")).first;
    return channel;
}

void append_overview_byte(std::string& out, float value) {
    static constexpr char digits[] = "0123456789abcdef";
    unsigned byte = 0;
    if (!std::isnan(value)) {
        // For example 0.5 gives 127.5, rounds to 128 and is written as "80".
        const double scaled = std::round(std::clamp(static_cast<double>(value), 0.0, 1.0) * 255.0);
        byte = static_cast<unsigned>(std::clamp(scaled, 0.0, 255.0));
    }
    out += digits[byte >> 4];
    out += digits[byte & 15];
}

std::string WaveformTexts::build(const std::vector<engine::Cue>& cues, const std::vector<engine::Tag>& tags) {
    std::map<std::string, Entry> next;
    const auto tag_test = tag_test_of(tags);
    for (const engine::Cue& cue : cues) {
        // The first cue with an id wins. Skipping repeats also keeps the lookup below from meeting
        // an entry already moved out of the cache.
        if (next.contains(cue.id)) continue;
        auto old = cache_.find(cue.id);
        // The whole tag list is compared, so a change to one tag recomputes every cue's overview.
        if (old != cache_.end() && old->second.inputs == cue && old->second.tags == tags) {
            next.emplace(cue.id, std::move(old->second));
            continue;
        }
        std::string text;
        for (float v : engine::cue_waveform_overview(cue, tag_test)) append_overview_byte(text, v);
        ++computed_;
        next.emplace(cue.id, Entry{cue, tags, std::move(text)});
    }
    // Entries of cues no longer in the list are dropped here. Empty texts stay cached, so they are
    // not computed again each round.
    cache_ = std::move(next);
    std::string out = "{";
    for (const auto& [id, entry] : cache_) {
        if (entry.text.empty()) continue;
        if (out.size() > 1) out += ',';
        append_json_string(out, id);
        out += ':';
        append_json_string(out, entry.text);
    }
    out += '}';
    return out;
}

runtime::Task<void> publish_cue_waveforms(engine::state::AppStore& store, runtime::watch::Sender<std::string>& channel) {
    WaveformTexts texts;
    for (;;) {
        co_await runtime::sleep(std::chrono::seconds(1));
        if (channel.receiver_count() <= 1) continue;
        // Read anew after each sleep, so no reference into the store is held while the coroutine
        // is suspended.
        const auto& project = store.peek().project;
        channel.send_if_different(texts.build(project.cues, project.tags));
    }
}

}  // namespace tolvane::server
