// Readers of the track records inside a cue's `tracks` element, with their tag conditions,
// envelopes, markers and source information.
#include "engine/project/record_readers.hpp"
#include "engine/project/record_walk.hpp"
#include "engine/project/track_conversion.hpp"
#include "engine/project/value_forms.hpp"

namespace tolvane::engine::project {
namespace {

using detail::field_id;
using detail::Seen;

constexpr std::array<std::string_view, 2> track_tag_keys{"@id", "@requiresactive"};
constexpr std::array<std::string_view, 2> point_keys{"@position", "@db"};
constexpr std::array<std::string_view, 2> marker_keys{"@id", "@position"};

constexpr std::array<std::string_view, 13> source_info_keys{
    "@loudness", "@truepeakdb", "@truepeak", "@channels",   "@samplerate", "@bitdepth", "@codec",
    "@filesize", "@frames",     "@soundstart", "@soundend", "@bpm",        "@key"};

constexpr std::array<std::string_view, 26> audio_track_keys{
    "@id",        "@name",       "@trigger",    "@delay",     "@marker",      "@checksum", "@path",
    "@relpath",   "@output",     "@outputname", "@volume",    "@start",       "@end",      "@fadein",
    "@fadeout",   "@fadeincurve", "@fadeoutcurve", "@syncmarker", "@syncclick", "@syncbeats", "@syncoffset",
    "tags",       "envelope",    "markers",     "sourceinfo", "eq"};

constexpr std::array<std::string_view, 13> control_track_keys{
    "@id",         "@name",     "@trigger",   "@delay",      "@marker", "@device", "@cmd_family",
    "@cmd_type",   "@cmd_value", "@cmd_value2", "@cmd_duration", "tags", "@autoname"};

constexpr std::array<std::string_view, 12> go_track_keys{
    "@id",   "@name",   "@trigger",      "@delay",     "@marker", "@mode",
    "@target", "@fadeoverride", "@fadecurve", "@startoverride", "tags", "@autoname"};

constexpr std::array<std::string_view, 17> click_track_keys{
    "@id",     "@name", "@trigger", "@delay",     "@marker",      "@output", "@outputname", "@volume", "@bpm",
    "@length", "@beats", "@endmarker", "@beatsperbar", "@preset", "@pitch", "@accentpitch", "tags"};

// Walks a record whose attribute fields are read by read_value(field, value) and whose element
// fields by read_child(field, start tag); the duplicate rule for both.
template <std::size_t N, class ReadValue, class ReadChild>
ReadResult<Seen> read_record(XmlReader& reader, const XmlEvent& start, const std::array<std::string_view, N>& keys,
                             ReadValue&& read_value, ReadChild&& read_child) {
    Seen seen;
    PROJECT_TRY(detail::walk_element(
        reader, start,
        [&](std::string_view name, XmlValue value) -> ReadResult<void> {
            const auto field = field_id(keys, name, true);
            if (field == N) return {};
            if (seen.mark(field)) return core::unexpected(duplicate_field(keys[field]));
            return read_value(field, value);
        },
        [&](std::string_view name, const XmlEvent& child) -> ReadResult<bool> {
            const auto field = field_id(keys, name, false);
            if (field == N) return false;
            if (seen.mark(field)) return core::unexpected(duplicate_field(keys[field]));
            PROJECT_TRY(read_child(field, child));
            return true;
        }));
    return seen;
}

template <std::size_t N, class ReadValue>
ReadResult<Seen> read_attribute_record(XmlReader& reader, const XmlEvent& start,
                                       const std::array<std::string_view, N>& keys, ReadValue&& read_value) {
    return read_record(reader, start, keys, read_value,
                       [](std::size_t, const XmlEvent&) -> ReadResult<void> { return {}; });
}

// A list record (`tags`, `envelope`, `markers`): one list field `item`, read as one run.
template <class ReadItem>
ReadResult<void> read_list_element(XmlReader& reader, const XmlEvent& start, std::string_view item,
                                   ReadItem&& read_item) {
    bool seen = false;
    return detail::walk_element(
        reader, start, [](std::string_view, XmlValue) -> ReadResult<void> { return {}; },
        [&](std::string_view name, const XmlEvent& child) -> ReadResult<bool> {
            if (name != item) return false;
            if (seen) return core::unexpected(duplicate_field(item));
            seen = true;
            PROJECT_TRY(detail::read_run(reader, child, read_item));
            return true;
        });
}

ReadResult<std::vector<PointRaw>> read_envelope(XmlReader& reader, const XmlEvent& start) {
    std::vector<PointRaw> points;
    PROJECT_TRY(read_list_element(reader, start, "point", [&](const XmlEvent& item) -> ReadResult<void> {
        PointRaw p;
        PROJECT_TRY_DECLARE(const auto seen, read_attribute_record(reader, item, point_keys,
                                                                  [&](std::size_t field, XmlValue v) -> ReadResult<void> {
            if (field == 0) PROJECT_TRY_ASSIGN(p.position, read_f32(v));
            else PROJECT_TRY_ASSIGN(p.db, read_f32(v));
            return {};
        }));
        if (!seen.has(0)) return core::unexpected(missing_field(point_keys[0]));
        if (!seen.has(1)) return core::unexpected(missing_field(point_keys[1]));
        points.push_back(p);
        return {};
    }));
    return points;
}

ReadResult<std::vector<MarkerRaw>> read_markers(XmlReader& reader, const XmlEvent& start) {
    std::vector<MarkerRaw> markers;
    PROJECT_TRY(read_list_element(reader, start, "marker", [&](const XmlEvent& item) -> ReadResult<void> {
        MarkerRaw m;
        PROJECT_TRY_DECLARE(const auto seen, read_attribute_record(reader, item, marker_keys,
                                                                  [&](std::size_t field, XmlValue v) -> ReadResult<void> {
            if (field == 0) PROJECT_TRY_ASSIGN(m.id, read_u32(v));
            else PROJECT_TRY_ASSIGN(m.position, read_duration(v));
            return {};
        }));
        if (!seen.has(0)) return core::unexpected(missing_field(marker_keys[0]));
        if (!seen.has(1)) return core::unexpected(missing_field(marker_keys[1]));
        markers.push_back(m);
        return {};
    }));
    return markers;
}

ReadResult<SourceInfoRaw> read_source_info(XmlReader& reader, const XmlEvent& start) {
    SourceInfoRaw s;
    PROJECT_TRY(read_attribute_record(reader, start, source_info_keys, [&](std::size_t field, XmlValue v) -> ReadResult<void> {
        switch (field) {
            case 0: PROJECT_TRY_ASSIGN(s.loudness, read_f64(v)); break;
            case 1: PROJECT_TRY_ASSIGN(s.truepeakdb, read_f64(v)); break;
            case 2: PROJECT_TRY_ASSIGN(s.truepeak, read_f64(v)); break;
            case 3: PROJECT_TRY_ASSIGN(s.channels, read_u32(v)); break;
            case 4: PROJECT_TRY_ASSIGN(s.samplerate, read_u32(v)); break;
            case 5: PROJECT_TRY_ASSIGN(s.bitdepth, read_u32(v)); break;
            case 6: PROJECT_TRY_ASSIGN(s.codec, read_text(v)); break;
            case 7: PROJECT_TRY_ASSIGN(s.filesize, read_u64(v)); break;
            case 8: PROJECT_TRY_ASSIGN(s.frames, read_u64(v)); break;
            case 9: PROJECT_TRY_ASSIGN(s.soundstart, read_duration(v)); break;
            case 10: PROJECT_TRY_ASSIGN(s.soundend, read_duration(v)); break;
            case 11: PROJECT_TRY_ASSIGN(s.bpm, read_f64(v)); break;
            case 12: PROJECT_TRY_ASSIGN(s.key, read_text(v)); break;
            default: break;
        }
        return {};
    }));
    return s;
}

// The fields the four kinds share: id, name, trigger, delay, marker (indices 0..4 in every kind).
template <class Raw>
ReadResult<void> read_common_value(Raw& raw, std::size_t field, XmlValue v) {
    switch (field) {
        case 0: PROJECT_TRY_ASSIGN(raw.id, read_text(v)); break;
        case 1: PROJECT_TRY_ASSIGN(raw.name, read_text(v)); break;
        case 2: PROJECT_TRY_ASSIGN(raw.trigger, read_enum<Trigger>(v)); break;
        case 3: PROJECT_TRY_ASSIGN(raw.delay, read_duration(v)); break;
        case 4: PROJECT_TRY_ASSIGN(raw.marker, read_u32(v)); break;
        default: break;
    }
    return {};
}

ReadResult<AudioTrackRaw> read_audio_track(XmlReader& reader, const XmlEvent& start) {
    AudioTrackRaw a;
    PROJECT_TRY(read_record(
        reader, start, audio_track_keys,
        [&](std::size_t field, XmlValue v) -> ReadResult<void> {
            switch (field) {
                case 5: PROJECT_TRY_ASSIGN(a.checksum, read_checksum(v)); break;
                case 6: PROJECT_TRY_ASSIGN(a.path, read_text(v)); break;
                case 7: PROJECT_TRY_ASSIGN(a.relpath, read_text(v)); break;
                case 8: PROJECT_TRY_ASSIGN(a.output, read_text(v)); break;
                case 9: PROJECT_TRY_ASSIGN(a.outputname, read_text(v)); break;
                case 10: PROJECT_TRY_ASSIGN(a.volume, read_f64(v)); break;
                case 11: PROJECT_TRY_ASSIGN(a.start, read_duration(v)); break;
                case 12: PROJECT_TRY_ASSIGN(a.end, read_duration(v)); break;
                case 13: PROJECT_TRY_ASSIGN(a.fadein, read_duration(v)); break;
                case 14: PROJECT_TRY_ASSIGN(a.fadeout, read_duration(v)); break;
                case 15: PROJECT_TRY_ASSIGN(a.fadeincurve, read_enum<FadeCurve>(v)); break;
                case 16: PROJECT_TRY_ASSIGN(a.fadeoutcurve, read_enum<FadeCurve>(v)); break;
                case 17: PROJECT_TRY_ASSIGN(a.syncmarker, read_u32(v)); break;
                case 18: PROJECT_TRY_ASSIGN(a.syncclick, read_text(v)); break;
                case 19: PROJECT_TRY_ASSIGN(a.syncbeats, read_u32(v)); break;
                case 20: PROJECT_TRY_ASSIGN(a.syncoffset, read_i32(v)); break;
                default: return read_common_value(a, field, v);
            }
            return {};
        },
        [&](std::size_t field, const XmlEvent& child) -> ReadResult<void> {
            switch (field) {
                case 21: PROJECT_TRY_ASSIGN(a.tags, read_track_tags(reader, child)); break;
                case 22: PROJECT_TRY_ASSIGN(a.envelope.point, read_envelope(reader, child)); break;
                case 23: PROJECT_TRY_ASSIGN(a.markers.marker, read_markers(reader, child)); break;
                case 24:
                    PROJECT_TRY(detail::read_run(reader, child, [&](const XmlEvent& item) -> ReadResult<void> {
                        PROJECT_TRY_DECLARE(auto info, read_source_info(reader, item));
                        a.sourceinfo.push_back(std::move(info));
                        return {};
                    }));
                    break;
                case 25: PROJECT_TRY_ASSIGN(a.eq, read_equalizer(reader, child)); break;
                default: break;
            }
            return {};
        }));
    return a;
}

ReadResult<ControlTrackRaw> read_control_track(XmlReader& reader, const XmlEvent& start) {
    ControlTrackRaw c;
    PROJECT_TRY(read_record(
        reader, start, control_track_keys,
        [&](std::size_t field, XmlValue v) -> ReadResult<void> {
            switch (field) {
                case 5: PROJECT_TRY_ASSIGN(c.device, read_text(v)); break;
                case 6: PROJECT_TRY_ASSIGN(c.cmd_family, read_text(v)); break;
                case 7: PROJECT_TRY_ASSIGN(c.cmd_type, read_text(v)); break;
                case 8: PROJECT_TRY_ASSIGN(c.cmd_value, read_text(v)); break;
                case 9: PROJECT_TRY_ASSIGN(c.cmd_value2, read_text(v)); break;
                case 10: PROJECT_TRY_ASSIGN(c.cmd_duration, read_duration_or_zero(v)); break;
                case 12: PROJECT_TRY_ASSIGN(c.autoname, read_bool(v)); break;
                default: return read_common_value(c, field, v);
            }
            return {};
        },
        [&](std::size_t, const XmlEvent& child) -> ReadResult<void> {
            PROJECT_TRY_ASSIGN(c.tags, read_track_tags(reader, child));
            return {};
        }));
    return c;
}

ReadResult<GoTrackRaw> read_go_track(XmlReader& reader, const XmlEvent& start) {
    GoTrackRaw g;
    PROJECT_TRY_DECLARE(const auto seen, read_record(
        reader, start, go_track_keys,
        [&](std::size_t field, XmlValue v) -> ReadResult<void> {
            switch (field) {
                case 5: PROJECT_TRY_ASSIGN(g.mode, read_enum<GoAction>(v)); break;
                case 6: PROJECT_TRY_ASSIGN(g.target, read_text(v)); break;
                case 7: PROJECT_TRY_ASSIGN(g.fadeoverride, read_duration(v)); break;
                case 8: PROJECT_TRY_ASSIGN(g.fadecurve, read_enum<FadeCurve>(v)); break;
                case 9: PROJECT_TRY_ASSIGN(g.startoverride, read_duration(v)); break;
                case 11: PROJECT_TRY_ASSIGN(g.autoname, read_bool(v)); break;
                default: return read_common_value(g, field, v);
            }
            return {};
        },
        [&](std::size_t, const XmlEvent& child) -> ReadResult<void> {
            PROJECT_TRY_ASSIGN(g.tags, read_track_tags(reader, child));
            return {};
        }));
    if (!seen.has(5)) return core::unexpected(missing_field(go_track_keys[5]));
    return g;
}

ReadResult<ClickTrackRaw> read_click_track(XmlReader& reader, const XmlEvent& start) {
    ClickTrackRaw c;
    PROJECT_TRY_DECLARE(const auto seen, read_record(
        reader, start, click_track_keys,
        [&](std::size_t field, XmlValue v) -> ReadResult<void> {
            switch (field) {
                case 5: PROJECT_TRY_ASSIGN(c.output, read_text(v)); break;
                case 6: PROJECT_TRY_ASSIGN(c.outputname, read_text(v)); break;
                case 7: PROJECT_TRY_ASSIGN(c.volume, read_f64(v)); break;
                case 8: PROJECT_TRY_ASSIGN(c.bpm, read_f64(v)); break;
                case 9: PROJECT_TRY_ASSIGN(c.length, read_duration(v)); break;
                case 10: PROJECT_TRY_ASSIGN(c.beats, read_u32(v)); break;
                case 11: PROJECT_TRY_ASSIGN(c.endmarker, read_u32(v)); break;
                case 12: PROJECT_TRY_ASSIGN(c.beatsperbar, read_u32(v)); break;
                case 13: PROJECT_TRY_ASSIGN(c.preset, read_enum<ClickSound>(v)); break;
                case 14: PROJECT_TRY_ASSIGN(c.pitch, read_f64(v)); break;
                case 15: PROJECT_TRY_ASSIGN(c.accentpitch, read_f64(v)); break;
                default: return read_common_value(c, field, v);
            }
            return {};
        },
        [&](std::size_t, const XmlEvent& child) -> ReadResult<void> {
            PROJECT_TRY_ASSIGN(c.tags, read_track_tags(reader, child));
            return {};
        }));
    for (const std::size_t required : {std::size_t{7}, std::size_t{8}, std::size_t{9}})
        if (!seen.has(required)) return core::unexpected(missing_field(click_track_keys[required]));
    return c;
}

}  // namespace

ReadResult<std::vector<TrackTag>> read_track_tags(XmlReader& reader, const XmlEvent& start) {
    std::vector<TrackTag> tags;
    PROJECT_TRY(read_list_element(reader, start, "tag", [&](const XmlEvent& item) -> ReadResult<void> {
        TrackTag tag;
        PROJECT_TRY_DECLARE(const auto seen, read_attribute_record(reader, item, track_tag_keys,
                                                                  [&](std::size_t field, XmlValue v) -> ReadResult<void> {
            if (field == 0) PROJECT_TRY_ASSIGN(tag.id, read_text(v));
            else PROJECT_TRY_ASSIGN(tag.requiresactive, read_bool(v));
            return {};
        }));
        if (!seen.has(0)) return core::unexpected(missing_field(track_tag_keys[0]));
        if (!seen.has(1)) return core::unexpected(missing_field(track_tag_keys[1]));
        tags.push_back(std::move(tag));
        return {};
    }));
    return tags;
}

ReadResult<TrackRaw> read_track_record(XmlReader& reader, const XmlEvent& start) {
    const auto name = local_element_name(start.name);
    PROJECT_TRY_DECLARE(const auto kind, variant_index(name, track_kind_names));
    switch (kind) {
        case 0: {
            PROJECT_TRY_DECLARE(auto raw, read_audio_track(reader, start));
            return TrackRaw{std::move(raw)};
        }
        case 1: {
            PROJECT_TRY_DECLARE(auto raw, read_control_track(reader, start));
            return TrackRaw{std::move(raw)};
        }
        case 2: {
            PROJECT_TRY_DECLARE(auto raw, read_go_track(reader, start));
            return TrackRaw{std::move(raw)};
        }
        default: {
            PROJECT_TRY_DECLARE(auto raw, read_click_track(reader, start));
            return TrackRaw{std::move(raw)};
        }
    }
}

ReadResult<std::vector<Track>> read_cue_tracks(XmlReader& reader, const XmlEvent& start) {
    (void)start;  // the attributes of `tracks` name no field
    std::vector<Track> tracks;
    for (;;) {
        PROJECT_TRY_DECLARE(const auto event, reader.next());
        switch (event.kind) {
            case XmlEventKind::EndTag:
            case XmlEventKind::EndOfDocument:
                return tracks;
            case XmlEventKind::Text:
                return core::unexpected(unknown_variant("$text", track_kind_names));
            case XmlEventKind::StartTag: {
                PROJECT_TRY(reader.count_record(RecordKind::Track, event.offset));
                PROJECT_TRY_DECLARE(auto raw, read_track_record(reader, event));
                tracks.push_back(track_from_raw(std::move(raw)));
                break;
            }
        }
    }
}

}  // namespace tolvane::engine::project
