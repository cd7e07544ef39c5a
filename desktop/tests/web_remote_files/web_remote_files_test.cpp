// The web remote's file set as the program installs it: every file under a name
// made from its content, the start page naming exactly the files it loads, and
// the build step that names the page program's files giving the same input the
// same names.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app_styles/app_styles.hpp"
#include "remote_page/install_web_remote.hpp"
#include "server/web_assets.hpp"
#include "support/temp_folder.hpp"

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Runs a shell command; its output, or none when it failed.
std::optional<std::string> run(const std::string& command) {
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return std::nullopt;
    std::string out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    if (::pclose(pipe) != 0) return std::nullopt;
    return out;
}

// SHA-256 of each file as CMake computes it, the build's own hash.
std::map<fs::path, std::string> sha256_of(const std::vector<fs::path>& files) {
    std::string command = "'" TOLVANE_CMAKE "' -E sha256sum";
    for (const auto& file : files) command += " '" + file.string() + "'";
    std::map<fs::path, std::string> out;
    const auto listing = run(command);
    EXPECT_TRUE(listing);
    std::istringstream lines(listing.value_or(""));
    for (std::string hash, path; lines >> hash >> path;) out[path] = hash;
    return out;
}

// "assets/{stem}-vqh{first 16 hex digits of the SHA-256}{extension}"
std::string hashed_path(const std::string& stem, const std::string& sha, const std::string& extension) {
    return "assets/" + stem + "-vqh" + sha.substr(0, 16) + extension;
}

// Every "assets/..." path that the page names as "/assets/..." or
// "/./assets/...", up to the quote or parenthesis that closes it.
std::set<std::string> named_assets(std::string_view page) {
    std::set<std::string> out;
    for (auto at = page.find("assets/"); at != std::string_view::npos; at = page.find("assets/", at + 1)) {
        const auto before = page.substr(0, at);
        if (!before.ends_with("\"/") && !before.ends_with("'/") && !before.ends_with("(/") && !before.ends_with("/./"))
            continue;
        const auto end = page.find_first_of("\"')", at);
        out.insert(std::string(page.substr(at, end - at)));
    }
    return out;
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

TEST(WebRemoteFiles, EveryFileIsNamedByItsContent) {
    const auto table = tolvane::web_remote::web_remote_files().files();
    std::map<std::string, std::string_view> by_path;
    for (const auto& file : table) EXPECT_TRUE(by_path.emplace(file.path, file.bytes).second) << "twice: " << file.path;

    // The shared assets on disk, each under its hashed name with its bytes.
    const fs::path root = TOLVANE_SHARED_UI_ASSETS;
    std::vector<fs::path> on_disk;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const auto ext = entry.path().extension();
        if (ext == ".css" || ext == ".svg" || ext == ".woff2") on_disk.push_back(entry.path());
    }
    const std::size_t sheets = shared_ui::style_sheets.size();
    ASSERT_EQ(on_disk.size(), sheets + 66u + 1u) << sheets << " sheets, 66 icons and the font";
    test_support::TempFolder temp;
    write_file(temp.path / "script", tolvane::web_remote::built_page_files().script.bytes);
    write_file(temp.path / "wasm", tolvane::web_remote::built_page_files().wasm.bytes);
    auto files = on_disk;
    files.push_back(temp.path / "script");
    files.push_back(temp.path / "wasm");
    const auto sha = sha256_of(files);
    std::set<std::string> expected{"index.html"};
    for (const auto& file : on_disk) {
        const auto path = hashed_path(file.stem().string(), sha.at(file), file.extension().string());
        expected.insert(path);
        ASSERT_TRUE(by_path.contains(path)) << file;
        EXPECT_EQ(by_path.at(path), read_file(file)) << file;
    }
    const auto script = hashed_path("remote", sha.at(temp.path / "script"), ".js");
    const auto wasm = hashed_path("remote_bg", sha.at(temp.path / "wasm"), ".wasm");
    expected.insert({script, wasm});
    std::set<std::string> actual;
    for (const auto& [path, bytes] : by_path) actual.insert(path);
    EXPECT_EQ(actual, expected);

    ASSERT_TRUE(by_path.contains(wasm));
    EXPECT_EQ(by_path.at(wasm).substr(0, 4), std::string_view("\0asm", 4));
    ASSERT_TRUE(by_path.contains(script));
    EXPECT_NE(by_path.at(script).find("createRemote"), std::string_view::npos);
}

TEST(WebRemoteFiles, TheStartPageNamesExactlyTheFilesItLoads) {
    const auto table = tolvane::web_remote::web_remote_files().files();
    ASSERT_FALSE(table.empty());
    ASSERT_EQ(table.front().path, "index.html");
    const std::string index(table.front().bytes);
    for (const char* marker : {"@APP_HEAD@", "@SCRIPT_PATH@", "@WASM_PATH@"})
        EXPECT_EQ(index.find(marker), std::string::npos) << marker;

    // The page loads the sheets, the font, the script and the module; the icons
    // are the page program's to ask for, and the head names each one only in its
    // mask rule, which the page fetches when a masked icon of it is shown.
    std::set<std::string> named;
    std::set<std::string> masks;
    for (const std::string& path : named_assets(index)) (path.ends_with(".svg") ? masks : named).insert(path);
    std::set<std::string> loaded;
    std::set<std::string> icons;
    for (const auto& file : table) {
        const std::string_view path = file.path;
        if (path.ends_with(".css") || path.ends_with(".woff2") || path.ends_with(".js") || path.ends_with(".wasm"))
            loaded.insert(std::string(path));
        if (path.ends_with(".svg")) icons.insert(std::string(path));
    }
    EXPECT_EQ(named, loaded);
    EXPECT_EQ(masks, icons);
    for (const std::string& icon : icons)
        EXPECT_NE(index.find("img.icon-mask[src=\"/" + icon + "\"]{mask-image:url(\"/" + icon + "\")}"),
                  std::string::npos)
            << icon;
    EXPECT_EQ(loaded.size(), shared_ui::style_sheets.size() + 1u + 2u);

    // The script: preloaded at the end of the head, imported by the module at the
    // end of the body.
    const auto script = tolvane::web_remote::built_page_files().script.path;
    const std::string preload =
        "<link rel=\"modulepreload\" as=\"script\" crossorigin href=\"/./" + std::string(script) + "\">\n</head>";
    EXPECT_NE(index.find(preload), std::string::npos) << index;
    const auto import = index.find("import createRemote from \"/./" + std::string(script) + "\"");
    ASSERT_NE(import, std::string::npos) << index;
    EXPECT_LT(index.find("<div id=\"main\"></div>"), import);
}

TEST(WebRemoteFiles, WithoutAFileSetEveryPathIsMissing) {
    const auto installed = tolvane::server::asset_files();
    tolvane::server::set_asset_files({});
    for (const char* path : {"/", "/index.html", "/cues/12", "/assets/main-vqh0c4d9e.css"})
        EXPECT_EQ(tolvane::server::serve_asset(path).status, 404) << path;
    tolvane::server::set_asset_files(installed);
}

// The build step on small inputs: the same bytes give the same names and
// source, a changed byte a new name; the folder it embeds from keeps only the
// current copies.
TEST(PageFilesStep, SameInputSameNamesAndAChangeRenames) {
    test_support::TempFolder temp;
    const auto& dir = temp.path;
    write_file(dir / "remote.js", "export default function createRemote() {}\n");
    write_file(dir / "remote.wasm", std::string_view("\0asm\1\0\0\0", 8));
    write_file(dir / "index.html.in", "<html>@APP_HEAD@</html>\n");
    const auto generate = [&](const std::string& out) {
        return run(std::string("'") + TOLVANE_CMAKE + "' -DSCRIPT='" + (dir / "remote.js").string() + "' -DWASM='" +
                   (dir / "remote.wasm").string() + "' -DTEMPLATE='" + (dir / "index.html.in").string() +
                   "' -DOUTPUT_DIR='" + (dir / out).string() + "' -P '" + TOLVANE_PAGE_GENERATOR + "'");
    };
    const auto names = [&](const std::string& out) {
        std::set<std::string> found;
        for (const auto& entry : fs::directory_iterator(dir / out / "files"))
            found.insert(entry.path().filename().string());
        return found;
    };

    ASSERT_TRUE(generate("a"));
    ASSERT_TRUE(generate("b"));
    const auto first = names("a");
    EXPECT_EQ(first, names("b"));
    ASSERT_EQ(first.size(), 3u);
    const auto sha = sha256_of({dir / "remote.js", dir / "remote.wasm"});
    EXPECT_TRUE(first.contains("remote-vqh" + sha.at(dir / "remote.js").substr(0, 16) + ".js"));
    EXPECT_TRUE(first.contains("remote_bg-vqh" + sha.at(dir / "remote.wasm").substr(0, 16) + ".wasm"));
    const auto source = read_file(dir / "a" / "remote_page_files.cpp");
    EXPECT_EQ(source, replace_all(read_file(dir / "b" / "remote_page_files.cpp"), "/b/files/", "/a/files/"));

    write_file(dir / "remote.wasm", std::string_view("\0asm\1\0\0\1", 8));
    ASSERT_TRUE(generate("a"));
    const auto second = names("a");
    ASSERT_EQ(second.size(), 3u);
    std::set<std::string> changed;
    std::set_symmetric_difference(first.begin(), first.end(), second.begin(), second.end(),
                                  std::inserter(changed, changed.end()));
    ASSERT_EQ(changed.size(), 2u) << "only the module is renamed";
    for (const auto& name : changed) EXPECT_TRUE(name.starts_with("remote_bg-vqh")) << name;
    const auto updated = read_file(dir / "a" / "remote_page_files.cpp");
    for (const auto& name : second) EXPECT_NE(updated.find("/files/" + name + "\\\""), std::string::npos) << name;
}

}  // namespace
