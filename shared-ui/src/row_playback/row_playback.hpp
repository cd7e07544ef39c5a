#pragma once
// What list rows, pads and a few views ask the running show about live playback. The shared UI
// knows nothing of the engine: the desk implements this interface over its application store,
// the web remote over its state snapshot. Each window that shows rows offers one handle
// (`RowPlaybackHandle`) in its component context.
//
// Every operation is a query (none changes playback) and none fails: an id without a live
// playback answers the neutral value (false, zero, (0, 0) or none). An implementation reads
// reactive state, so the asking component or memo re-renders when the answer can change. UI
// thread only; no operation may block.
//
// Ids are the records' id texts (a cue's or a track's). A live playback may be a preview (one
// track played on its own); whether previews count for `is_active` is the implementation's
// setting (the edit cue window's handle leaves them out).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/duration.hpp"

namespace shared_ui {

// Where the page's progress animation puts position 0 and how long it runs: the fill is
// (now - start_ms) / duration_ms.
struct FillAnchor {
    std::uint64_t start_ms = 0;     // wall clock, milliseconds since 1970
    std::uint64_t duration_ms = 0;
    friend bool operator==(const FillAnchor&, const FillAnchor&) = default;
};

class RowPlayback {
public:
    virtual ~RowPlayback() = default;

    // The id has a live playback: a playing cue, or a previewed track (see above).
    virtual bool is_active(const std::string& id) const = 0;
    virtual core::Duration live_length(const std::string& cue_id) const = 0;
    virtual core::Duration elapsed(const std::string& cue_id) const = 0;
    virtual core::Duration remaining(const std::string& cue_id) const = 0;
    // (start of the playback, live_length). Right after a seek the playback carries a temporary
    // anchor with a deadline; until the deadline passes that anchor is answered, so the page's
    // animation jumps to the sought position at once.
    virtual FillAnchor fill_anchor(const std::string& cue_id) const = 0;

    // Tracks are found through their cue's live playback; while its temporary seek anchor is in
    // force, these answer from the track's state at the sought position when there is one.
    virtual bool is_track_playing(const std::string& track_id) const = 0;
    // The track reached its end while its cue still plays.
    virtual bool is_track_done(const std::string& track_id) const = 0;
    // Time until a delayed or triggered track starts sounding; zero once it sounds.
    virtual core::Duration track_wait(const std::string& track_id) const = 0;
    // The track's audio is heard now: it is live (in its cue's play or a preview of it alone),
    // has not ended and has no wait left. An implementation that reads its table once overrides
    // this composition of the two queries above.
    virtual bool is_track_sounding(const std::string& track_id) const {
        return is_track_playing(track_id) && track_wait(track_id).is_zero();
    }
    virtual core::Duration track_elapsed(const std::string& track_id) const = 0;
    virtual core::Duration track_remaining(const std::string& track_id) const = 0;
    virtual FillAnchor track_fill_anchor(const std::string& track_id) const = 0;

    // Some preview playback plays this id.
    virtual bool is_previewing(const std::string& id) const = 0;
    // The show has this tag and its active state equals `required_active`.
    virtual bool tag_condition_holds(const std::string& tag_id, bool required_active) const = 0;
    // The track starts at a marker or syncs to a click track that its cue does not hold.
    virtual bool has_missing_reference(const std::string& track_id) const = 0;
    // For a click track whose length its cue's schedule decides: that span; none otherwise.
    virtual std::optional<core::Duration> click_span(const std::string& track_id) const = 0;
    // A control track whose device command cannot be built for its device.
    virtual bool command_unsendable(const std::string& track_id) const = 0;
    // The cue plays (not as a preview) and its loop was stopped: it ends after this iteration.
    virtual bool loop_stopped(const std::string& cue_id) const = 0;
    // The application-wide autoplay switch of the top bar.
    virtual bool autoplay_enabled() const = 0;
    // The timecode of base + position - offset at the source's frame rate; none when no
    // timecode source has that id.
    virtual std::optional<std::string> timecode_text(const std::string& source_id, core::Duration base,
                                                     core::Duration position, core::Duration offset) const = 0;
};

// A playback that knows cues only, for a view whose data carries no tracks (the web remote's
// snapshot): it answers the five cue queries, and every track query, previews, tags, autoplay
// and timecode texts answer the neutral value (so no tag condition holds).
class CueOnlyRowPlayback : public RowPlayback {
public:
    bool is_track_playing(const std::string&) const override { return false; }
    bool is_track_done(const std::string&) const override { return false; }
    core::Duration track_wait(const std::string&) const override { return {}; }
    core::Duration track_elapsed(const std::string&) const override { return {}; }
    core::Duration track_remaining(const std::string&) const override { return {}; }
    FillAnchor track_fill_anchor(const std::string&) const override { return {}; }
    bool is_previewing(const std::string&) const override { return false; }
    bool tag_condition_holds(const std::string&, bool) const override { return false; }
    bool has_missing_reference(const std::string&) const override { return false; }
    std::optional<core::Duration> click_span(const std::string&) const override { return std::nullopt; }
    bool command_unsendable(const std::string&) const override { return false; }
    bool loop_stopped(const std::string&) const override { return false; }
    bool autoplay_enabled() const override { return false; }
    std::optional<std::string> timecode_text(const std::string&, core::Duration, core::Duration,
                                             core::Duration) const override {
        return std::nullopt;
    }
};

// The context value a window offers to its rows.
using RowPlaybackHandle = std::shared_ptr<const RowPlayback>;

}  // namespace shared_ui
