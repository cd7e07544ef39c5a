/*
 * Checks the choice of compositing mode against a full truth table, and the search for a GPU
 * render node against a temporary folder filled step by step.
 */
#include "webview_shell/compositing.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace webview_shell {
namespace {

TEST(Compositing, IsTurnedOffOnlyWithoutAGpuAndWithoutTheUsersChoice) {
    struct Case {
        CompositingFacts facts;
        Compositing expected;
    };
    // Two booleans give four combinations, and only both false gives Off. A user's choice or a GPU
    // alone is enough to leave the decision to WebKit.
    const Case cases[] = {
        {{.user_chose = false, .has_gpu = false}, Compositing::Off},
        {{.user_chose = false, .has_gpu = true}, Compositing::WebKitDecides},
        {{.user_chose = true, .has_gpu = false}, Compositing::WebKitDecides},
        {{.user_chose = true, .has_gpu = true}, Compositing::WebKitDecides},
    };
    for (const Case& c : cases)
        EXPECT_EQ(choose_compositing(c.facts), c.expected) << "user chose " << c.facts.user_chose << ", gpu " << c.facts.has_gpu;
}

TEST(Compositing, ARenderNodeIsNamedRenderDAndANumber) {
    // The process id keeps test runs at the same time apart, and the removal clears what an
    // earlier run with the same id may have left.
    const auto dri = std::filesystem::temp_directory_path() / ("tolvane-dri-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dri);
    EXPECT_FALSE(has_render_node(dri)) << "a folder that is not there";
    std::filesystem::create_directories(dri);
    EXPECT_FALSE(has_render_node(dri)) << "an empty folder";
    // Empty regular files are enough because the name decides: "renderD" has no number and
    // "renderDx" has a letter in its place.
    for (const char* name : {"card0", "renderD", "renderDx", "by-path"}) std::ofstream(dri / name) << "";
    EXPECT_FALSE(has_render_node(dri)) << "only a card node and names that are not render nodes";
    std::ofstream(dri / "renderD128") << "";
    EXPECT_TRUE(has_render_node(dri));
    std::filesystem::remove_all(dri);
}

}  // namespace
}  // namespace webview_shell
