/*
 * Turns the JSON bodies of remote requests into typed protocol values and writes the small JSON
 * text of a ping. Each reader parses the whole body, checks its outer shape, then takes members by
 * name, and the first failure ends it with a BodyRefusal: 400 for a syntax error, 422 for valid
 * JSON of the wrong shape. Nothing is kept between calls.
 */
#include "server/remote_json.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <set>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/utf8.hpp"
#include "engine/json_reader.hpp"

namespace tolvane::server {

namespace {

using nlohmann::json;

// The shared reader; a syntax error is refused with 400.
using Parsed = engine::JsonDocument;

core::expected<Parsed, BodyRefusal> parse(std::string_view body) {
    auto document = engine::read_json_document(body);
    if (!document) return core::unexpected(BodyRefusal{400, std::string(reason_syntax) + ": " + document.error()});
    // Moved because `*document` is not a plain local, so returning it would copy the whole tree.
    return std::move(*document);
}

BodyRefusal shape(std::string_view why) { return BodyRefusal{422, std::string(reason_shape) + ": " + std::string(why)}; }

// The members of one record: each looked up once, refusing a doubled one.
class Members {
public:
    Members(const Parsed& p) : parsed_(p) {}
    // Three outcomes: a refusal, a null pointer for an absent member, or a pointer into the
    // document. A JSON null counts as present, so {"pad":null} is refused by flag() while {} gives
    // false.
    core::expected<const json*, BodyRefusal> get(const std::string& name) const {
        // Comes before the lookup, which yields one value and could not show a repeat. Only names
        // asked for are tested.
        if (parsed_.doubled.contains(name)) return core::unexpected(shape("duplicate field `" + name + "`"));
        auto it = parsed_.value.find(name);
        if (it == parsed_.value.end()) return nullptr;
        return &*it;
    }
    // `!v` is a refusal to pass on and `!*v` an absent member, so the order of these tests
    // matters.
    core::expected<std::string, BodyRefusal> text(const std::string& name) const {
        auto v = get(name);
        if (!v) return core::unexpected(v.error());
        if (!*v) return core::unexpected(shape("missing field `" + name + "`"));
        if (!(*v)->is_string()) return core::unexpected(shape("`" + name + "`: expected a string"));
        return (*v)->get<std::string>();
    }
    // Integers are accepted too: 3 becomes 3.0. The value is passed on whatever its range.
    core::expected<double, BodyRefusal> number(const std::string& name) const {
        auto v = get(name);
        if (!v) return core::unexpected(v.error());
        if (!*v) return core::unexpected(shape("missing field `" + name + "`"));
        if (!(*v)->is_number()) return core::unexpected(shape("`" + name + "`: expected a number"));
        return (*v)->get<double>();
    }
    // Unlike text() and number(), absence is no error here.
    core::expected<bool, BodyRefusal> flag(const std::string& name) const {
        auto v = get(name);
        if (!v) return core::unexpected(v.error());
        if (!*v) return false;
        if (!(*v)->is_boolean()) return core::unexpected(shape("`" + name + "`: expected a boolean"));
        return (*v)->get<bool>();
    }

private:
    // Borrowed: the document must outlive this object and the pointers get() hands out.
    const Parsed& parsed_;
};

// Expands to several statements and declares `var` and `var_r` in the enclosing scope. It
// therefore needs braces under an `if`, a name not yet used in that scope, and a function
// returning an expected with BodyRefusal.
#define REMOTE_TRY(var, expr)                                           \
    auto var##_r = (expr);                                              \
    if (!var##_r) return core::unexpected(std::move(var##_r.error()));  \
    auto var = std::move(*var##_r)

}  // namespace

// `type` picks the branch, and only that branch's members are read, in order, so the first bad one
// is reported. {"type":"play_cue","id":"a"} gives PlayCue{"a", false}.
core::expected<remote_protocol::RemoteAction, BodyRefusal> read_remote_action(std::string_view body) {
    REMOTE_TRY(parsed, parse(body));
    if (!parsed.value.is_object()) return core::unexpected(shape("expected an object"));
    Members m(parsed);
    REMOTE_TRY(type_member, m.get("type"));
    if (!type_member) return core::unexpected(shape("missing field `type`"));
    if (!type_member->is_string()) return core::unexpected(shape("`type`: expected a string"));
    const auto type = type_member->get<std::string>();
    if (type == "play_cue") {
        REMOTE_TRY(id, m.text("id"));
        REMOTE_TRY(pad, m.flag("pad"));
        return remote_protocol::RemoteAction{remote_protocol::PlayCue{id, pad}};
    }
    if (type == "seek_cue") {
        REMOTE_TRY(id, m.text("id"));
        REMOTE_TRY(position, m.number("position"));
        REMOTE_TRY(pad, m.flag("pad"));
        return remote_protocol::RemoteAction{remote_protocol::SeekCue{id, position, pad}};
    }
    if (type == "stop_cue") {
        REMOTE_TRY(id, m.text("id"));
        REMOTE_TRY(pad, m.flag("pad"));
        return remote_protocol::RemoteAction{remote_protocol::StopCue{id, pad}};
    }
    if (type == "stop_all") return remote_protocol::RemoteAction{remote_protocol::StopAll{}};
    if (type == "reset_played_cues") return remote_protocol::RemoteAction{remote_protocol::ResetPlayedCues{}};
    if (type == "toggle_multiplay") return remote_protocol::RemoteAction{remote_protocol::ToggleMultiplay{}};
    if (type == "toggle_select_next_on_play") return remote_protocol::RemoteAction{remote_protocol::ToggleSelectNextOnPlay{}};
    if (type == "set_output_volume") {
        REMOTE_TRY(id, m.text("id"));
        REMOTE_TRY(volume, m.number("volume"));
        return remote_protocol::RemoteAction{remote_protocol::SetOutputVolume{id, volume}};
    }
    // Names a and b would be listed as `a`, `b`. The list comes from remote_action_types, not from
    // the branches above, so a new action needs both.
    std::string known;
    for (auto name : remote_protocol::remote_action_types) known += (known.empty() ? "`" : ", `") + std::string(name) + "`";
    return core::unexpected(shape("unknown variant `" + type + "`, expected one of " + known));
}

namespace {
// The matching index is cast to the enum, so the texts must stand in the order of the enumerator
// values.
core::expected<remote_protocol::DezuVodoMode, BodyRefusal> mode_of(const json& v) {
    if (!v.is_string()) return core::unexpected(shape("`mode`: expected a string"));
    const auto text = v.get<std::string>();
    for (std::size_t i = 0; i < remote_protocol::dezuvodo_mode_texts.size(); ++i)
        if (text == remote_protocol::dezuvodo_mode_texts[i]) return static_cast<remote_protocol::DezuVodoMode>(i);
    return core::unexpected(shape("unknown mode `" + text + "`"));
}
// One item that is not a string refuses the whole list; an empty array gives an empty list.
core::expected<std::vector<std::string>, BodyRefusal> files_of(const json& v) {
    if (!v.is_array()) return core::unexpected(shape("`files`: expected an array"));
    std::vector<std::string> out;
    for (const auto& item : v) {
        if (!item.is_string()) return core::unexpected(shape("`files`: expected strings"));
        out.push_back(item.get<std::string>());
    }
    return out;
}
// Goes by how the number is stored: one held as signed or floating point is refused, not
// converted.
core::expected<std::uint64_t, BodyRefusal> count_of(const json& v) {
    if (!v.is_number_unsigned()) return core::unexpected(shape("`files`: expected an unsigned integer"));
    return v.get<std::uint64_t>();
}
}  // namespace

// Accepts {"mode":…,"files":…} or the same two values by position, [mode, files].
core::expected<remote_protocol::DezuVodoAdd, BodyRefusal> read_dezuvodo_add(std::string_view body) {
    REMOTE_TRY(parsed, parse(body));
    const auto& v = parsed.value;
    if (v.is_array()) {
        if (v.size() != 2) return core::unexpected(shape("expected [mode, files]"));
        REMOTE_TRY(mode, mode_of(v[0]));
        REMOTE_TRY(files, files_of(v[1]));
        return remote_protocol::DezuVodoAdd{mode, std::move(files)};
    }
    if (!v.is_object()) return core::unexpected(shape("expected an object"));
    Members m(parsed);
    REMOTE_TRY(mode_member, m.get("mode"));
    // Both members are fetched before either is tested for absence, so a doubled `files` is
    // reported ahead of a missing `mode`.
    REMOTE_TRY(files_member, m.get("files"));
    if (!mode_member) return core::unexpected(shape("missing field `mode`"));
    if (!files_member) return core::unexpected(shape("missing field `files`"));
    REMOTE_TRY(mode, mode_of(*mode_member));
    REMOTE_TRY(files, files_of(*files_member));
    return remote_protocol::DezuVodoAdd{mode, std::move(files)};
}

// Here `files` is an optional count, not a list: ["x"] and {"name":"x"} both give 0 files, ["x",5]
// gives 5.
core::expected<remote_protocol::DezuVodoFolder, BodyRefusal> read_dezuvodo_folder(std::string_view body) {
    REMOTE_TRY(parsed, parse(body));
    const auto& v = parsed.value;
    if (v.is_array()) {
        if (v.empty() || v.size() > 2) return core::unexpected(shape("expected [name, files]"));
        if (!v[0].is_string()) return core::unexpected(shape("`name`: expected a string"));
        std::uint64_t files = 0;
        if (v.size() == 2) {
            // `count` lives only in this block, hence the copy to the outer variable.
            REMOTE_TRY(count, count_of(v[1]));
            files = count;
        }
        return remote_protocol::DezuVodoFolder{v[0].get<std::string>(), files};
    }
    if (!v.is_object()) return core::unexpected(shape("expected an object"));
    Members m(parsed);
    REMOTE_TRY(name, m.text("name"));
    REMOTE_TRY(files_member, m.get("files"));
    std::uint64_t files = 0;
    if (files_member) {
        REMOTE_TRY(count, count_of(*files_member));
        files = count;
    }
    return remote_protocol::DezuVodoFolder{std::move(name), files};
}

void append_json_double(std::string& out, double value) {
    // JSON has no form for NaN or infinity.
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    // The shortest round-trip form of a double takes at most 24 characters, so the conversion fits
    // and `ec` is left unread.
    std::array<char, 32> buffer{};
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    std::string_view digits(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
    out += digits;
    // Keeps whole values recognisable as floating point: 2.0 is written by to_chars as "2" and
    // becomes "2.0", while 0.5 or 1e+30 stays as it is.
    if (digits.find_first_of(".e") == std::string_view::npos) out += ".0";
}

// The literals put no quotes around name and version, which rely on append_json_string for them;
// the port is written bare as a number.
std::string ping_text(const remote_protocol::Ping& ping) {
    std::string out = "{\"name\":";
    append_json_string(out, ping.name);
    out += ",\"port\":" + std::to_string(ping.port) + ",\"version\":";
    append_json_string(out, ping.version);
    out += "}";
    return out;
}

}  // namespace tolvane::server
