#include "engine/project/project_reader.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <unordered_map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "core/log.hpp"
#include "core/debug_quote.hpp"
#include "core/read_regular_file.hpp"
#include "core/record_id.hpp"
#include "core/utf8.hpp"
#include "engine/auto_names.hpp"
#include "engine/project/device_conversion.hpp"
#include "engine/project/record_readers.hpp"
#include "engine/project/record_walk.hpp"
#include "engine/project/text_index.hpp"
#include "engine/project/text_scan.hpp"
#include "engine/project/value_forms.hpp"
#include "engine/value_limits.hpp"

namespace tolvane::engine::project {
namespace {

constexpr const char* project_reader_log_target = "Tolvane::engine::project";

// A section element: its one field is the run of its item elements; everything else is skipped.
template <class ReadRun>
auto read_section(XmlReader& reader, const XmlEvent& start, std::string_view item, ReadRun&& read_run)
    -> ReadResult<typename std::invoke_result_t<ReadRun, XmlReader&, const XmlEvent&>::value_type> {
    typename std::invoke_result_t<ReadRun, XmlReader&, const XmlEvent&>::value_type list;
    bool seen = false;
    PROJECT_TRY(detail::walk_element(
        reader, start, [](std::string_view, const XmlValue&) -> ReadResult<void> { return {}; },
        [&](std::string_view name, const XmlEvent& child) -> ReadResult<bool> {
            if (!same_name(name, item)) return false;
            if (seen) return core::unexpected(detail::duplicate_child(reader, start, child, item));
            seen = true;
            PROJECT_TRY_ASSIGN(list, read_run(reader, child));
            return true;
        }));
    return list;
}

using detail::attribute;
using detail::element;

constexpr auto project_fields = detail::field_table(
    attribute<&Project::version, read_text>("@version"),
    attribute<&Project::versiondisplay, read_text>("@versiondisplay"),
    element<&Project::settings, read_project_settings>("settings"),
    element<Project>("cues", [](Project& project, XmlReader& reader, const XmlEvent& child) -> ReadResult<void> {
        PROJECT_TRY_ASSIGN(project.cues, read_section(reader, child, "cue", read_cue_element));
        return {};
    }),
    element<Project>("outputs", [](Project& project, XmlReader& reader, const XmlEvent& child) -> ReadResult<void> {
        PROJECT_TRY_ASSIGN(project.outputs, read_section(reader, child, "output", read_output_element));
        for (std::size_t i = 0; i < project.outputs.size(); ++i) {
            double& volume = project.outputs[i].volume;
            const double limited = limited_output_volume(volume);
            if (!(limited == volume)) reader.repairs().note(LimitedValue::OutputVolume, i);
            volume = limited;
        }
        return {};
    }),
    element<Project>("control_devices", [](Project& project, XmlReader& reader, const XmlEvent& child) -> ReadResult<void> {
        PROJECT_TRY_DECLARE(auto raw, read_section(reader, child, "control_device", read_control_device_element));
        project.control_devices = control_devices_from_raw(std::move(raw));
        return {};
    }),
    element<Project>("timecodes", [](Project& project, XmlReader& reader, const XmlEvent& child) -> ReadResult<void> {
        PROJECT_TRY_DECLARE(auto raw, read_section(reader, child, "timecode", read_timecode_source_element));
        project.timecodes = timecode_sources_from_raw(std::move(raw));
        return {};
    }),
    element<Project>("mididevices", [](Project& project, XmlReader& reader, const XmlEvent& child) -> ReadResult<void> {
        PROJECT_TRY_DECLARE(auto raw, read_section(reader, child, "mididevice", read_midi_device_element));
        project.mididevices = midi_devices_from_raw(std::move(raw));
        return {};
    }),
    element<Project>("tags", [](Project& project, XmlReader& reader, const XmlEvent& child) -> ReadResult<void> {
        PROJECT_TRY_ASSIGN(project.tags, read_section(reader, child, "tag", read_tag_element));
        return {};
    }),
    element<Project>("groups", [](Project& project, XmlReader& reader, const XmlEvent& child) -> ReadResult<void> {
        PROJECT_TRY_ASSIGN(project.groups, read_section(reader, child, "group", read_group_element));
        return {};
    }));

ReadResult<Project> read_root(XmlReader& reader) {
    PROJECT_TRY_DECLARE(const auto root, reader.read_root());
    Project project;
    PROJECT_TRY(detail::read_fields<project_fields>(reader, root, project));
    project.repairs = reader.repairs();
    return project;
}

// ---- repairs after the read ----------------------------------------------------------------------

bool is_retired_output_type(std::string_view type) noexcept {
    constexpr std::string_view retired = "dir edovir";
    if (type.size() != retired.size()) return false;
    for (std::size_t i = 0; i < type.size(); ++i) {
        char c = type[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != retired[i]) return false;
    }
    return true;
}

// Gives the record a fresh id (random, so it meets no other); returns the old one. A repeated id
// is counted at `where` for the operator: what named it now names its first record. An empty one
// is a record nothing could name (older files wrote none for some), given an id in silence.
std::string replace_id(std::string& id, std::string_view kind, RepairTally& tally, std::size_t where) {
    auto fresh = core::new_record_id();
    TLOG_WARN(project_reader_log_target, "project load: {} id {} is empty or repeated, now {}", kind, core::debug_quoted(id), fresh);
    if (!id.empty()) tally.note(where);
    return std::exchange(id, std::move(fresh));
}

// What the reader left for the whole project: the stored values a track cannot hold were
// repaired as each track was read.
void repair(Project& project) {
    for (auto& output : project.outputs) {
        if (!is_retired_output_type(output.type)) {
            output.device = canonical_output_device(output.type, output.device);
            continue;
        }
        output.type = "Orrin Link";
        output.device.clear();
        project.outputs_migrated = true;
    }
    for (auto& group : project.groups) group.color &= 7;

    // Output ids likewise, in a table of their own: the outputs page selects and deletes by id,
    // and tracks, backups, the default output and timecode sources keep naming the first output.
    TextIndex output_ids(project.outputs.size());
    for (std::size_t o = 0; o < project.outputs.size(); ++o) {
        auto& output = project.outputs[o];
        if (output.id.empty() || !output_ids.insert(output.id).second)
            replace_id(output.id, "output", project.repairs.output_ids, o);
    }

    // Ids in document order (each cue, then its tracks): an empty one and every repeat of one
    // met before is replaced. One pass with a table of the ids met (at most 32 bytes an id, well
    // under a hash set's node, which counts for a show of a million cues); an id it holds is
    // never replaced, so what it refers to stays as it was.
    std::size_t count = project.cues.size();
    for (const auto& cue : project.cues) count += cue.tracks.size();
    TextIndex seen(count);
    const auto repeated = [&](const std::string& id) { return id.empty() || !seen.insert(id).second; };
    project.next_cue_number = 0;
    for (std::size_t c = 0; c < project.cues.size(); ++c) {
        // The tracks have left the cache since they were read, each far from the last: ask for
        // the ids of a few cues ahead, so that they are there when the pass comes to them.
        if (c + 4 < project.cues.size())
            for (const auto& track : project.cues[c + 4].tracks) __builtin_prefetch(&track.id);
        auto& cue = project.cues[c];
        project.next_cue_number = std::max(project.next_cue_number, cue.number);
        if (repeated(cue.id)) replace_id(cue.id, "cue", project.repairs.cue_ids, c);
        std::unordered_map<std::string, std::string> renamed;
        for (auto& track : cue.tracks) {
            if (!repeated(track.id)) continue;
            auto old = replace_id(track.id, "track", project.repairs.track_ids, c);
            if (!old.empty()) renamed[std::move(old)] = track.id;
        }
        if (renamed.empty()) continue;
        for (auto& track : cue.tracks)
            if (auto* audio = track.audio())
                if (const auto it = renamed.find(audio->syncclick); it != renamed.end()) audio->syncclick = it->second;
    }

    const auto renames = refresh_auto_track_names(
        AutoNameInputs{project.cues, project.control_devices, project.mididevices, project.timecodes});
    for (const auto& rename : renames) project.cues[rename.cue_index].tracks[rename.track_index].name = rename.name;
}

// Where the first byte that starts no UTF-8 character stands; the text is known not to be UTF-8.
[[gnu::cold]] ReadError not_utf8(std::string_view text) {
    std::size_t at = 0;
    for (char32_t c = 0; at < text.size();) {
        const auto length = core::utf8_decode(text.substr(at), c);
        if (length == 0) break;
        at += length;
    }
    const auto [line, column] = XmlReader(text).position(at);
    return {fmt::format("line {}, column {}: stream did not contain valid UTF-8", line, column)};
}

}  // namespace

ReadResult<Project> read_project_text(std::string_view text) {
    if (!core::is_valid_utf8(text)) [[unlikely]] return core::unexpected(not_utf8(text));
    XmlReader reader(text);
    PROJECT_TRY_DECLARE(auto project, read_root(reader));
    repair(project);
    return project;
}

ReadResult<Project> read_project_file(const std::filesystem::path& path) {
    struct FileCloser {
        void operator()(std::FILE* f) const noexcept { std::fclose(f); }
    };
    // What is not a plain file is refused before any read.
    auto opened = core::open_regular_file(path);
    if (!opened) {
        const core::FileReadFailure& failure = opened.error();
        if (failure.kind == core::FileReadFailure::Kind::NotRegular) return core::unexpected(ReadError{"not a project file: it is " + failure.what});
        if (failure.error == std::errc::too_many_symbolic_link_levels)
            return core::unexpected(ReadError{"not a project file: its links lead round in a loop"});
        return core::unexpected(ReadError{std::strerror(failure.error.value())});
    }
    const int fd = opened->fd.release();
    const std::uint64_t size = opened->size;
    const std::unique_ptr<std::FILE, FileCloser> file(::fdopen(fd, "rb"));
    if (!file) {
        const int error = errno;
        ::close(fd);
        return core::unexpected(ReadError{std::strerror(error)});
    }
    // Refused from its size alone, before a byte is read; the read below still stops at the cap
    // should the file grow meanwhile.
    if (size > max_project_file_size)
        return core::unexpected(ReadError{fmt::format("the project file is larger than {} MiB", max_project_file_size >> 20)});
    std::string text;
    text.reserve(static_cast<std::size_t>(size));
    char buffer[1 << 16];
    for (;;) {
        const auto n = std::fread(buffer, 1, sizeof buffer, file.get());
        text.append(buffer, n);
        if (text.size() > max_project_file_size)
            return core::unexpected(ReadError{fmt::format("the project file is larger than {} MiB", max_project_file_size >> 20)});
        if (n < sizeof buffer) {
            if (std::ferror(file.get())) return core::unexpected(ReadError{std::strerror(errno)});
            break;
        }
    }
    PROJECT_TRY_DECLARE(auto project, read_project_text(text));
    project.settings.name = lossy_utf8(path.filename().native());
    return project;
}

}  // namespace tolvane::engine::project
