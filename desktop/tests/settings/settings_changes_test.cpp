// The rules of settings changes that do not need the store.
#include <gtest/gtest.h>

#include "engine/settings/settings_changes.hpp"

using namespace tolvane::engine::settings;
using Paths = std::vector<std::filesystem::path>;

TEST(RecentProjects, EqualPathMovesToTheFrontInItsNewSpelling) {
    Settings s;
    s.recent_projects = {"b", "C:/Shows/a.tvproject", "c", "d", "e"};
    // Slash and backslash count as the same separator, so this is the second entry again: it moves
    // to the front and the list stays at five.
    remember_recent_project(s, "C:\\Shows\\a.tvproject");
    EXPECT_EQ(s.recent_projects, (Paths{"C:\\Shows\\a.tvproject", "b", "c", "d", "e"}));
    EXPECT_EQ(s.last_project, std::filesystem::path("C:\\Shows\\a.tvproject"));

    // A drive letter matches in either case, so the entry is replaced and not added. The folder
    // name "shows" in the next call does not match "Shows", so that path is new and "e" drops off
    // the end.
    remember_recent_project(s, "c:\\Shows\\a.tvproject");
    EXPECT_EQ(s.recent_projects.front(), "c:\\Shows\\a.tvproject");
    EXPECT_EQ(s.recent_projects.size(), 5u);
    remember_recent_project(s, "C:\\shows\\a.tvproject");
    EXPECT_EQ(s.recent_projects, (Paths{"C:\\shows\\a.tvproject", "c:\\Shows\\a.tvproject", "b", "c", "d"}))
        << "folder names differing in case are different paths";
}

TEST(RecentProjects, ListIsCutToFive) {
    Settings s;
    // A stored list may be longer than five. The new path goes in front and the cut then leaves
    // "1" to "4" behind it.
    s.recent_projects = {"1", "2", "3", "4", "5", "6", "7"};
    remember_recent_project(s, "/new");
    EXPECT_EQ(s.recent_projects, (Paths{"/new", "1", "2", "3", "4"}));
    // Without a path this clears last_project and leaves the recent list alone.
    set_last_project(s);
    EXPECT_FALSE(s.last_project);
    EXPECT_EQ(s.recent_projects.size(), 5u);
}

TEST(RecentProjects, PathThatTheFileCannotHoldIsNotRemembered) {
    Settings s;
    s.recent_projects = {"/a"};
    s.last_project = "/a";
    // A lone \xe9 is not valid UTF-8, and the writer refuses such paths. Remembering it would make
    // each later save fail, so both fields must stay as they were.
    remember_recent_project(s, "/shows/caf\xe9.tvproject");
    EXPECT_EQ(s.recent_projects, (Paths{"/a"}));
    EXPECT_EQ(s.last_project, std::filesystem::path("/a"));
    EXPECT_TRUE(settings_to_text(s)) << "the settings can still be saved";
}

TEST(RecentProjects, ComponentWiseEquality) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    // Repeated and trailing separators and an inner "." do not count, and a drive letter's case
    // does not either. A leading "." does count, ".." is not resolved, and the case of other names
    // matters.
    const Case cases[] = {
        {"/shows/a.tvproject", "/shows//a.tvproject", true},
        {"/shows/", "/shows", true},
        {"/shows/./a", "/shows/a", true},
        {"C:\\Shows\\a", "c:/Shows/a", true},
        {"/shows/a", "shows/a", false},
        {"./a", "a", false},
        {"/Shows/a", "/shows/a", false},
        {"/shows/../a", "/a", false},
    };
    for (const auto& c : cases) EXPECT_EQ(same_project_path(c.a, c.b), c.same) << c.a << " vs " << c.b;
}

TEST(GeneralPage, ResetPutsBackThirteenKeysOnly) {
    Settings s;
    // The thirteen assignments from here to backup_mode are what the reset undoes. The four after
    // them must survive, so they are repeated in the expected record, and comparing whole records
    // also catches a reset that touches too much.
    s.dark_mode = true;
    s.ui_size = UiSize::Tiny;
    s.select_next_cue_on_play = false;
    s.multiplay = false;
    s.cue_text_visibility = CueTextVisibility::Show;
    s.normalize_loudness_on_import = false;
    s.target_loudness = -10.0;
    s.trim_silence_on_import = false;
    s.silence_threshold_db = -30.0;
    s.buffer_size = 64;
    s.preferred_samplerate = 96000;
    s.decode_ahead_time = core::Duration::from_secs(10);
    s.backup_mode = BackupMode::Redundant;
    s.server_port = 8080;
    s.remote_password = "pw";
    s.pad_view = true;
    s.recent_projects = {"/a"};
    Settings expected;
    expected.server_port = 8080;
    expected.remote_password = "pw";
    expected.pad_view = true;
    expected.recent_projects = {"/a"};
    reset_general_settings(s);
    EXPECT_EQ(s, expected);
}

TEST(ControlTexts, NumbersPortsAndOptions) {
    EXPECT_EQ(parse_choice_u32("+256"), 256u);
    EXPECT_EQ(parse_choice_u32("4294967295"), 4294967295u);
    // One leading plus sign is accepted but needs digits after it. Spaces are refused here, unlike
    // in parse_port, and 4294967296 is one more than 32 bits hold.
    for (const char* bad : {"", "+", "-", "-1", " 256", "256 ", "4294967296", "25a"}) {
        EXPECT_FALSE(parse_choice_u32(bad)) << '"' << bad << '"';
    }
    EXPECT_EQ(parse_port(" 8080 "), 8080);
    // The text starts with an ideographic space and a tab and ends with a no-break space. 65535 is
    // the highest port accepted; 0 is refused below.
    EXPECT_EQ(parse_port("\xe3\x80\x80\t65535\xc2\xa0"), 65535) << "Unicode white space is trimmed";
    for (const char* bad : {"0", "65536", "-1", "80a", "", " "}) EXPECT_FALSE(parse_port(bad)) << '"' << bad << '"';

    // Target loudness is limited to -36 to -6 and the silence threshold to -90 to -20. A value
    // inside the range passes through unrounded, as -23.5 shows.
    EXPECT_EQ(limit_target_loudness(-3.0), -6.0);
    EXPECT_EQ(limit_target_loudness(-40.0), -36.0);
    EXPECT_EQ(limit_target_loudness(-23.5), -23.5);
    EXPECT_EQ(limit_silence_threshold(-10.0), -20.0);
    EXPECT_EQ(limit_silence_threshold(-100.0), -90.0);

    EXPECT_EQ(cue_text_visibility_from_option("Show"), CueTextVisibility::Show);
    EXPECT_EQ(cue_text_visibility_from_option("Hide"), CueTextVisibility::Hide);
    // Options match by exact spelling: "show" in lower case gives Dynamic, not Show.
    EXPECT_EQ(cue_text_visibility_from_option("show"), CueTextVisibility::Dynamic);
}
