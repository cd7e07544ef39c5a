// Readers of the track records inside a cue's `tracks` element, with their tag conditions,
// envelopes, markers and source information.
#include "engine/project/record_readers.hpp"

#include <bit>

#include "engine/project/record_walk.hpp"
#include "engine/project/track_conversion.hpp"
#include "engine/project/value_forms.hpp"

namespace tolvane::engine::project {
namespace {

using detail::attribute;
using detail::element;
using detail::field_key;
using detail::field_table;
using detail::read_fields;
using detail::require_fields;

// A list record (`tags`, `envelope`, `markers`): one list field `item`, read as one run.
template <class ReadItem>
ReadResult<void> read_list_element(XmlReader& reader, const XmlEvent& start, std::string_view item,
                                   ReadItem&& read_item) {
    bool seen = false;
    return detail::walk_element(
        reader, start, [](std::string_view, const XmlValue&) -> ReadResult<void> { return {}; },
        [&](std::string_view name, const XmlEvent& child) -> ReadResult<bool> {
            if (name != item) return false;
            if (seen) return core::unexpected(duplicate_field(item));
            seen = true;
            PROJECT_TRY(detail::read_run(reader, child, read_item));
            return true;
        });
}

// A list record's items, each a record of the table `Fields` that must have every field.
template <const auto& Fields, class Record = detail::table_record<Fields>>
ReadResult<std::vector<Record>> read_list_records(XmlReader& reader, const XmlEvent& start, std::string_view item) {
    std::vector<Record> records;
    PROJECT_TRY(read_list_element(reader, start, item, [&](const XmlEvent& item_start) -> ReadResult<void> {
        Record record;
        PROJECT_TRY_DECLARE(const auto seen, read_fields<Fields>(reader, item_start, record));
        for (std::size_t i = 0; i < Fields.size(); ++i)
            if (!seen.has(i)) return core::unexpected(missing_field(Fields[i].key));
        records.push_back(std::move(record));
        return {};
    }));
    return records;
}

constexpr auto track_tag_fields = field_table(attribute<&TrackTag::id, read_text>("@id"),
                                              attribute<&TrackTag::requiresactive, read_bool>("@requiresactive"));
// A marker id: a stored unsigned 32-bit number whose bits the model keeps as a signed one.
ReadResult<std::int32_t> read_marker_id(const XmlValue& value) {
    PROJECT_TRY_DECLARE(const auto id, read_u32(value));
    return std::bit_cast<std::int32_t>(id);
}

constexpr auto point_fields = field_table(attribute<&EnvelopePoint::position, read_f32>("@position"),
                                          attribute<&EnvelopePoint::db, read_f32>("@db"));
constexpr auto marker_fields = field_table(attribute<&TrackMarker::id, read_marker_id>("@id"),
                                           attribute<&TrackMarker::position, read_duration>("@position"));

constexpr auto source_info_fields = field_table(
    attribute<&SourceInfoRaw::loudness, read_f64>("@loudness"),
    attribute<&SourceInfoRaw::truepeakdb, read_f64>("@truepeakdb"),
    attribute<&SourceInfoRaw::truepeak, read_f64>("@truepeak"), attribute<&SourceInfoRaw::channels, read_u32>("@channels"),
    attribute<&SourceInfoRaw::samplerate, read_u32>("@samplerate"),
    attribute<&SourceInfoRaw::bitdepth, read_u32>("@bitdepth"), attribute<&SourceInfoRaw::codec, read_text>("@codec"),
    attribute<&SourceInfoRaw::filesize, read_u64>("@filesize"), attribute<&SourceInfoRaw::frames, read_u64>("@frames"),
    attribute<&SourceInfoRaw::soundstart, read_duration>("@soundstart"),
    attribute<&SourceInfoRaw::soundend, read_duration>("@soundend"), attribute<&SourceInfoRaw::bpm, read_f64>("@bpm"),
    attribute<&SourceInfoRaw::key, read_text>("@key"));

// The fields every kind of track has first: id, name, trigger, delay, marker; then its own.
template <class Raw, class... Own>
consteval auto track_fields(Own... own) {
    return field_table(attribute<&Raw::id, read_text>("@id"), attribute<&Raw::name, read_text>("@name"),
                       attribute<&Raw::trigger, read_enum<Trigger>>("@trigger"),
                       attribute<&Raw::delay, read_duration>("@delay"), attribute<&Raw::marker, read_u32>("@marker"),
                       own...);
}

ReadResult<void> read_envelope_field(AudioTrackRaw& a, XmlReader& reader, const XmlEvent& start) {
    PROJECT_TRY_ASSIGN(a.envelope.point, read_list_records<point_fields>(reader, start, "point"));
    return {};
}

ReadResult<void> read_markers_field(AudioTrackRaw& a, XmlReader& reader, const XmlEvent& start) {
    PROJECT_TRY_ASSIGN(a.markers.marker, read_list_records<marker_fields>(reader, start, "marker"));
    return {};
}

ReadResult<void> read_source_info_run(AudioTrackRaw& a, XmlReader& reader, const XmlEvent& first) {
    return detail::read_run(reader, first, [&](const XmlEvent& item) -> ReadResult<void> {
        SourceInfoRaw info;
        PROJECT_TRY(read_fields<source_info_fields>(reader, item, info));
        if (!a.sourceinfo) a.sourceinfo = std::move(info);
        return {};
    });
}

constexpr auto audio_track_fields = track_fields<AudioTrackRaw>(
    attribute<&AudioTrackRaw::checksum, read_checksum>("@checksum"), attribute<&AudioTrackRaw::path, read_text>("@path"),
    attribute<&AudioTrackRaw::relpath, read_text>("@relpath"), attribute<&AudioTrackRaw::output, read_text>("@output"),
    attribute<&AudioTrackRaw::outputname, read_text>("@outputname"),
    attribute<&AudioTrackRaw::volume, read_f64>("@volume"), attribute<&AudioTrackRaw::start, read_duration>("@start"),
    attribute<&AudioTrackRaw::end, read_duration>("@end"), attribute<&AudioTrackRaw::fadein, read_duration>("@fadein"),
    attribute<&AudioTrackRaw::fadeout, read_duration>("@fadeout"),
    attribute<&AudioTrackRaw::fadeincurve, read_enum<FadeCurve>>("@fadeincurve"),
    attribute<&AudioTrackRaw::fadeoutcurve, read_enum<FadeCurve>>("@fadeoutcurve"),
    attribute<&AudioTrackRaw::syncmarker, read_u32>("@syncmarker"),
    attribute<&AudioTrackRaw::syncclick, read_text>("@syncclick"),
    attribute<&AudioTrackRaw::syncbeats, read_u32>("@syncbeats"),
    attribute<&AudioTrackRaw::syncoffset, read_i32>("@syncoffset"), element<&AudioTrackRaw::tags, read_track_tags>("tags"),
    element<AudioTrackRaw>("envelope", read_envelope_field), element<AudioTrackRaw>("markers", read_markers_field),
    element<AudioTrackRaw>("sourceinfo", read_source_info_run), element<&AudioTrackRaw::eq, read_equalizer>("eq"));

constexpr auto control_track_fields = track_fields<ControlTrackRaw>(
    attribute<&ControlTrackRaw::device, read_text>("@device"),
    attribute<&ControlTrackRaw::cmd_family, read_text>("@cmd_family"),
    attribute<&ControlTrackRaw::cmd_type, read_text>("@cmd_type"),
    attribute<&ControlTrackRaw::cmd_value, read_text>("@cmd_value"),
    attribute<&ControlTrackRaw::cmd_value2, read_text>("@cmd_value2"),
    attribute<&ControlTrackRaw::cmd_duration, read_duration_or_zero>("@cmd_duration"),
    element<&ControlTrackRaw::tags, read_track_tags>("tags"), attribute<&ControlTrackRaw::autoname, read_bool>("@autoname"));

constexpr auto go_track_fields = track_fields<GoTrackRaw>(
    attribute<&GoTrackRaw::mode, read_enum<GoAction>>("@mode"), attribute<&GoTrackRaw::target, read_text>("@target"),
    attribute<&GoTrackRaw::fadeoverride, read_duration>("@fadeoverride"),
    attribute<&GoTrackRaw::fadecurve, read_enum<FadeCurve>>("@fadecurve"),
    attribute<&GoTrackRaw::startoverride, read_duration>("@startoverride"),
    element<&GoTrackRaw::tags, read_track_tags>("tags"), attribute<&GoTrackRaw::autoname, read_bool>("@autoname"));

constexpr auto click_track_fields = track_fields<ClickTrackRaw>(
    attribute<&ClickTrackRaw::output, read_text>("@output"), attribute<&ClickTrackRaw::outputname, read_text>("@outputname"),
    attribute<&ClickTrackRaw::volume, read_f64>("@volume"), attribute<&ClickTrackRaw::bpm, read_f64>("@bpm"),
    attribute<&ClickTrackRaw::length, read_duration>("@length"), attribute<&ClickTrackRaw::beats, read_u32>("@beats"),
    attribute<&ClickTrackRaw::endmarker, read_u32>("@endmarker"),
    attribute<&ClickTrackRaw::beatsperbar, read_u32>("@beatsperbar"),
    attribute<&ClickTrackRaw::preset, read_enum<ClickSound>>("@preset"), attribute<&ClickTrackRaw::pitch, read_f64>("@pitch"),
    attribute<&ClickTrackRaw::accentpitch, read_f64>("@accentpitch"), element<&ClickTrackRaw::tags, read_track_tags>("tags"));

// Reads a track of one kind into `track`; `required` names the fields it must have.
template <const auto& Fields, class Raw = detail::table_record<Fields>>
ReadResult<void> read_track_fields(XmlReader& reader, const XmlEvent& start,
                                   std::initializer_list<detail::FieldKey> required, Track& track) {
    Raw raw;
    PROJECT_TRY_DECLARE(const auto seen, read_fields<Fields>(reader, start, raw));
    PROJECT_TRY(require_fields(seen, required));
    track_from_raw(raw, track);
    return {};
}

}  // namespace

ReadResult<std::vector<TrackTag>> read_track_tags(XmlReader& reader, const XmlEvent& start) {
    return read_list_records<track_tag_fields>(reader, start, "tag");
}

ReadResult<void> read_track_record(XmlReader& reader, const XmlEvent& start, Track& track) {
    const auto name = local_element_name(start.name);
    PROJECT_TRY_DECLARE(const auto kind, variant_index(name, track_kind_names));
    switch (kind) {
        case 0: return read_track_fields<audio_track_fields>(reader, start, {}, track);
        case 1: return read_track_fields<control_track_fields>(reader, start, {}, track);
        case 2: return read_track_fields<go_track_fields>(reader, start, {field_key(go_track_fields, "@mode")}, track);
        default:
            return read_track_fields<click_track_fields>(
                reader, start,
                {field_key(click_track_fields, "@volume"), field_key(click_track_fields, "@bpm"),
                 field_key(click_track_fields, "@length")},
                track);
    }
}

ReadResult<std::vector<Track>> read_cue_tracks(XmlReader& reader, const XmlEvent& start) {
    // The attributes of `tracks` name no field. A track is large: regrowing the list would move
    // each one and cost an allocation a step.
    std::vector<Track> tracks;
    if (!start.empty) tracks.reserve(reader.count_ahead(track_kind_names, "tracks", max_project_tracks));
    for (;;) {
        PROJECT_TRY_DECLARE(const auto event, reader.next());
        switch (event.kind) {
            case XmlEventKind::EndTag:
            case XmlEventKind::EndOfDocument:
                // Start tags in comments were counted too: what they reserved is not kept.
                if (tracks.capacity() > tracks.size()) tracks.shrink_to_fit();
                return tracks;
            case XmlEventKind::Text:
                return core::unexpected(unknown_variant("$text", track_kind_names));
            case XmlEventKind::StartTag: {
                PROJECT_TRY(reader.count_record(RecordKind::Track, event.offset));
                PROJECT_TRY(read_track_record(reader, event, tracks.emplace_back()));
                break;
            }
        }
    }
}

}  // namespace tolvane::engine::project
