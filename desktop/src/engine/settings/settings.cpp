#include "engine/settings/settings.hpp"

#include <algorithm>

#include "core/utf8.hpp"
#include "engine/notation/field_scan.hpp"
#include "engine/notation/notation_reader.hpp"
#include "engine/notation/notation_writer.hpp"

namespace tolvane::engine::settings {

using notation::NotationReader;
using notation::NotationWriter;

const std::array<std::string_view, settings_key_count> settings_key_names = {
    "dark_mode", "select_next_cue_on_play", "multiplay", "play_cue_min_interval_ms", "timecode_seek_frames",
    "target_loudness", "normalize_loudness_on_import", "trim_silence_on_import", "silence_threshold_db",
    "stop_fade_out_time", "stop_fade_curve", "crossfade_curve", "buffer_size", "cue_text_visibility",
    "preferred_samplerate", "decode_ahead_time", "device_open_timeout", "backup_mode", "server_enabled",
    "server_port", "remote_password", "dezuvodo_dir", "broadcast_discovery", "osc_enabled", "osc_port",
    "recent_projects", "last_project", "pad_view", "show_clock", "show_pinned", "autoplay_enabled",
    "control_devices_enabled", "ui_size", "analysis_cache_mb",
};

const std::array<std::string_view, 3> ui_size_names = {"Tiny", "Small", "Normal"};
const std::array<std::string_view, 3> cue_text_visibility_names = {"Show", "Hide", "Dynamic"};
const std::array<std::string_view, 2> backup_mode_names = {"Auto", "Redundant"};
const std::array<std::string_view, 4> fade_curve_names = {"EqualPower", "Linear", "Exponential", "SCurve"};

namespace {

template <class E, std::size_t N>
std::string_view name_of(const std::array<std::string_view, N>& names, E value) {
    return names[static_cast<std::size_t>(value)];
}

template <class E, std::size_t N>
bool read_variant(NotationReader& reader, const std::array<std::string_view, N>& names, E& out) {
    std::size_t index = 0;
    if (!reader.read_enum(names, index)) return false;
    out = static_cast<E>(index);
    return true;
}

std::string_view key_name(SettingsKey key) { return settings_key_names[static_cast<std::size_t>(key)]; }

bool read_field(NotationReader& r, SettingsKey key, Settings& s) {
    using K = SettingsKey;
    switch (key) {
        case K::dark_mode: return r.read_bool(s.dark_mode);
        case K::select_next_cue_on_play: return r.read_bool(s.select_next_cue_on_play);
        case K::multiplay: return r.read_bool(s.multiplay);
        case K::play_cue_min_interval_ms: return r.read_u64(s.play_cue_min_interval_ms);
        case K::timecode_seek_frames: return r.read_i64(s.timecode_seek_frames);
        case K::target_loudness: return r.read_f64(s.target_loudness);
        case K::normalize_loudness_on_import: return r.read_bool(s.normalize_loudness_on_import);
        case K::trim_silence_on_import: return r.read_bool(s.trim_silence_on_import);
        case K::silence_threshold_db: return r.read_f64(s.silence_threshold_db);
        case K::stop_fade_out_time: return r.read_duration(s.stop_fade_out_time);
        case K::stop_fade_curve: return read_variant(r, fade_curve_names, s.stop_fade_curve);
        case K::crossfade_curve: return read_variant(r, fade_curve_names, s.crossfade_curve);
        case K::buffer_size: return r.read_u32(s.buffer_size);
        case K::cue_text_visibility: return read_variant(r, cue_text_visibility_names, s.cue_text_visibility);
        case K::preferred_samplerate: return r.read_u32(s.preferred_samplerate);
        case K::decode_ahead_time: return r.read_duration(s.decode_ahead_time);
        case K::device_open_timeout: return r.read_duration(s.device_open_timeout);
        case K::backup_mode: return read_variant(r, backup_mode_names, s.backup_mode);
        case K::server_enabled: return r.read_bool(s.server_enabled);
        case K::server_port: return r.read_u16(s.server_port);
        case K::remote_password: return r.read_string(s.remote_password);
        case K::dezuvodo_dir: return r.read_path(s.dezuvodo_dir);
        case K::broadcast_discovery: return r.read_bool(s.broadcast_discovery);
        case K::osc_enabled: return r.read_bool(s.osc_enabled);
        case K::osc_port: return r.read_u16(s.osc_port);
        case K::recent_projects: return r.read_path_list(s.recent_projects);
        case K::last_project: return r.read_optional_path(s.last_project);
        case K::pad_view: return r.read_bool(s.pad_view);
        case K::show_clock: return r.read_bool(s.show_clock);
        case K::show_pinned: return r.read_bool(s.show_pinned);
        case K::autoplay_enabled: return r.read_bool(s.autoplay_enabled);
        case K::control_devices_enabled: return r.read_bool(s.control_devices_enabled);
        case K::ui_size: return read_variant(r, ui_size_names, s.ui_size);
        case K::analysis_cache_mb: return r.read_u64(s.analysis_cache_mb);
    }
    return r.skip_value();
}

bool is_name_char(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

std::optional<SettingsKey> key_named(std::string_view name) {
    for (std::size_t i = 0; i < settings_key_count; ++i) {
        if (settings_key_names[i] == name) return static_cast<SettingsKey>(i);
    }
    return std::nullopt;
}

// Line numbers of positions taken in increasing order, counted once over the text.
class LineCounter {
public:
    explicit LineCounter(std::string_view text) : text_(text) {}
    // The line holding `at` (1-based) and where that line starts.
    std::pair<std::size_t, std::size_t> at(std::size_t position) {
        if (position < pos_) pos_ = 0, line_ = 1, line_start_ = 0;
        for (; pos_ < position && pos_ < text_.size(); ++pos_) {
            if (text_[pos_] == '\n') ++line_, line_start_ = pos_ + 1;
        }
        return {line_, line_start_};
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t line_ = 1;
    std::size_t line_start_ = 0;
};

// Whether an unknown key's value, as written, reads back whole at the place a save writes it: a
// field of its own, at the top level's indentation. A damaged text is read by the layout of its
// lines (field_scan.hpp), so a string that holds a line break followed by what looks like a field
// of a shallower indentation than the new place would read as broken there.
bool reads_back_where_written(std::string_view name, std::string_view raw) {
    NotationWriter w(notation::Form::MultiLine);
    w.begin_record();
    w.field_raw(name, raw);
    w.end_record();
    const auto text = std::move(w).result();
    if (!text) return false;
    const std::size_t name_at = text->find(name);
    const std::size_t value_end = name_at + name.size() + 2 + raw.size();  // after ": " and the value
    const auto extent = notation::value_extent(*text, name_at, name_at + name.size() + 1);
    return extent.how == notation::ValueEnd::Comma && extent.end == value_end;
}

// One pass over a settings text that may be damaged: the record's opening, then field after
// field, each value read on its own, so that a fault costs only the value it is in.
class SettingsReading {
public:
    explicit SettingsReading(std::string_view text) : text_(text), lines_(text) {}

    void run() {
        std::size_t at = text_.starts_with("\xEF\xBB\xBF") ? 3 : 0;
        at = open_record(notation::skip_space_and_comments(text_, at));
        for (;;) {
            const std::size_t gap = at;
            bool gap_unclosed = false;
            at = notation::skip_space_and_comments(text_, at, &gap_unclosed);
            // An unclosed one would take the rest of the file written after it.
            if (!gap_unclosed) keep_comments(text_.substr(gap, at - gap));
            if (at >= text_.size()) {
                if (!ran_to_end_) fault(std::nullopt, at, "unexpected end of text, expected ')'");
                break;
            }
            if (text_[at] == ')') {
                bool unclosed = false;
                const std::size_t rest = notation::skip_space_and_comments(text_, at + 1, &unclosed);
                if (unclosed) fault(std::nullopt, rest, "unclosed block comment");
                if (rest >= text_.size()) break;
                // Fields after a stray ')' are still fields: read on at the next one.
                fault(std::nullopt, rest, "unexpected text after the record");
                at = notation::next_field_line(text_, rest);
                ran_to_end_ = true;
                continue;
            }
            at = field(at);
        }
        // Bytes that are not UTF-8 where no value stands (in a comment) still make the text damaged.
        if (out_.faults.empty() && !core::is_valid_utf8(text_)) {
            std::size_t bad = 0;
            for (char32_t cp = 0; bad < text_.size();) {
                const auto length = core::utf8_decode(text_.substr(bad), cp);
                if (length == 0) break;
                bad += length;
            }
            fault(std::nullopt, bad, "text is not valid UTF-8");
        }
    }

    SettingsRead result() && {
        // In the order a save writes them, so that the text written reads back to the same record.
        std::stable_sort(unknown_.begin(), unknown_.end(),
                         [](const UnknownSetting& a, const UnknownSetting& b) { return a.after < b.after; });
        out_.settings.unknown = std::move(unknown_);
        return std::move(out_);
    }

private:
    // Comments between fields are the user's as much as an unknown key is: kept after the known
    // key they followed, a line each, without the white space around them.
    void keep_comments(std::string_view gap) {
        if (gap.find('/') == std::string_view::npos || !core::is_valid_utf8(gap)) return;
        std::string lines;
        for (std::size_t from = 0; from < gap.size();) {
            auto end = gap.find('\n', from);
            if (end == std::string_view::npos) end = gap.size();
            auto line = gap.substr(from, end - from);
            while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
            while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.remove_suffix(1);
            if (!line.empty()) {
                if (!lines.empty()) lines += '\n';
                lines += line;
            }
            from = end + 1;
        }
        if (!lines.empty()) unknown_.push_back(UnknownSetting{last_known_, {}, std::move(lines)});
    }

    // After an optional record name and "(": where the first field stands.
    std::size_t open_record(std::size_t at) {
        std::size_t value = 0;
        if (at < text_.size() && !notation::field_name_at(text_, at, value)) {
            std::size_t end = at;
            while (end < text_.size() && is_name_char(text_[end])) ++end;
            if (end > at) {
                if (text_.substr(at, end - at) != "Settings") fault(std::nullopt, at, "wrong record name, expected Settings");
                at = notation::skip_space_and_comments(text_, end);
            }
        }
        if (at < text_.size() && text_[at] == '(') return at + 1;
        fault(std::nullopt, at, "expected '('");
        // Fields without their record's opening are read all the same.
        if (at < text_.size() && notation::field_name_at(text_, at, value)) return at;
        at = notation::next_field_line(text_, at);
        ran_to_end_ = at >= text_.size();
        return at;
    }

    // The field, or the text that is none, at `at`; where reading goes on.
    std::size_t field(std::size_t at) {
        std::size_t from = at;
        const auto name = notation::field_name_at(text_, at, from);
        const auto extent = notation::value_extent(text_, at, from);
        if (!name) {
            // Whatever stands there is passed over as though it were a value.
            fault(std::nullopt, at, "expected a field name or ')'");
        } else {
            // The ',' missing before the next field is a fault of its own when the value read.
            const bool read = read_value(*name, at, from, extent);
            if (read && extent.how == notation::ValueEnd::NextField) fault(std::nullopt, extent.end, "expected ',' or ')'");
        }
        ran_to_end_ = extent.end >= text_.size();
        return extent.how == notation::ValueEnd::Comma ? extent.end + 1 : extent.end;
    }

    // Whether the value read (an unknown key's too).
    bool read_value(std::string_view name, std::size_t name_at, std::size_t from, notation::ValueExtent extent) {
        const auto key = key_named(name);
        const auto [line, line_start] = lines_.at(name_at);
        // Inside the top record, as the strict reading counts nesting.
        notation::NotationReader reader(text_.substr(0, extent.end), from, line_start, line, 1);
        if (key) last_known_ = key;
        Settings trial = key ? out_.settings : Settings{};
        std::string_view raw;
        bool read = key ? read_field(reader, *key, trial) : reader.read_raw_value(raw);
        read = read && reader.finish_field();
        // A value the text's end cut off may be cut short ("buffer_size: 51" of 512), and a broken
        // one may have read before its break; neither is to be trusted.
        if (read && extent.how == notation::ValueEnd::TextEnd) read = reader.fail("unexpected end of text, expected ',' or ')'");
        if (read && extent.how == notation::ValueEnd::Broken) read = reader.fail("the value does not close");
        if (!read) {
            out_.faults.push_back(SettingsFault{key, line, std::nullopt, notation::describe(*reader.error())});
            return false;
        }
        if (!key) {
            // Bytes that are not UTF-8 in a comment inside it could not be written again (and make
            // the text damaged anyway).
            if (!core::is_valid_utf8(raw)) return true;
            if (!reads_back_where_written(name, raw)) {
                // Lost from the file the desk writes, so the file is damaged: it is copied aside
                // and not written over until a setting changes, and the notice names the line.
                out_.faults.push_back(SettingsFault{std::nullopt, line, std::nullopt,
                                                    place(name_at, "the value of " + std::string(name) + " cannot be kept")});
                return false;
            }
            unknown_.push_back(UnknownSetting{last_known_, std::string(name), std::string(raw)});
            return true;
        }
        const auto index = static_cast<std::size_t>(*key);
        if (out_.read.test(index)) {
            out_.faults.push_back(SettingsFault{key, value_lines_[index], line,
                                                place(name_at, "repeated field " + std::string(name))});
        }
        out_.settings = std::move(trial);
        out_.read.set(index);
        value_lines_[index] = line;
        return true;
    }

    std::string place(std::size_t at, std::string message) {
        const auto [line, line_start] = lines_.at(at);
        return notation::describe(notation::ReadError{std::move(message), line, at - line_start + 1});
    }

    void fault(std::optional<SettingsKey> key, std::size_t at, std::string message) {
        const std::size_t line = lines_.at(at).first;
        out_.faults.push_back(SettingsFault{key, line, std::nullopt, place(at, std::move(message))});
    }

    std::string_view text_;
    LineCounter lines_;
    SettingsRead out_;
    std::array<std::size_t, settings_key_count> value_lines_{};  // the line of each value in use
    bool ran_to_end_ = false;  // the last value or text skipped reached the end of the text
    std::optional<SettingsKey> last_known_;  // the known key of the field read last
    std::vector<UnknownSetting> unknown_;    // apart from out_, which each value read copies
};

void write_field(NotationWriter& w, SettingsKey key, const Settings& s) {
    using K = SettingsKey;
    const std::string_view name = key_name(key);
    switch (key) {
        case K::dark_mode: return w.field_bool(name, s.dark_mode);
        case K::select_next_cue_on_play: return w.field_bool(name, s.select_next_cue_on_play);
        case K::multiplay: return w.field_bool(name, s.multiplay);
        case K::play_cue_min_interval_ms: return w.field_u64(name, s.play_cue_min_interval_ms);
        case K::timecode_seek_frames: return w.field_i64(name, s.timecode_seek_frames);
        case K::target_loudness: return w.field_f64(name, s.target_loudness);
        case K::normalize_loudness_on_import: return w.field_bool(name, s.normalize_loudness_on_import);
        case K::trim_silence_on_import: return w.field_bool(name, s.trim_silence_on_import);
        case K::silence_threshold_db: return w.field_f64(name, s.silence_threshold_db);
        case K::stop_fade_out_time: return w.field_duration(name, s.stop_fade_out_time);
        case K::stop_fade_curve: return w.field_enum(name, name_of(fade_curve_names, s.stop_fade_curve));
        case K::crossfade_curve: return w.field_enum(name, name_of(fade_curve_names, s.crossfade_curve));
        case K::buffer_size: return w.field_u32(name, s.buffer_size);
        case K::cue_text_visibility: return w.field_enum(name, name_of(cue_text_visibility_names, s.cue_text_visibility));
        case K::preferred_samplerate: return w.field_u32(name, s.preferred_samplerate);
        case K::decode_ahead_time: return w.field_duration(name, s.decode_ahead_time);
        case K::device_open_timeout: return w.field_duration(name, s.device_open_timeout);
        case K::backup_mode: return w.field_enum(name, name_of(backup_mode_names, s.backup_mode));
        case K::server_enabled: return w.field_bool(name, s.server_enabled);
        case K::server_port: return w.field_u16(name, s.server_port);
        case K::remote_password: return w.field_string(name, s.remote_password);
        case K::dezuvodo_dir: return w.field_path(name, s.dezuvodo_dir);
        case K::broadcast_discovery: return w.field_bool(name, s.broadcast_discovery);
        case K::osc_enabled: return w.field_bool(name, s.osc_enabled);
        case K::osc_port: return w.field_u16(name, s.osc_port);
        case K::recent_projects: return w.field_path_list(name, s.recent_projects);
        case K::last_project: return w.field_optional_path(name, s.last_project);
        case K::pad_view: return w.field_bool(name, s.pad_view);
        case K::show_clock: return w.field_bool(name, s.show_clock);
        case K::show_pinned: return w.field_bool(name, s.show_pinned);
        case K::autoplay_enabled: return w.field_bool(name, s.autoplay_enabled);
        case K::control_devices_enabled: return w.field_bool(name, s.control_devices_enabled);
        case K::ui_size: return w.field_enum(name, name_of(ui_size_names, s.ui_size));
        case K::analysis_cache_mb: return w.field_u64(name, s.analysis_cache_mb);
    }
}

// The fields of unknown keys that followed `after` in the file they were read from.
void write_unknown_after(NotationWriter& w, std::optional<SettingsKey> after, const Settings& s) {
    for (const auto& field : s.unknown) {
        if (field.after != after) continue;
        if (field.name.empty()) {
            w.comment_lines(field.value);
        } else {
            w.field_raw(field.name, field.value);
        }
    }
}

}  // namespace

core::expected<std::string, std::string> settings_to_text(const Settings& s) {
    NotationWriter w(notation::Form::MultiLine);
    w.begin_record();
    write_unknown_after(w, std::nullopt, s);
    for (std::size_t i = 0; i < settings_key_count; ++i) {
        const auto key = static_cast<SettingsKey>(i);
        write_field(w, key, s);
        write_unknown_after(w, key, s);
    }
    w.end_record();
    auto text = std::move(w).result();
    if (!text) return core::unexpected(std::move(text.error().message));
    return std::move(*text);
}

SettingsRead read_settings_text(std::string_view text) {
    SettingsReading reading(text);
    reading.run();
    return std::move(reading).result();
}

core::expected<Settings, std::string> settings_from_text(std::string_view text) {
    auto read = read_settings_text(text);
    if (!read.faults.empty()) return core::unexpected(std::move(read.faults.front().detail));
    return std::move(read.settings);
}

}  // namespace tolvane::engine::settings
