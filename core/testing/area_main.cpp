// The main of a test program that holds the tests of several areas (tolvane_tests with
// ONE_PROGRAM). `--area=FOLDER/` (from the source root, as `desktop/tests/model/`) keeps only the
// tests whose source lies below FOLDER, so that each area stays a test of its own for ctest (its
// name, its label, its time in the costs file) while the areas share one build. A test's file is
// the path its unit was compiled with: absolute in a unity batch, but a source compiled alone may
// be named relative to the build folder (ccache's base_dir rewrites it so), so the folder is
// matched as a whole path component sequence anywhere in it. Without `--area` the program runs
// every test, and `--gtest_filter` works as in any other test program; with it, the area's tests
// replace the filter.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    constexpr std::string_view flag = "--area=";
    std::string_view area;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.starts_with(flag)) {
            area = arg.substr(flag.size());
        } else {
            std::fprintf(stderr, "unknown argument: %s\n", argv[i]);
            return 2;
        }
    }
    if (!area.empty()) {
        std::string filter;
        const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
        for (int s = 0; s < unit.total_test_suite_count(); ++s) {
            const testing::TestSuite& suite = *unit.GetTestSuite(s);
            for (int t = 0; t < suite.total_test_count(); ++t) {
                const testing::TestInfo& test = *suite.GetTestInfo(t);
                const std::string_view file = test.file();
                const auto at = file.find(area);
                if (at != std::string_view::npos && (at == 0 || file[at - 1] == '/')) {
                    filter.append(test.test_suite_name()).append(".").append(test.name()).append(":");
                }
            }
        }
        if (filter.empty()) {
            std::fprintf(stderr, "no test lies below %.*s\n", static_cast<int>(area.size()), area.data());
            return 2;
        }
        GTEST_FLAG_SET(filter, filter);
    }
    return RUN_ALL_TESTS();
}
