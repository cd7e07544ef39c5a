// The three-way merge of a settings save with what the file holds now.
#include <gtest/gtest.h>

#include "engine/settings/settings_merge.hpp"

using namespace tolvane::engine::settings;

namespace {

// The file as it reads whole.
SettingsRead read_whole(const Settings& s) {
    SettingsRead read{s, {}, {}};
    read.read.set();
    return read;
}

std::string keys(const std::vector<SettingsKey>& list) {
    std::string text;
    for (const auto key : list) text += std::string(text.empty() ? "" : " ") + std::string(settings_key_names[static_cast<std::size_t>(key)]);
    return text;
}

}  // namespace

// Each side's change is applied to the base; the merge must keep the file's edits and take the
// desk's, the desk's winning where both changed a key to different values.
TEST(SettingsMerge, AppliesOnlyTheDesksChangesToWhatTheFileHolds) {
    const struct {
        const char* what;
        void (*desk)(Settings&);
        void (*file)(Settings&);
        void (*expected)(Settings&);
        std::string kept;
        std::vector<ReplacedEdit> replaced;
    } cases[] = {
        {"a hand edit, then a toggle in the desk", [](Settings& s) { s.dark_mode = true; },
         [](Settings& s) { s.osc_port = 9100; }, [](Settings& s) { s.dark_mode = true, s.osc_port = 9100; }, "osc_port", {}},
        {"both changed the same key", [](Settings& s) { s.osc_port = 8200; }, [](Settings& s) { s.osc_port = 9100; },
         [](Settings& s) { s.osc_port = 8200; }, "", {{SettingsKey::osc_port, "9100", "8200"}}},
        {"both made the same change", [](Settings& s) { s.osc_port = 9100; }, [](Settings& s) { s.osc_port = 9100; },
         [](Settings& s) { s.osc_port = 9100; }, "", {}},
        {"the password is named, never quoted", [](Settings& s) { s.remote_password = "desk-pw"; },
         [](Settings& s) { s.remote_password = "file-pw"; }, [](Settings& s) { s.remote_password = "desk-pw"; }, "",
         {{SettingsKey::remote_password, "", ""}}},
        {"a list is named without its value", [](Settings& s) { s.recent_projects = {"/a.tvproject"}; },
         [](Settings& s) { s.recent_projects = {"/b.tvproject"}; }, [](Settings& s) { s.recent_projects = {"/a.tvproject"}; },
         "", {{SettingsKey::recent_projects, "", ""}}},
        {"a hand-added key and comment stay", [](Settings& s) { s.pad_view = true; },
         [](Settings& s) { s.unknown = {{SettingsKey::osc_port, "", "// moved for the new console"}, {SettingsKey::osc_port, "stage_plot", "3"}}; },
         [](Settings& s) {
             s.pad_view = true;
             s.unknown = {{SettingsKey::osc_port, "", "// moved for the new console"}, {SettingsKey::osc_port, "stage_plot", "3"}};
         },
         "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Settings base;
        base.server_port = 8080;
        Settings mine = base, file = base, expected = base;
        c.desk(mine);
        c.file(file);
        c.expected(expected);
        const auto merged = merge_settings(SettingsBase{"(server_port: 8080)", base, base}, mine, read_whole(file));
        EXPECT_EQ(settings_to_text(merged.settings).value(), settings_to_text(expected).value());
        EXPECT_EQ(keys(merged.kept), c.kept);
        EXPECT_EQ(merged.replaced, c.replaced);
    }
}

// The desk keeps running with its own values, so a later save must not take back an outside edit
// that an earlier save kept: what the desk changed is judged against its own last record.
TEST(SettingsMerge, AnOutsideEditKeptOnceIsNotUndoneByTheNextSave) {
    Settings desk;
    Settings file = desk;
    file.osc_port = 9100;
    desk.dark_mode = true;
    const auto first = merge_settings(SettingsBase{"", Settings{}, Settings{}}, desk, read_whole(file));
    ASSERT_EQ(first.settings.osc_port, 9100);
    Settings later = desk;
    later.pad_view = true;
    const auto second = merge_settings(SettingsBase{"", first.settings, desk}, later, read_whole(first.settings));
    EXPECT_EQ(second.settings.osc_port, 9100);
    EXPECT_TRUE(second.settings.pad_view);
    EXPECT_TRUE(second.settings.dark_mode);
}

// Of a damaged outside edit, a key whose value does not read keeps the desk's value.
TEST(SettingsMerge, AKeyTheFileNoLongerReadsKeepsTheDesksValue) {
    Settings desk;
    desk.server_port = 8080;
    SettingsRead theirs{Settings{}, {}, {}};
    theirs.read.set();
    theirs.read.reset(static_cast<std::size_t>(SettingsKey::server_port));
    theirs.settings.osc_port = 9100;
    const auto merged = merge_settings(SettingsBase{"", desk, desk}, desk, theirs);
    EXPECT_EQ(merged.settings.server_port, 8080);
    EXPECT_EQ(merged.settings.osc_port, 9100);
}
