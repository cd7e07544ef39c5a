// Readers of the track records inside a cue's `tracks` element, with their tag conditions,
// envelopes, markers and source information.
#include "engine/project/record_readers.hpp"

#include <algorithm>
#include <bit>

#include "engine/project/record_walk.hpp"
#include "engine/project/track_conversion.hpp"
#include "engine/project/value_forms.hpp"

namespace tolvane::engine::project {
namespace {

// The record walk's vocabulary (attribute, element, field_table, read_fields, ...).
using namespace detail;

// A list record's items, each a record of the table `Fields` that must have every field.
template <const auto& Fields, class Record = detail::table_record<Fields>>
ReadResult<std::vector<Record>> read_list_records(XmlReader& reader, const XmlEvent& start, std::string_view item) {
    detail::Gathered<Record> records;
    auto read_item = [&](const XmlEvent& item_start) -> ReadResult<void> {
        auto& record = records.emplace_back();
        PROJECT_TRY_DECLARE(const auto seen, read_fields<Fields>(reader, item_start, record));
        for (std::size_t i = 0; i < Fields.size(); ++i)
            if (!seen.has(i)) [[unlikely]]
                return core::unexpected(
                    reader.record_error_at(item_start.offset, item_start.name, {}, missing_field(Fields[i].key).message));
        return {};
    };
    PROJECT_TRY(detail::read_list_in(reader, start, item, detail::item_reader(read_item)));
    return records.take();
}

constexpr auto track_tag_fields = field_table(attribute<&TrackTag::id, read_text>("@id"),
                                              attribute<&TrackTag::requiresactive, read_bool>("@requiresactive"));
// A marker id: a stored unsigned 32-bit number whose bits the model keeps as a signed one.
ReadResult<std::int32_t> read_marker_id(const XmlValue& value) {
    PROJECT_TRY_DECLARE(const auto id, read_u32(value));
    return std::bit_cast<std::int32_t>(id);
}

Plain<std::int32_t> plain_marker_id(const XmlValue& value) noexcept {
    const auto id = plain_u32(value);
    if (!id) return {};
    return {std::bit_cast<std::int32_t>(*id), true};
}

}  // namespace

// Outside the unnamed namespace, where the template it specialises is.
template <>
inline constexpr auto plain_form<&read_marker_id> = &plain_marker_id;

namespace {

constexpr auto point_fields = field_table(attribute<&EnvelopePoint::position, read_f32>("@position"),
                                          attribute<&EnvelopePoint::db, read_f32>("@db"));
constexpr auto marker_fields = field_table(attribute<&TrackMarker::id, read_marker_id>("@id"),
                                           attribute<&TrackMarker::position, read_duration>("@position"));

// Source information is the analysis of the track's file, kept so that opening a show need not
// analyse its files again: a value of it that does not read costs that record alone, which is
// dropped (the file is analysed again at the open), never the show. Each field reads as its
// reader would, and a value the reader refuses marks the record.
struct SourceInfoReading {
    SourceInfoRaw info;
    bool unreadable = false;
};

template <auto Member, auto Read>
constexpr Field<SourceInfoReading> analysis_attribute(std::string_view key) {
    return {key, FieldForm::Attribute, [](SourceInfoReading& reading, const XmlValue& value) -> ReadResult<void> {
                if (!read_member<Member, Read>(reading.info, value)) [[unlikely]]
                    reading.unreadable = true;
                return {};
            }};
}

constexpr auto source_info_fields = field_table(
    analysis_attribute<&SourceInfoRaw::loudness, read_f64>("@loudness"),
    analysis_attribute<&SourceInfoRaw::truepeakdb, read_f64>("@truepeakdb"),
    analysis_attribute<&SourceInfoRaw::truepeak, read_f64>("@truepeak"),
    analysis_attribute<&SourceInfoRaw::channels, read_u32>("@channels"),
    analysis_attribute<&SourceInfoRaw::samplerate, read_u32>("@samplerate"),
    analysis_attribute<&SourceInfoRaw::bitdepth, read_u32>("@bitdepth"),
    analysis_attribute<&SourceInfoRaw::codec, read_text>("@codec"),
    analysis_attribute<&SourceInfoRaw::filesize, read_u64>("@filesize"),
    analysis_attribute<&SourceInfoRaw::frames, read_u64>("@frames"),
    analysis_attribute<&SourceInfoRaw::soundstart, read_duration>("@soundstart"),
    analysis_attribute<&SourceInfoRaw::soundend, read_duration>("@soundend"),
    analysis_attribute<&SourceInfoRaw::bpm, read_f64>("@bpm"), analysis_attribute<&SourceInfoRaw::key, read_text>("@key"));

// What a track's fields are read into: the track itself and its kind (fields reach them through
// the pointers), and the stored values the model keeps in another form until the track is read.
// A track costs no record of its own that is then moved into it.
struct AudioReading {
    Track* track;
    AudioTrack* audio;
    std::optional<SourceInfoRaw> sourceinfo;  // the first of the run; the others are read and dropped
    bool sourceinfo_dropped = false;          // the first of the run did not read
};
struct ControlReading {
    Track* track;
    ControlTrack* control;
    StoredCommandText command;
};
struct GoReading {
    Track* track;
    GoTrack* go;
};
struct ClickReading {
    Track* track;
    ClickTrack* click;
};

// The fields every kind of track has first: id, name, trigger, delay, marker; then its own.
template <class Reading, class... Own>
consteval auto track_fields(Own... own) {
    constexpr auto track = &Reading::track;
    return field_table(attribute<track, &Track::id, read_text>("@id"), attribute<track, &Track::name, read_text>("@name"),
                       attribute<track, &Track::trigger, read_enum<Trigger>>("@trigger"),
                       attribute<track, &Track::delay, read_duration>("@delay"),
                       attribute<track, &Track::marker, read_marker_id>("@marker"), own...);
}

ReadResult<std::vector<EnvelopePoint>> read_envelope(XmlReader& reader, const XmlEvent& start) {
    return read_list_records<point_fields>(reader, start, "point");
}

ReadResult<std::vector<TrackMarker>> read_markers(XmlReader& reader, const XmlEvent& start) {
    return read_list_records<marker_fields>(reader, start, "marker");
}

ReadResult<void> read_source_info_run(AudioReading& a, XmlReader& reader, const XmlEvent& first) {
    bool first_item = true;
    return detail::read_run(reader, first, [&](const XmlEvent& item) -> ReadResult<void> {
        SourceInfoReading reading;
        PROJECT_TRY(read_fields<source_info_fields>(reader, item, reading));
        if (!first_item) return {};
        first_item = false;
        if (reading.unreadable) a.sourceinfo_dropped = true;
        else a.sourceinfo = std::move(reading.info);
        return {};
    });
}

constexpr auto audio_part = &AudioReading::audio;
constexpr auto audio_track_fields = track_fields<AudioReading>(
    attribute<audio_part, &AudioTrack::checksum, read_checksum>("@checksum"),
    attribute<audio_part, &AudioTrack::path, read_text>("@path"), attribute<audio_part, &AudioTrack::relpath, read_text>("@relpath"),
    attribute<audio_part, &AudioTrack::output, read_text>("@output"),
    attribute<audio_part, &AudioTrack::outputname, read_text>("@outputname"),
    attribute<audio_part, &AudioTrack::volume, read_f64>("@volume"),
    attribute<audio_part, &AudioTrack::start, read_duration>("@start"), attribute<audio_part, &AudioTrack::end, read_duration>("@end"),
    attribute<audio_part, &AudioTrack::fadein, read_duration>("@fadein"),
    attribute<audio_part, &AudioTrack::fadeout, read_duration>("@fadeout"),
    attribute<audio_part, &AudioTrack::fadeincurve, read_enum<FadeCurve>>("@fadeincurve"),
    attribute<audio_part, &AudioTrack::fadeoutcurve, read_enum<FadeCurve>>("@fadeoutcurve"),
    attribute<audio_part, &AudioTrack::syncmarker, read_marker_id>("@syncmarker"),
    attribute<audio_part, &AudioTrack::syncclick, read_text>("@syncclick"),
    attribute<audio_part, &AudioTrack::syncbeats, read_u32>("@syncbeats"),
    attribute<audio_part, &AudioTrack::syncoffset, read_i32>("@syncoffset"),
    element<&AudioReading::track, &Track::tags, read_track_tags>("tags"),
    element<audio_part, &AudioTrack::envelope, read_envelope>("envelope"),
    element<audio_part, &AudioTrack::markers, read_markers>("markers"),
    element<AudioReading>("sourceinfo", read_source_info_run), element<audio_part, &AudioTrack::eq, read_equalizer>("eq"));

constexpr auto command_part = &ControlReading::command;
constexpr auto control_track_fields = track_fields<ControlReading>(
    attribute<&ControlReading::control, &ControlTrack::device, read_text>("@device"),
    attribute<command_part, &StoredCommandText::cmd_family, read_text>("@cmd_family"),
    attribute<command_part, &StoredCommandText::cmd_type, read_text>("@cmd_type"),
    attribute<command_part, &StoredCommandText::cmd_value, read_text>("@cmd_value"),
    attribute<command_part, &StoredCommandText::cmd_value2, read_text>("@cmd_value2"),
    attribute<command_part, &StoredCommandText::cmd_duration, read_duration_or_zero>("@cmd_duration"),
    element<&ControlReading::track, &Track::tags, read_track_tags>("tags"),
    attribute<&ControlReading::track, &Track::autoname, read_bool>("@autoname"));

constexpr auto go_part = &GoReading::go;
constexpr auto go_track_fields = track_fields<GoReading>(
    attribute<go_part, &GoTrack::mode, read_enum<GoAction>>("@mode"), attribute<go_part, &GoTrack::target, read_text>("@target"),
    attribute<go_part, &GoTrack::fadeoverride, read_duration>("@fadeoverride"),
    attribute<go_part, &GoTrack::fadecurve, read_enum<FadeCurve>>("@fadecurve"),
    attribute<go_part, &GoTrack::startoverride, read_duration>("@startoverride"),
    element<&GoReading::track, &Track::tags, read_track_tags>("tags"),
    attribute<&GoReading::track, &Track::autoname, read_bool>("@autoname"));

constexpr auto click_part = &ClickReading::click;
constexpr auto click_track_fields = track_fields<ClickReading>(
    attribute<click_part, &ClickTrack::output, read_text>("@output"),
    attribute<click_part, &ClickTrack::outputname, read_text>("@outputname"),
    attribute<click_part, &ClickTrack::volume, read_f64>("@volume"), attribute<click_part, &ClickTrack::bpm, read_f64>("@bpm"),
    attribute<click_part, &ClickTrack::length, read_duration>("@length"),
    attribute<click_part, &ClickTrack::beats, read_u32>("@beats"),
    attribute<click_part, &ClickTrack::endmarker, read_marker_id>("@endmarker"),
    attribute<click_part, &ClickTrack::beatsperbar, read_u32>("@beatsperbar"),
    attribute<click_part, &ClickTrack::preset, read_enum<ClickSound>>("@preset"),
    attribute<click_part, &ClickTrack::pitch, read_f64>("@pitch"),
    attribute<click_part, &ClickTrack::accentpitch, read_f64>("@accentpitch"),
    element<&ClickReading::track, &Track::tags, read_track_tags>("tags"));

// Reads a track's fields into `reading`; `required` names the fields it must have.
template <const auto& Fields, class Reading = detail::table_record<Fields>>
ReadResult<void> read_track_fields(XmlReader& reader, const XmlEvent& start,
                                   std::initializer_list<detail::FieldKey> required, Reading& reading) {
    PROJECT_TRY_DECLARE(const auto seen, read_fields<Fields>(reader, start, reading));
    return require_fields(reader, start, seen, required);
}

}  // namespace

ReadResult<std::vector<TrackTag>> read_track_tags(XmlReader& reader, const XmlEvent& start) {
    return read_list_records<track_tag_fields>(reader, start, "tag");
}

ReadResult<void> read_track_record(XmlReader& reader, const XmlEvent& start, Track& track) {
    const auto name = local_element_name(start.name);
    const auto found = variant_index(name, track_kind_names);
    if (!found) [[unlikely]]
        return core::unexpected(reader.record_error_at(start.offset, start.name, {}, found.error().message));
    const auto kind = *found;
    switch (kind) {
        case 0: {
            AudioReading reading{&track, &start_audio_track(track), std::nullopt};
            PROJECT_TRY(read_track_fields<audio_track_fields>(reader, start, {}, reading));
            if (reading.sourceinfo_dropped) [[unlikely]]
                reader.note_dropped_analysis();
            reader.note_limited(finish_audio_track(track, *reading.audio, reading.sourceinfo));
            return {};
        }
        case 1: {
            ControlReading reading{&track, &start_control_track(track), {}};
            PROJECT_TRY(read_track_fields<control_track_fields>(reader, start, {}, reading));
            reader.note_limited(finish_control_track(track, *reading.control, reading.command));
            return {};
        }
        case 2: {
            GoReading reading{&track, &start_go_track(track)};
            PROJECT_TRY(read_track_fields<go_track_fields>(reader, start, {field_key(go_track_fields, "@mode")}, reading));
            reader.note_limited(finish_go_track(track, *reading.go));
            return {};
        }
        default: {
            ClickReading reading{&track, &start_click_track(track)};
            PROJECT_TRY(read_track_fields<click_track_fields>(
                reader, start,
                {field_key(click_track_fields, "@volume"), field_key(click_track_fields, "@bpm"),
                 field_key(click_track_fields, "@length")},
                reading));
            reader.note_limited(finish_click_track(track, *reading.click));
            return {};
        }
    }
}

ReadResult<std::vector<Track>> read_cue_tracks(XmlReader& reader, const XmlEvent& start) {
    // The attributes of `tracks` name no field. A track is large, and moving it costs about as
    // much as reading it: cues next to each other mostly hold as many tracks, so the list is
    // allocated for as many as the last cue held (up to a few dozen: after a cue of thousands the
    // next is not given room for thousands) and the tracks are read in place. A list that
    // outgrows it is regrown as any list; one that ends shorter is trimmed to its size.
    constexpr std::size_t most_expected = 64;
    thread_local std::size_t last_count = 0;
    std::vector<Track> tracks;
    tracks.reserve(std::min(last_count, most_expected));
    // The list is fresh memory, which its tracks would otherwise fetch line by line as they are
    // read into it: asked for at once, ready for writing.
    const auto* const room = reinterpret_cast<const char*>(tracks.data());
    for (std::size_t at = 0; at < tracks.capacity() * sizeof(Track); at += 64) __builtin_prefetch(room + at, 1);
    for (;;) {
        PROJECT_TRY_DECLARE(const auto& event, reader.next());
        switch (event.kind) {
            case XmlEventKind::EndTag:
            case XmlEventKind::EndOfDocument:
                last_count = tracks.size();
                if (tracks.capacity() != tracks.size()) tracks.shrink_to_fit();
                return tracks;
            case XmlEventKind::Text:
                return core::unexpected(
                    reader.record_error_at(event.offset, start.name, {}, unknown_variant("$text", track_kind_names).message));
            case XmlEventKind::StartTag: {
                PROJECT_TRY(reader.count_record(RecordKind::Track, event.offset));
                reader.reading_track(tracks.size());
                PROJECT_TRY(read_track_record(reader, event, tracks.emplace_back()));
                reader.reading_track(no_track);
                break;
            }
        }
    }
}

}  // namespace tolvane::engine::project
