// The bridge's page scripts run in a page double under node (bridge_page_check.js): the keydown
// rules, the other listeners, the progress animation, blur on mousedown and two installations
// removed one after the other.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "events/key_events.hpp"
#include "reactive/mounted_element.hpp"

namespace {

TEST(BridgePage, TheScriptsBehaveInAPageDouble) {
#ifndef TOLVANE_NODE
    GTEST_SKIP() << "node is not installed";
#else
    std::ifstream check_file(BRIDGE_PAGE_CHECK);
    ASSERT_TRUE(check_file) << BRIDGE_PAGE_CHECK;
    std::stringstream check;
    check << check_file.rdbuf();

    // The scripts of the keys the check installs, as the C++ side formats them.
    std::string program = "const scripts = { listener: (key) => ({";
    std::string removal = "}[key]), removal: (key) => ({";
    for (const char* key : {"k1", "k2", "mac", "never-installed"}) {
        program += reactive::script_json_string(key) + ": " + reactive::script_json_string(shared_ui::events::listener_script(key)) + ",";
        removal += reactive::script_json_string(key) + ": " + reactive::script_json_string(shared_ui::events::removal_script(key)) + ",";
    }
    program += removal + "}[key]) };\n" + check.str();

    const auto path = std::filesystem::temp_directory_path() / ("bridge-page-" + std::to_string(::getpid()) + ".js");
    std::ofstream(path) << program;
    const std::string command = std::string(TOLVANE_NODE) + " " + path.string() + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    const int status = ::pclose(pipe);
    std::filesystem::remove(path);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("all page checks passed"), std::string::npos) << output;
#endif
}

}  // namespace
