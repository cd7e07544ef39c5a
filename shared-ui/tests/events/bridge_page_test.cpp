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

#include "../support/node_page_check.hpp"

namespace {

TEST(BridgePage, TheScriptsBehaveInAPageDouble) {
#ifndef TOLVANE_NODE
    GTEST_SKIP() << "node is not installed";
#else
    const std::string check = test_support::read_check_file(BRIDGE_PAGE_CHECK);
    ASSERT_FALSE(check.empty()) << BRIDGE_PAGE_CHECK;

    // The scripts of the keys the check installs, as the C++ side formats them.
    std::string program = "const scripts = { listener: (key) => ({";
    std::string removal = "}[key]), removal: (key) => ({";
    for (const char* key : {"k1", "k2", "mac", "never-installed"}) {
        program += reactive::script_json_string(key) + ": " + reactive::script_json_string(shared_ui::events::listener_script(key)) + ",";
        removal += reactive::script_json_string(key) + ": " + reactive::script_json_string(shared_ui::events::removal_script(key)) + ",";
    }
    program += removal + "}[key]) };\n" + check;

    const test_support::NodeRun run = test_support::run_node_program(TOLVANE_NODE, program, "bridge-page");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("all page checks passed"), std::string::npos) << run.output;
#endif
}

}  // namespace
