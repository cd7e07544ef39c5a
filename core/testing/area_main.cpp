// The main of a test program that holds the tests of several areas (tolvane_tests with
// ONE_PROGRAM, a folder's window tests). `--area=AREA[:AREA...]`, each a folder (ending in `/`)
// or a source file from the source root (`desktop/tests/model/`,
// `desktop/window-tests/tags_window_test.cpp`), keeps only the tests whose source is or lies
// below one of them, so that each area stays a test of its own for ctest (its name, its label,
// its time in the costs file) while the areas share one build. A test's file is the path its unit
// was compiled with: absolute in a unity batch, but a source compiled alone may be named relative
// to the build folder (ccache's base_dir rewrites it so), so an area is matched as a whole path
// component sequence anywhere in it. Without `--area` the program runs every test, and
// `--gtest_filter` works as in any other test program; with it, the area's tests replace the
// filter.
// `--check-areas=AREA:AREA...` (every area ctest runs) runs nothing: it names each test that lies
// in none of them, and so would run in no area's test, and fails if there is one.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Whether `file` is `area` or lies below it: `area` as whole path components, ending the path
// unless it names a folder.
bool lies_below(std::string_view file, std::string_view area) {
    for (auto at = file.find(area); at != std::string_view::npos; at = file.find(area, at + 1)) {
        const bool starts = at == 0 || file[at - 1] == '/';
        const bool ends = area.ends_with('/') || at + area.size() == file.size();
        if (starts && ends) {
            return true;
        }
    }
    return false;
}

bool lies_below_any(std::string_view file, const std::vector<std::string_view>& areas) {
    for (const std::string_view area : areas) {
        if (lies_below(file, area)) {
            return true;
        }
    }
    return false;
}

void for_each_test(const std::function<void(const testing::TestInfo&)>& visit) {
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    for (int s = 0; s < unit.total_test_suite_count(); ++s) {
        const testing::TestSuite& suite = *unit.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            visit(*suite.GetTestInfo(t));
        }
    }
}

std::vector<std::string_view> split_areas(std::string_view list) {
    std::vector<std::string_view> areas;
    while (!list.empty()) {
        const auto end = list.find(':');
        if (end != 0) {
            areas.push_back(list.substr(0, end));
        }
        list = end == std::string_view::npos ? std::string_view{} : list.substr(end + 1);
    }
    return areas;
}

int check_areas(const std::vector<std::string_view>& areas) {
    int tests = 0;
    int outside = 0;
    for_each_test([&](const testing::TestInfo& test) {
        ++tests;
        if (lies_below_any(test.file(), areas)) {
            return;
        }
        ++outside;
        std::fprintf(stderr, "%s.%s (%s) lies in no area, so no test runs it\n", test.test_suite_name(),
                     test.name(), test.file());
    });
    std::printf("%d of %d tests lie in the %zu areas\n", tests - outside, tests, areas.size());
    return outside == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    constexpr std::string_view area_flag = "--area=";
    constexpr std::string_view check_flag = "--check-areas=";
    std::string_view area_list;
    std::vector<std::string_view> areas;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.starts_with(area_flag)) {
            area_list = arg.substr(area_flag.size());
            areas = split_areas(area_list);
        } else if (arg.starts_with(check_flag)) {
            return check_areas(split_areas(arg.substr(check_flag.size())));
        } else {
            std::fprintf(stderr, "unknown argument: %s\n", argv[i]);
            return 2;
        }
    }
    if (!areas.empty()) {
        std::string filter;
        for_each_test([&](const testing::TestInfo& test) {
            if (lies_below_any(test.file(), areas)) {
                filter.append(test.test_suite_name()).append(".").append(test.name()).append(":");
            }
        });
        if (filter.empty()) {
            std::fprintf(stderr, "no test lies in %.*s\n", static_cast<int>(area_list.size()), area_list.data());
            return 2;
        }
        GTEST_FLAG_SET(filter, filter);
    }
    return RUN_ALL_TESTS();
}
