#pragma once
// Saving settings beside other writers: an editor, a dotfiles tool or the user by hand may change
// "settings.ron" while the desk runs. Before a save the writer reads the file again and applies
// to what it holds now only what the operator changed in the desk since the desk last read or
// wrote it (a three-way merge, key by key); every other key, unknown keys and hand comments keep
// the file's text. A key changed on both sides takes the desk's value, and the operator is told
// which edit of the file it replaced.
//
// Pure functions; any thread (the settings writer's in the desk).
#include <optional>
#include <string>
#include <vector>

#include "engine/settings/settings.hpp"

namespace tolvane::engine::settings {

// What the desk last read from or wrote to the settings file: the ground of the next merge.
struct SettingsBase {
    std::optional<std::string> bytes;  // none: there was no file
    Settings file;                     // the file's values then (limited to their ranges)
    Settings desk;                     // the desk's record then
};

// An edit made outside the desk that the desk's own change of the same key replaced.
struct ReplacedEdit {
    SettingsKey key;
    std::string file_value;  // as the file wrote it; empty for the remote password
    std::string desk_value;  // the same
    friend bool operator==(const ReplacedEdit&, const ReplacedEdit&) = default;
};

struct MergedSettings {
    Settings settings;                   // what is to be written
    std::vector<SettingsKey> kept;       // keys whose outside edit is kept
    std::vector<ReplacedEdit> replaced;  // keys whose outside edit the desk's change replaced
};

// `theirs` is the file as it reads now (values limited to their ranges). A key the file holds no
// readable value of keeps the desk's value.
MergedSettings merge_settings(const SettingsBase& base, const Settings& mine, const SettingsRead& theirs);

// "settings.ron was changed outside the desk while it ran. Its changes were kept, but where you
// changed the same setting in the desk your value replaced the file's: osc_port 9100 (now 8200)".
std::string replaced_edits_notice(const std::string& file, const std::vector<ReplacedEdit>& replaced);

// Whether the key's value is the same in both records.
bool same_value(const Settings& a, const Settings& b, SettingsKey key);

}  // namespace tolvane::engine::settings
