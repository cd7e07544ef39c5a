#pragma once
// The desk's state snapshot as the web remote holds it: the records read from the JSON document
// that GET /api/state and the event stream carry, and the store the page renders from.
//
// `apply_snapshot_text` reads a document and merges it into a `reactive::Store<RemoteSnapshot>`
// keyed on cue id: a member whose value did not change is not written, a cue whose id keeps its
// place is written alone when it changed, and only a change of the cue order (a cue added, removed
// or moved) writes the list as a whole. So an unchanged document wakes nobody and a cue that starts
// playing re-renders its own row only. UI thread only (the store's thread).
//
// "{}" is what the desk serves before it published anything: an empty show, not an error. Any other
// document must carry every member with its JSON type (unknown members are ignored); otherwise the
// text is refused with a reason and the store is left as it was.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/expected.hpp"
#include "reactive/store.hpp"

namespace web_remote {

struct RemoteCue {
    std::string id;
    std::uint32_t number = 0;
    std::string name;
    std::string text;
    bool playing = false;
    std::uint64_t started_at_epoch_ms = 0;  // 0 while not playing
    std::uint64_t length_ms = 0;            // the current play's length, else the cue's duration
    bool finished = false;
    bool pinned = false;
    std::string group;
    friend bool operator==(const RemoteCue&, const RemoteCue&) = default;
};

struct RemoteSettings {
    bool multiplay = false;
    bool select_next_cue_on_play = false;
    friend bool operator==(const RemoteSettings&, const RemoteSettings&) = default;
};

struct RemoteOutput {
    std::string id;
    std::string name;
    std::optional<double> volume;  // none when the desk's value is not finite
    friend bool operator==(const RemoteOutput&, const RemoteOutput&) = default;
};

// The wall-clock time (ms since 1970) at which a timecode source's clock stood on `frame`.
struct TimecodeAnchor {
    std::int64_t frame = 0;
    std::uint64_t unix_ms = 0;
    friend bool operator==(const TimecodeAnchor&, const TimecodeAnchor&) = default;
};

struct RemoteTimecode {
    std::string id;
    std::string name;
    double fps = 25.0;
    std::int64_t nominal = 25;
    bool drop_frame = false;
    std::optional<TimecodeAnchor> anchor;  // none while the clock does not run
    friend bool operator==(const RemoteTimecode&, const RemoteTimecode&) = default;
};

struct RemoteGroup {
    std::string id;
    std::string name;
    std::uint64_t color = 0;
    friend bool operator==(const RemoteGroup&, const RemoteGroup&) = default;
};

struct RemoteSnapshot {
    std::vector<RemoteCue> cues;
    std::uint64_t selected_cue = 0;  // list index of the desk's selected cue
    std::uint64_t go_select_seq = 0;
    RemoteSettings settings;
    std::vector<RemoteOutput> outputs;
    std::vector<RemoteTimecode> timecodes;
    std::int32_t utc_offset_secs = 0;
    std::vector<RemoteGroup> groups;
    friend bool operator==(const RemoteSnapshot&, const RemoteSnapshot&) = default;
};

// Path indices of the snapshot's members in its store, in document order.
namespace snapshot_field {
inline constexpr std::uint32_t cues = 0;
inline constexpr std::uint32_t selected_cue = 1;
inline constexpr std::uint32_t go_select_seq = 2;
inline constexpr std::uint32_t settings = 3;
inline constexpr std::uint32_t outputs = 4;
inline constexpr std::uint32_t timecodes = 5;
inline constexpr std::uint32_t utc_offset_secs = 6;
inline constexpr std::uint32_t groups = 7;
}  // namespace snapshot_field

using SnapshotStore = reactive::Store<RemoteSnapshot>;

reactive::Lens<std::vector<RemoteCue>> cues_lens(const SnapshotStore& store);

// Reads a document; the error says what is wrong and where ("cues[2].id: not a string").
core::expected<RemoteSnapshot, std::string> parse_snapshot(std::string_view text);

// Reads one entry of the document's "cues" array, the one at `index` (which names it in an error).
core::expected<RemoteCue, std::string> parse_cue(std::string_view text, std::size_t index);

// Writes into the store only what differs from `next` (see the header comment).
void merge_snapshot(const SnapshotStore& store, RemoteSnapshot next);

// parse_snapshot, then merge_snapshot; on an error the store is untouched.
core::expected<void, std::string> apply_snapshot_text(const SnapshotStore& store, std::string_view text);

// Reads the documents of one stream in turn, as parse_snapshot and apply_snapshot_text do, with the
// same results and errors. The event stream sends the whole document for every change of the show,
// and from one document to the next nearly every cue's text is the same bytes: the reader keeps each
// cue's text beside what was read from it and reads again only the cues whose text changed, and the
// rest of the document without its cues. A document it cannot take apart that way is read whole.
class SnapshotReader {
public:
    core::expected<RemoteSnapshot, std::string> parse(std::string_view text);
    core::expected<void, std::string> apply(const SnapshotStore& store, std::string_view text);

private:
    struct KnownCue {
        std::string text;
        RemoteCue cue;
    };
    std::vector<KnownCue> known_;  // by index in the last document read
};

}  // namespace web_remote
