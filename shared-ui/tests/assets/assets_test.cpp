// The embedded asset table: every file is there byte for byte under a name made from its hash,
// and the icons the controls name resolve.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "assets/assets.hpp"

namespace {

std::string read_file(const std::filesystem::path& path) {
    // Binary mode keeps line ends as they are on disk, which the byte comparison needs. A file
    // that cannot be opened reads as empty.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Collects the paths on disk and those in the table separately and compares the sets at the end,
// so a file missing from the table and an entry without a file both fail.
TEST(Assets, EveryFileIsEmbeddedByteForByteUnderItsHashedName) {
    const std::filesystem::path root = TOLVANE_SHARED_UI_ASSETS;
    std::set<std::string> on_disk;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const auto ext = entry.path().extension();
        if (ext == ".css" || ext == ".svg" || ext == ".woff2") {
            // The generic form has forward slashes on each platform, as the table's source paths
            // do.
            on_disk.insert(std::filesystem::relative(entry.path(), root).generic_string());
        }
    }
    std::set<std::string> embedded;
    std::set<std::string> names;
    for (const auto& a : shared_ui::embedded_asset_list()) {
        SCOPED_TRACE(std::string(a.source));
        embedded.insert(std::string(a.source));
        names.insert(std::string(a.served_name));
        EXPECT_EQ(a.bytes, read_file(root / a.source));
        const auto stem = std::filesystem::path(a.source).stem().string();
        const auto ext = std::filesystem::path(a.source).extension().string();
        const std::string_view name = a.served_name;
        // Stem, "-vqh" (4), 16 lowercase hex digits and extension: "minus.svg" gives 5 + 4 + 16 +
        // 4 = 29. This one asserts because substr() below would throw on a name shorter than the
        // stem and marker.
        ASSERT_EQ(name.size(), stem.size() + 4 + 16 + ext.size());
        EXPECT_TRUE(name.starts_with(stem + "-vqh") && name.ends_with(ext));
        EXPECT_EQ(name.substr(stem.size() + 4, 16).find_first_not_of("0123456789abcdef"), std::string_view::npos);
        // Compares addresses: a lookup must return the table's own entry, not a copy with equal
        // contents.
        EXPECT_EQ(&shared_ui::asset(a.source), &a);
    }
    EXPECT_EQ(embedded, on_disk);
    // A set drops duplicates, so two files sharing a served name would leave this set smaller.
    EXPECT_EQ(names.size(), embedded.size()) << "served names are unique";
    EXPECT_TRUE(embedded.contains("fonts/InterVariable.woff2"));
}

TEST(Assets, ServedPathAndIcons) {
    const auto& minus = shared_ui::asset("icons/minus.svg");
    EXPECT_EQ(shared_ui::served_path(minus), "/assets/" + std::string(minus.served_name));
    // The 65 icons the controls and windows show, and the button's chevron.
    for (const char* icon :
         {"alarm-clock", "alarm-clock-off", "align-justify", "audio-lines", "ban", "bell", "binary", "check", "chart-line",
          "chevron-left", "chevron-right", "chevrons-up", "circle-help", "clock", "corner-down-left", "dot", "drum",
          "ellipsis", "eye", "eye-off", "file-output", "file-x", "flip-horizontal-2", "folder", "grid-2x2", "layers",
          "letter-text", "list", "list-plus", "lock", "mail-x", "map-pin-plus", "map-pin-x", "maximize", "minus", "moon",
          "move-diagonal", "picture-in-picture-2", "pin", "play", "plus", "radio-tower", "refresh-cw", "repeat",
          "rotate-ccw", "settings", "shuffle", "sliders-horizontal", "square", "sun", "tags", "telescope",
          "text-cursor-input", "timer", "triangle-alert", "undo-2", "volume-2", "volume-x", "wifi", "wifi-off", "x", "zap",
          "zap-off", "zoom-in", "zoom-out", "chevron-down"}) {
        const auto& a = shared_ui::asset(std::string("icons/") + icon + ".svg");
        // Searches the file's content, so an icon drawn on another grid fails here even though its
        // name resolves.
        EXPECT_NE(a.bytes.find("viewBox=\"0 0 24 24\""), std::string_view::npos) << icon;
    }
}

// The WebAssembly build has no death tests (no fork under node): there it reports the case as
// unsupported.
TEST(AssetsDeathTest, AnUnknownPathEndsTheProgramNamingIt) {
    // The second argument is a pattern searched for in the error output of the ended process, so
    // the message must contain the path asked for.
    EXPECT_DEATH_IF_SUPPORTED((void)shared_ui::asset("icons/no-such-icon.svg"), "icons/no-such-icon.svg");
}

}  // namespace
