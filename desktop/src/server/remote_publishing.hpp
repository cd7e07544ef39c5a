#pragma once
// What the desk publishes for the web remote, built on the UI thread from the store: the state
// snapshot (through remote_snapshot_text, into the store's snapshot channel) and the cues'
// waveform overviews (into the process-wide waveforms channel). Both channels wake their readers
// only when the text changed.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/cue.hpp"
#include "engine/output.hpp"
#include "engine/playback/cue_manager.hpp"
#include "engine/state/global_store.hpp"
#include "runtime/task.hpp"
#include "runtime/watch.hpp"

namespace tolvane::server {

// The desk's clocks: the steady clock, the system clock and the local zone's offset.
engine::playback::DeskTime desk_time();

// Builds the snapshot from the store and publishes it in the store's snapshot channel (nothing
// when the store has no channel). True when readers were woken.
bool publish_remote_snapshot(engine::state::AppStore& store, const engine::playback::DeskTime& time);

// The process-wide waveforms channel, "{}" at first, made on first use. The server subscribes a
// receiver for every event stream it serves.
runtime::watch::Sender<std::string>& remote_waveform_channel();

// One overview value as two lowercase hex digits: clamped to 0..1, times 255, rounded half away
// from zero (NaN gives "00").
void append_overview_byte(std::string& out, float value);

// The waveforms text from the cues, reusing the texts of cues whose inputs did not change.
class WaveformTexts {
public:
    // {"<cue id>":"<hex>",...} sorted by cue id, cues with an empty overview left out.
    std::string build(const std::vector<engine::Cue>& cues, const std::vector<engine::Tag>& tags);
    std::size_t computed() const noexcept { return computed_; }

private:
    struct Entry {
        engine::Cue inputs;
        std::vector<engine::Tag> tags;
        std::string text;
    };
    std::map<std::string, Entry> cache_;
    std::size_t computed_ = 0;  // overviews computed so far
};

// Every second, while a client follows the event stream (the channel has more receivers than the
// server's own), rebuilds the waveforms text and publishes it when it changed. Never returns.
runtime::Task<void> publish_cue_waveforms(engine::state::AppStore& store, runtime::watch::Sender<std::string>& channel);

}  // namespace tolvane::server
