/*
 * Reads OSC presets, text files of labelled addresses under headings, from one folder of the
 * user's configuration. Listing turns the folder's file names into preset names; loading scans the
 * folder again for the file that yields the wanted name, then reads, checks and parses it. Both go
 * through the same name rule. Parsing needs no file and skips bad lines one by one, so one typing
 * error does not cost the whole preset.
 */
#include "engine/osc_preset.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/debug_quote.hpp"
#include "core/log.hpp"
#include "core/read_regular_file.hpp"
#include "core/utf8.hpp"
#include "engine/text.hpp"
#include "engine/user_folders.hpp"

namespace tolvane::engine {
namespace {

constexpr std::string_view osc_preset_log_target = "Tolvane::engine::osc_preset";
constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
constexpr std::string_view presets_folder = "osc presets";

// Counts without overlap, going on after each match. `part` must not be empty: the search would
// then find the same place forever.
std::size_t count_of(std::string_view text, std::string_view part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

std::optional<OscPresetEntry> parse_entry(std::string_view line) {
    OscPresetEntry entry;
    // Tested before "=", so an address that itself holds one stays whole: "/a=b" is both label and
    // address. "Go = /go/{}" is split at its first "=" into "Go" and "/go/{}".
    if (line.starts_with('/')) {
        entry.label = entry.address = std::string(line);
    } else if (const auto equals = line.find('='); equals != std::string_view::npos) {
        entry.label = std::string(trim_unicode_space(line.substr(0, equals)));
        entry.address = std::string(trim_unicode_space(line.substr(equals + 1)));
    } else {
        entry.label = entry.address = std::string(line);
    }
    // Also turns away plain words from the last branch, which have no leading "/". An address may
    // hold "{}" once or not at all.
    if (entry.address.empty() || entry.address.front() != '/' || count_of(entry.address, "{}") > 1) return std::nullopt;
    return entry;
}

// The preset name a folder entry stands for: its stem by the last ".", when exactly "txt" (any
// case) follows and the stem is valid UTF-8; a name whose only "." comes first has none. Listing
// and loading both judge entries by this, so a listed name always leads back to its file.
std::optional<std::string_view> preset_name_of(std::string_view file_name) {
    const auto dot = file_name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    const std::string_view stem = file_name.substr(0, dot);
    const std::string_view extension = file_name.substr(dot + 1);
    // The size check must come before the three letters are indexed below.
    if (extension.size() != 3 || !core::is_valid_utf8(stem)) return std::nullopt;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c; };
    if (lower(extension[0]) != 't' || lower(extension[1]) != 'x' || lower(extension[2]) != 't') return std::nullopt;
    return stem;
}

// The extension may be in any case but the name must match byte for byte: "Main.TXT" is the file
// of "Main", not of "main".
bool is_preset_file_of(const std::string& file_name, std::string_view name) {
    const auto stem = preset_name_of(file_name);
    return stem && *stem == name;
}

// A preset is a page of labelled addresses; anything longer is no preset.
constexpr std::size_t max_preset_file_size = std::size_t{1} << 20;

}  // namespace

// A returned preset has at least one group, and each group at least one entry. Headings with the
// same name stay separate groups.
std::optional<OscPreset> parse_osc_preset(std::string_view text) {
    while (text.starts_with(byte_order_mark)) text.remove_prefix(byte_order_mark.size());
    OscPreset groups;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The last line may lack its newline; the rest of the text is then taken, which ends the
        // loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        line = trim_unicode_space(line);
        if (line.empty() || line.starts_with('#')) continue;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            groups.push_back({std::string(trim_unicode_space(line.substr(1, line.size() - 2))), {}});
            continue;
        }
        auto entry = parse_entry(line);
        if (!entry) {
            TLOG_WARN(osc_preset_log_target, "OSC preset: skipped line {}", core::debug_quoted(line));
            continue;
        }
        // Entries ahead of the first heading need a group to go into, since back() on an empty
        // vector is undefined.
        if (groups.empty()) groups.push_back({"Messages", {}});
        groups.back().entries.push_back(std::move(*entry));
    }
    // Done only after the last line, because a heading cannot be known to be empty before the next
    // one or the end.
    std::erase_if(groups, [](const OscPresetGroup& g) { return g.entries.empty(); });
    if (groups.empty()) return std::nullopt;
    return groups;
}

// `name` is only compared with the folder's entries and never joined to a path, so a name holding
// "/" matches nothing.
std::optional<OscPreset> load_osc_preset(std::string_view name) {
    if (name.empty()) return std::nullopt;
    const auto folder = config_subdir(std::string(presets_folder));
    if (!folder) return std::nullopt;
    std::error_code error;
    std::filesystem::directory_iterator entries(*folder, error);
    if (error) return std::nullopt;
    std::optional<std::filesystem::path> found;
    for (const auto end = std::filesystem::directory_iterator(); entries != end; entries.increment(error)) {
        if (error) return std::nullopt;
        // Directory order is unspecified: if "a.txt" and "a.TXT" both exist, the first one met is
        // loaded.
        if (is_preset_file_of(entries->path().filename().string(), name)) {
            found = entries->path();
            break;
        }
    }
    if (!found) return std::nullopt;
    const auto text = core::read_regular_file(*found, max_preset_file_size);
    if (!text) {
        TLOG_WARN(osc_preset_log_target, "OSC preset {}: cannot read {}: {}", core::debug_quoted(name), found->string(),
                  text.error().reason(max_preset_file_size));
        return std::nullopt;
    }
    if (!core::is_valid_utf8(*text)) return std::nullopt;
    return parse_osc_preset(*text);
}

std::vector<std::string> list_osc_preset_names() {
    std::vector<std::string> names;
    const auto folder = config_subdir(std::string(presets_folder));
    if (!folder) return names;
    std::error_code error;
    std::filesystem::directory_iterator entries(*folder, error);
    if (error) return names;
    for (const auto end = std::filesystem::directory_iterator(); entries != end; entries.increment(error)) {
        if (error) break;
        // The raw bytes of the name: a name that is not UTF-8 is skipped, never converted.
        const std::string file_name = entries->path().filename().native();
        if (const auto stem = preset_name_of(file_name)) names.emplace_back(*stem);
    }
    // Directory order is arbitrary, so the names are sorted, by bytes: "Zoo" comes before "alpha".
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace tolvane::engine
