#pragma once
// OSC preset files: labelled OSC addresses under headings, kept as "<name>.txt" in the
// "osc presets" folder of the per-user configuration folder.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::engine {

struct OscPresetEntry {
    std::string label;
    std::string address;  // starts with "/", at most one "{}"
    friend bool operator==(const OscPresetEntry&, const OscPresetEntry&) = default;
};

struct OscPresetGroup {
    std::string name;
    std::vector<OscPresetEntry> entries;  // never empty in a returned preset
    friend bool operator==(const OscPresetGroup&, const OscPresetGroup&) = default;
};

// Never empty.
using OscPreset = std::vector<OscPresetGroup>;

// The text of a preset file as groups (empty groups removed); none when nothing is left.
std::optional<OscPreset> parse_osc_preset(std::string_view text);
// Finds "<name>.txt" (extension in any case) in the presets folder and parses it.
std::optional<OscPreset> load_osc_preset(std::string_view name);
// The names (stems) of the preset files in that folder, sorted by their bytes; sub-folders are not
// entered and names that are not UTF-8 are skipped. Empty when the folder cannot be made or read.
std::vector<std::string> list_osc_preset_names();

}  // namespace tolvane::engine
