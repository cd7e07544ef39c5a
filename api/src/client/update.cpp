/*
 * Turns the update service's JSON answer into an `UpdateInfo`, rebuilds the exact text its
 * manifest signature covers, and renders release notes as HTML. `read_update_info` parses the body
 * and hands it to `from_object` or `from_array`, which both store values through `set_field` by
 * field number. Faults found on the way are thrown as `ManifestError` and become text in one
 * place, so no exception type of this reader reaches a caller. The two name tables tie numbers to
 * names by position, so their order is part of the logic.
 */
#include "api/update.hpp"

#include <fmt/format.h>

#include <array>
#include <nlohmann/json.hpp>
#include <set>
#include <vector>

#include "ascii_trim.hpp"
#include "build_identity.hpp"

namespace api {
namespace {

using nlohmann::json;

// Indexed by the enum's numeric value, so the order must match `UpdatePlatform`: `QuenbyMacos` is
// 4 and gives "quenby-macos". An entry left out would leave an empty name at the end, which would
// then match empty text.
constexpr std::array<std::string_view, update_platform_count> identifiers = {
    "macos",        "windows",        "orrinlink-plugin-macos", "orrinlink-plugin-windows",
    "quenby-macos", "quenby-windows", "saltera-macos",          "saltera-windows",
    "linux",
};

// A reading fault; the reader turns it into text with the position it knows.
struct ManifestError {
    std::string message;
};

std::string describe(const json& value) {
    switch (value.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return fmt::format("boolean `{}`", value.get<bool>());
    case json::value_t::number_integer: return fmt::format("integer `{}`", value.get<std::int64_t>());
    case json::value_t::number_unsigned: return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case json::value_t::number_float: return fmt::format("floating point `{}`", value.dump());
    // `dump` brings its own quotation marks and escapes, so no backticks are added here.
    case json::value_t::string: return fmt::format("string {}", value.dump());
    case json::value_t::array: return "sequence";
    default: return "map";
    }
}

[[noreturn]] void invalid_type(const json& value, std::string_view expected) {
    throw ManifestError{fmt::format("invalid type: {}, expected {}", describe(value), expected)};
}

// The parser stores non-negative integers as unsigned and negative ones as signed. The library's
// signed test is also true for unsigned numbers, so the unsigned case must come first. -1 gives
// "invalid value: integer `-1`, expected u64", while 1.5 is an invalid type.
std::uint64_t read_u64(const json& value) {
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    if (value.is_number_integer()) {
        throw ManifestError{fmt::format("invalid value: {}, expected u64", describe(value))};
    }
    invalid_type(value, "u64");
}

std::string read_string(const json& value) {
    if (!value.is_string()) invalid_type(value, "a string");
    return value.get<std::string>();
}

std::string expected_variants() {
    std::string out = "one of ";
    for (std::size_t i = 0; i < identifiers.size(); ++i) {
        if (i > 0) out += ", ";
        out += fmt::format("`{}`", identifiers[i]);
    }
    return out;
}

UpdatePlatform read_variant(const std::string& text) {
    if (auto platform = platform_from_identifier(text)) return *platform;
    throw ManifestError{fmt::format("unknown variant `{}`, expected {}", text, expected_variants())};
}

// Accepts null, a plain identifier, or an object with one key whose value is null, so "linux" and
// {"linux": null} mean the same. Null leaves the platform unset, and such a manifest later has no
// signing text.
std::optional<UpdatePlatform> read_platform(const json& value) {
    if (value.is_null()) return std::nullopt;
    if (value.is_string()) return read_variant(value.get<std::string>());
    if (value.is_object() && value.size() == 1 && value.begin().value().is_null()) {
        return read_variant(value.begin().key());
    }
    invalid_type(value, "enum UpdatePlatform");
}

std::optional<std::string> read_optional_string(const json& value) {
    if (value.is_null()) return std::nullopt;
    return read_string(value);
}

// The position is the field number used by `set_field` and also the element's place in the array
// form. The first six are required; the last three may be absent.
constexpr std::array<std::string_view, 9> field_names = {
    "version_epoch", "version_display", "filename", "size", "sha256", "signature", "notes", "platform", "manifest_signature",
};

// The case numbers follow `field_names`. The last field is the default case, so a name added to
// the table needs its own case or it would land in `manifest_signature`.
void set_field(UpdateInfo& info, std::size_t field, const json& value) {
    switch (field) {
    case 0: info.version_epoch = read_u64(value); break;
    case 1: info.version_display = read_string(value); break;
    case 2: info.filename = read_string(value); break;
    case 3: info.size = read_u64(value); break;
    case 4: info.sha256 = read_string(value); break;
    case 5: info.signature = read_string(value); break;
    case 6: info.notes = read_string(value); break;
    case 7: info.platform = read_platform(value); break;
    default: info.manifest_signature = read_optional_string(value); break;
    }
}

// Unknown keys are passed over. The parsed object iterates in key order, not in the order sent, so
// with both `filename` and `size` of the wrong type the fault named is the one in `filename`.
UpdateInfo from_object(const json& object) {
    UpdateInfo info;
    std::array<bool, field_names.size()> seen{};
    for (const auto& [key, value] : object.items()) {
        for (std::size_t i = 0; i < field_names.size(); ++i) {
            if (key != field_names[i]) continue;
            set_field(info, i, value);
            seen[i] = true;
        }
    }
    // Runs after all values were read, so a wrong type is reported before a missing field. Missing
    // ones are named in table order, one at a time.
    for (std::size_t i = 0; i < 6; ++i) {
        if (!seen[i]) throw ManifestError{fmt::format("missing field `{}`", field_names[i])};
    }
    return info;
}

// Elements can be left off only from the end: seven elements stop after `notes`, and five fail
// with "invalid length 5".
UpdateInfo from_array(const json& array) {
    if (array.size() < 6 || array.size() > field_names.size()) {
        throw ManifestError{fmt::format("invalid length {}, expected struct UpdateInfo with 9 elements", array.size())};
    }
    UpdateInfo info;
    for (std::size_t i = 0; i < array.size(); ++i) set_field(info, i, array[i]);
    return info;
}

// Line and column (1-based) of the end of `text`, where a record-level fault is found.
std::string end_position(std::string_view text) {
    std::size_t line = 1, column = 0;
    for (char c : text) {
        if (c == '\n') {
            ++line;
            column = 0;
        } else {
            ++column;
        }
    }
    return fmt::format("at line {} column {}", line, column);
}

void append_json_string(std::string& out, std::string_view text) {
    out += '"';
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case 0x08: out += "\\b"; break;
        case 0x09: out += "\\t"; break;
        case 0x0A: out += "\\n"; break;
        case 0x0C: out += "\\f"; break;
        case 0x0D: out += "\\r"; break;
        default:
            if (c < 0x20) {
                out += fmt::format("\\u00{:02x}", c);
            } else {
                out += ch;
            }
        }
    }
    out += '"';
}

}  // namespace

std::string_view platform_identifier(UpdatePlatform platform) { return identifiers[static_cast<std::size_t>(platform)]; }

std::optional<UpdatePlatform> platform_from_identifier(std::string_view text) {
    for (std::size_t i = 0; i < identifiers.size(); ++i) {
        if (identifiers[i] == text) return static_cast<UpdatePlatform>(i);
    }
    return std::nullopt;
}

// Built on the first call and kept for the life of the process, so callers may hold the reference.
const UpdateClientConfig& update_client_config() {
    static const UpdateClientConfig config{
        .product_name = "Tolvane",
        .product_id = "tolvane",
        .server_url_variable = "TOLVANE_SERVER_URL",
        .version_display = build_identity::version_display,
        .version_epoch = build_identity::version_epoch,
        .platform = UpdatePlatform::Linux,
        .release_public_key = build_identity::release_public_key,
        .built_in_server_url = build_identity::server_url,
    };
    return config;
}

core::expected<UpdateInfo, std::string> read_update_info(std::string_view body) {
    // Keys are checked for repeats while parsing: the parsed object keeps only one of them.
    std::vector<std::set<std::string>> keys_at_depth;
    std::optional<std::string> duplicate;
    // The parser reports an object's start at its own depth and its keys one deeper, hence `level
    // - 1`: the outermost object starts at 0 and its keys arrive at 1, both using set 0.
    auto callback = [&](int depth, json::parse_event_t event, json& parsed) {
        const auto level = static_cast<std::size_t>(depth);
        if (event == json::parse_event_t::object_start) {
            if (keys_at_depth.size() <= level) keys_at_depth.resize(level + 1);
            // Objects that follow each other at one depth share a set; without clearing it, the
            // second of two array elements with the same key would count as a repeat.
            keys_at_depth[level].clear();
        } else if (event == json::parse_event_t::key && level >= 1 && level <= keys_at_depth.size()) {
            auto& keys = keys_at_depth[level - 1];
            if (!keys.insert(parsed.get<std::string>()).second && !duplicate) duplicate = parsed.get<std::string>();
        }
        // True keeps the value; the callback only watches.
        return true;
    };
    try {
        json document = json::parse(body.begin(), body.end(), callback);
        // Comes before any field is read, so a repeated key wins over a missing field or a wrong
        // type. Repeats inside nested values count as well.
        if (duplicate) throw ManifestError{fmt::format("duplicate field `{}`", *duplicate)};
        if (document.is_object()) return from_object(document);
        if (document.is_array()) return from_array(document);
        invalid_type(document, "struct UpdateInfo");
    } catch (const ManifestError& e) {
        // Only these faults need a position added; the library's own message is passed on as it is
        // below.
        return core::unexpected(fmt::format("{} {}", e.message, end_position(body)));
    } catch (const json::exception& e) {
        return core::unexpected(std::string(e.what()));
    }
}

// Whatever alters one byte here, be it field order, spacing or escaping, makes existing manifest
// signatures fail. The text begins {"platform":"linux","version_epoch":7, with no white space
// between the parts.
std::optional<std::string> manifest_signing_text(const UpdateInfo& info) {
    if (!info.platform) return std::nullopt;
    std::string out = "{\"platform\":";
    append_json_string(out, platform_identifier(*info.platform));
    out += fmt::format(",\"version_epoch\":{},\"version_display\":", info.version_epoch);
    append_json_string(out, info.version_display);
    out += ",\"filename\":";
    append_json_string(out, info.filename);
    out += fmt::format(",\"size\":{},\"sha256\":", info.size);
    append_json_string(out, info.sha256);
    out += '}';
    return out;
}

// Works in one pass over the input, so the ampersands it inserts are not escaped again: "a<b"
// becomes "a&lt;b".
std::string html_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '"': out += "&quot;"; break;
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

// Goes line by line with two pieces of state: the paragraph gathered so far, already escaped, and
// whether a list is open. The lines "# New", "- a", "x", "y" give
// "<h1>New</h1><ul><li>a</li></ul><p>x<br>y</p>".
std::string release_notes_html(std::string_view notes) {
    std::string out;
    std::string paragraph;
    bool list_open = false;
    auto close_paragraph = [&] {
        if (paragraph.empty()) return;
        out += "<p>" + paragraph + "</p>";
        paragraph.clear();
    };
    std::size_t start = 0;
    while (start < notes.size()) {
        std::size_t end = notes.find('\n', start);
        std::string_view line = notes.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        start = end == std::string_view::npos ? notes.size() : end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Trimming comes before the marker tests, so indented items join the same flat list, and a
        // lone "- " shrinks to "-" and is plain text rather than an empty item.
        line = detail::trim_ascii_space(line);

        if (line.size() >= 2 && (line.starts_with("- ") || line.starts_with("* "))) {
            // The paragraph is still held back in its buffer; without this the list would come out
            // ahead of the text before it.
            close_paragraph();
            if (!list_open) out += "<ul>";
            list_open = true;
            out += "<li>" + html_escape(line.substr(2)) + "</li>";
            continue;
        }
        // Any line that is no item ends the list, a blank one too, so items parted by a blank line
        // form two lists.
        if (list_open) out += "</ul>";
        list_open = false;
        if (line.empty()) {
            close_paragraph();
            continue;
        }
        bool heading = false;
        // The marker includes its space, so "## x" matches level 2 alone, and "#### x" or "#x"
        // stays literal text.
        for (int level = 3; level >= 1 && !heading; --level) {
            const std::string marker = std::string(static_cast<std::size_t>(level), '#') + " ";
            if (line.starts_with(marker) && line.size() > marker.size()) {
                close_paragraph();
                out += fmt::format("<h{0}>{1}</h{0}>", level, html_escape(line.substr(marker.size())));
                heading = true;
            }
        }
        if (heading) continue;
        if (!paragraph.empty()) paragraph += "<br>";
        paragraph += html_escape(line);
    }
    // At most one of these two has anything to close, since opening a list ends the paragraph and
    // a text line ends the list.
    if (list_open) out += "</ul>";
    close_paragraph();
    return out;
}

}  // namespace api
