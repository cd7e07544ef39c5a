/*
 * Turns the desk's JSON into a RemoteSnapshot and folds it into the store with as few writes as it
 * can. Parsing goes through one Reader that holds the first error, so the record readers run
 * straight on and the error is checked once at the end. Merging compares each part with what the
 * store holds and writes just the parts that differ. apply_snapshot_text joins the two, and a text
 * that fails to parse leaves the store as it was.
 */
#include "web_remote/snapshot.hpp"

#include <limits>
#include <utility>

#include <nlohmann/json.hpp>

namespace web_remote {

namespace {

using Json = nlohmann::json;

// Reads members and keeps the first thing found wrong; later reads after an error give default
// values and are never looked at, so each record reads straight through without early returns.
class Reader {
public:
    bool failed() const noexcept { return !error_.empty(); }
    // Moves the error out, so failed() must not be relied on afterwards; call it last.
    std::string take_error() { return std::move(error_); }

    // Null means an error is on record, from this call or an earlier one. Otherwise the pointer
    // leads into the parsed document and lasts as long as that does. `where` is empty or ends in
    // '.', so adding the name gives paths such as "cues[2].name".
    const Json* member(const Json& object, const std::string& where, const char* name) {
        if (failed()) return nullptr;
        if (!object.is_object()) return fail(where, "not an object");
        auto it = object.find(name);
        if (it == object.end()) return fail(where + name, "missing");
        return &*it;
    }
    std::string text(const Json& object, const std::string& where, const char* name) {
        const Json* v = member(object, where, name);
        if (!v) return {};
        if (!v->is_string()) return fail_value<std::string>(where + name, "not a string");
        return v->get<std::string>();
    }
    bool flag(const Json& object, const std::string& where, const char* name) {
        const Json* v = member(object, where, name);
        if (!v) return false;
        if (!v->is_boolean()) return fail_value<bool>(where + name, "not a boolean");
        return v->get<bool>();
    }
    std::uint64_t unsigned_int(const Json& object, const std::string& where, const char* name,
                               std::uint64_t max = std::numeric_limits<std::uint64_t>::max()) {
        const Json* v = member(object, where, name);
        if (!v) return 0;
        return unsigned_value(*v, where + name, max);
    }
    std::int64_t signed_int(const Json& object, const std::string& where, const char* name, std::int64_t min,
                            std::int64_t max) {
        const Json* v = member(object, where, name);
        if (!v) return 0;
        return signed_value(*v, where + name, min, max);
    }
    // A null member is allowed and gives nullopt; a missing one is an error, though it gives
    // nullopt too.
    std::optional<double> number_or_null(const Json& object, const std::string& where, const char* name) {
        const Json* v = member(object, where, name);
        if (!v || v->is_null()) return std::nullopt;
        if (!v->is_number()) return fail_value<std::optional<double>>(where + name, "not a number");
        return v->get<double>();
    }
    // Each entry of the array member `name`, read by `read(entry, "name[i].")`.
    template <class T, class F>
    std::vector<T> list(const Json& object, const std::string& where, const char* name, F&& read) {
        std::vector<T> out;
        const Json* v = member(object, where, name);
        if (!v) return out;
        if (!v->is_array()) return fail_value<std::vector<T>>(where + name, "not an array");
        out.reserve(v->size());
        // Stops after the first bad entry. The list may then be short or hold default values, so
        // the caller must check failed() before using it.
        for (std::size_t i = 0; i < v->size() && !failed(); ++i)
            out.push_back(read((*v)[i], where + name + "[" + std::to_string(i) + "]."));
        return out;
    }
    std::uint64_t unsigned_value(const Json& v, const std::string& where, std::uint64_t max) {
        // The second test lets in a non-negative number that is stored as signed. A fraction form
        // such as 3.0 is refused.
        if (!v.is_number_unsigned() && !(v.is_number_integer() && v.get<std::int64_t>() >= 0))
            return fail_value<std::uint64_t>(where, "not an unsigned integer");
        const auto n = v.get<std::uint64_t>();
        if (n > max) return fail_value<std::uint64_t>(where, "out of range");
        return n;
    }
    std::int64_t signed_value(const Json& v, const std::string& where, std::int64_t min, std::int64_t max) {
        // Large unsigned values must be caught before the signed read below: 18446744073709551615
        // would turn into -1 there and pass the range check.
        if (!v.is_number_integer() ||
            (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(max)))
            return fail_value<std::int64_t>(where, "not a signed integer in range");
        const auto n = v.get<std::int64_t>();
        if (n < min || n > max) return fail_value<std::int64_t>(where, "not a signed integer in range");
        return n;
    }
    template <class T>
    T fail_value(const std::string& where, const char* what) {
        fail(where, what);
        return T{};
    }

private:
    // Keeps the first error and ignores later ones. It returns null so that member() can report
    // and return in one statement.
    const Json* fail(const std::string& where, const char* what) {
        // A record's own path ends in '.', ready for its member names; its own faults drop it.
        std::string_view at = where;
        if (!at.empty() && at.back() == '.') at.remove_suffix(1);
        if (!failed()) error_ = (at.empty() ? std::string("snapshot") : std::string(at)) + ": " + what;
        return nullptr;
    }
    std::string error_;
};

RemoteCue read_cue(Reader& r, const Json& j, const std::string& at) {
    RemoteCue c;
    c.id = r.text(j, at, "id");
    // The limit is checked before the cast, so 4294967296 is reported as out of range and does not
    // wrap to 0.
    c.number = static_cast<std::uint32_t>(r.unsigned_int(j, at, "number", std::numeric_limits<std::uint32_t>::max()));
    c.name = r.text(j, at, "name");
    c.text = r.text(j, at, "text");
    c.playing = r.flag(j, at, "playing");
    c.started_at_epoch_ms = r.unsigned_int(j, at, "started_at_epoch_ms");
    c.length_ms = r.unsigned_int(j, at, "length_ms");
    c.finished = r.flag(j, at, "finished");
    c.pinned = r.flag(j, at, "pinned");
    c.group = r.text(j, at, "group");
    return c;
}

RemoteTimecode read_timecode(Reader& r, const Json& j, const std::string& at) {
    RemoteTimecode t;
    t.id = r.text(j, at, "id");
    t.name = r.text(j, at, "name");
    // A null rate reads as 25 frames per second. A missing one does too, but it has also put an
    // error on record.
    t.fps = r.number_or_null(j, at, "fps").value_or(25.0);
    t.nominal = r.signed_int(j, at, "nominal", std::numeric_limits<std::int64_t>::min(),
                             std::numeric_limits<std::int64_t>::max());
    t.drop_frame = r.flag(j, at, "drop_frame");
    const Json* anchor = r.member(j, at, "anchor");
    // A null anchor is valid and leaves `t.anchor` unset.
    if (anchor && !anchor->is_null()) {
        if (!anchor->is_array() || anchor->size() != 2) {
            // Called for the error alone; the int it returns is dropped.
            r.fail_value<int>(at + "anchor", "not null or a [frame, unix_ms] pair");
        } else {
            TimecodeAnchor a;
            a.frame = r.signed_value((*anchor)[0], at + "anchor[0]", std::numeric_limits<std::int64_t>::min(),
                                     std::numeric_limits<std::int64_t>::max());
            a.unix_ms = r.unsigned_value((*anchor)[1], at + "anchor[1]", std::numeric_limits<std::uint64_t>::max());
            t.anchor = a;
        }
    }
    return t;
}

// Writes `next` through `lens` only when it differs, so unchanged members wake nobody.
template <class V>
void write_if_changed(const reactive::Lens<V>& lens, V next) {
    // The comparison uses peek, so merging does not subscribe to what it compares.
    if (lens.peek() != next) lens.write(std::move(next));
}

// The order counts as well: [a, b] and [b, a] are not the same.
bool same_ids(const std::vector<RemoteCue>& a, const std::vector<RemoteCue>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].id != b[i].id) return false;
    return true;
}

}  // namespace

reactive::Lens<std::vector<RemoteCue>> cues_lens(const SnapshotStore& store) {
    return store.lens().field(&RemoteSnapshot::cues, snapshot_field::cues);
}

core::expected<RemoteSnapshot, std::string> parse_snapshot(std::string_view text) {
    // With exceptions turned off, bad JSON comes back as a discarded value, which the next line
    // tests.
    const Json doc = Json::parse(text.begin(), text.end(), nullptr, false);
    if (doc.is_discarded()) return core::unexpected(std::string("snapshot: not well-formed JSON"));
    if (!doc.is_object()) return core::unexpected(std::string("snapshot: not an object"));
    RemoteSnapshot s;
    // Just an empty object may leave members out; as soon as there is one member, all those read
    // below must be present.
    if (doc.empty()) return s;  // nothing published yet

    Reader r;
    // The empty prefix makes top-level errors read "cues: missing", with nothing before the name.
    const std::string top;
    s.cues =
        r.list<RemoteCue>(doc, top, "cues", [&](const Json& j, const std::string& at) { return read_cue(r, j, at); });
    s.selected_cue = r.unsigned_int(doc, top, "selected_cue");
    s.go_select_seq = r.unsigned_int(doc, top, "go_select_seq");
    if (const Json* settings = r.member(doc, top, "settings")) {
        s.settings.multiplay = r.flag(*settings, "settings.", "multiplay");
        s.settings.select_next_cue_on_play = r.flag(*settings, "settings.", "select_next_cue_on_play");
    }
    s.outputs = r.list<RemoteOutput>(doc, top, "outputs", [&](const Json& j, const std::string& at) {
        // Braces evaluate their items from left to right, so the members are read, and the first
        // error chosen, in this order.
        return RemoteOutput{r.text(j, at, "id"), r.text(j, at, "name"), r.number_or_null(j, at, "volume")};
    });
    s.timecodes = r.list<RemoteTimecode>(doc, top, "timecodes",
                                         [&](const Json& j, const std::string& at) { return read_timecode(r, j, at); });
    s.utc_offset_secs =
        static_cast<std::int32_t>(r.signed_int(doc, top, "utc_offset_secs", std::numeric_limits<std::int32_t>::min(),
                                               std::numeric_limits<std::int32_t>::max()));
    s.groups = r.list<RemoteGroup>(doc, top, "groups", [&](const Json& j, const std::string& at) {
        return RemoteGroup{r.text(j, at, "id"), r.text(j, at, "name"), r.unsigned_int(j, at, "color")};
    });
    // The one check for all the reads above; on an error the half-filled snapshot is dropped.
    if (r.failed()) return core::unexpected(r.take_error());
    return s;
}

// Reads a single cue by the same rules as the full snapshot. `index` serves the error path alone:
// a text that is not an object at index 3 gives "cues[3]: not an object".
core::expected<RemoteCue, std::string> parse_cue(std::string_view text, std::size_t index) {
    const Json j = Json::parse(text.begin(), text.end(), nullptr, false);
    if (j.is_discarded()) return core::unexpected(std::string("snapshot: not well-formed JSON"));
    Reader r;
    RemoteCue cue = read_cue(r, j, "cues[" + std::to_string(index) + "].");
    if (r.failed()) return core::unexpected(r.take_error());
    return cue;
}

// With the same ids in the same places, each cue is compared with its own entry. If one of three
// cues starts to play, just that entry is written and the other two rows stay quiet.
void merge_snapshot(const SnapshotStore& store, RemoteSnapshot next) {
    const auto root = store.lens();
    const auto cues = cues_lens(store);
    if (same_ids(cues.peek(), next.cues)) {
        for (std::size_t i = 0; i < next.cues.size(); ++i) write_if_changed(cues.at(i), std::move(next.cues[i]));
    } else {
        // The order changed: rows are addressed by position, so the list is one write and the
        // list's keyed diff moves the rows that kept their ids.
        cues.write(std::move(next.cues));
    }
    // The cues are already in place here, so `selected_cue` is written when the list it points
    // into is the new one.
    write_if_changed(root.field(&RemoteSnapshot::selected_cue, snapshot_field::selected_cue), next.selected_cue);
    write_if_changed(root.field(&RemoteSnapshot::go_select_seq, snapshot_field::go_select_seq), next.go_select_seq);
    write_if_changed(root.field(&RemoteSnapshot::settings, snapshot_field::settings), next.settings);
    write_if_changed(root.field(&RemoteSnapshot::outputs, snapshot_field::outputs), std::move(next.outputs));
    write_if_changed(root.field(&RemoteSnapshot::timecodes, snapshot_field::timecodes), std::move(next.timecodes));
    write_if_changed(root.field(&RemoteSnapshot::utc_offset_secs, snapshot_field::utc_offset_secs),
                     next.utc_offset_secs);
    write_if_changed(root.field(&RemoteSnapshot::groups, snapshot_field::groups), std::move(next.groups));
}

// The whole text is parsed before the first write, so the store never takes in part of a bad
// snapshot.
core::expected<void, std::string> apply_snapshot_text(const SnapshotStore& store, std::string_view text) {
    auto parsed = parse_snapshot(text);
    if (!parsed) return core::unexpected(std::move(parsed.error()));
    merge_snapshot(store, std::move(*parsed));
    return {};
}

}  // namespace web_remote
