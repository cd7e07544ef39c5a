/*
 * Narrows a GoogleTest program to the tests whose source files lie in given areas, or checks that
 * a list of areas covers the tests. apply_arguments reads the command line and splits the area
 * list; it then either builds a filter from the registered tests or hands over to check_areas.
 * Both ways walk the tests with for_each_test and match each one's file with lies_below_any.
 */
#include "test_areas.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace test_areas {
namespace {

// Whether `file` is `area` or lies below it: `area` as whole path components, ending the path
// unless it names a folder.
bool lies_below(std::string_view file, std::string_view area) {
    // A failed match moves on by one byte, since a later one may fit: for "ab/" in "xab/ab/t.cpp"
    // the match at 1 follows an 'x', but the one at 4 follows a slash.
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

// The total counts include disabled tests and those the current filter leaves out.
// Value-parameterised tests are registered by InitGoogleTest, so the walk has to come after it.
void for_each_test(const std::function<void(const testing::TestInfo&)>& visit) {
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    for (int s = 0; s < unit.total_test_suite_count(); ++s) {
        const testing::TestSuite& suite = *unit.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            visit(*suite.GetTestInfo(t));
        }
    }
}

// Empty entries are dropped: "a/::b.cpp" gives "a/" and "b.cpp". The views point into `list`,
// whose characters must outlive them.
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
    int repeated = 0;
    std::set<std::string> names;
    for_each_test([&](const testing::TestInfo& test) {
        ++tests;
        // The areas' filters name tests by suite and name: two tests of one name would each run
        // in the other's area too.
        if (!names.insert(std::string(test.test_suite_name()) + "." + test.name()).second) {
            ++repeated;
            std::fprintf(stderr, "%s.%s (%s) has the name of another test of the program\n", test.test_suite_name(),
                         test.name(), test.file());
        }
        if (lies_below_any(test.file(), areas)) {
            return;
        }
        ++outside;
        std::fprintf(stderr, "%s.%s (%s) lies in no area, so no test runs it\n", test.test_suite_name(),
                     test.name(), test.file());
    });
    std::printf("%d of %d tests lie in the %zu areas\n", tests - outside, tests, areas.size());
    return outside == 0 && repeated == 0 ? 0 : 1;
}

}  // namespace

std::optional<int> apply_arguments(int argc, char** argv) {
    constexpr std::string_view area_flag = "--area=";
    constexpr std::string_view check_flag = "--check-areas=";
    std::string_view area_list;
    std::vector<std::string_view> areas;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.starts_with(area_flag)) {
            area_list = arg.substr(area_flag.size());
            // A later --area replaces an earlier one; the lists are not joined.
            areas = split_areas(area_list);
        } else if (arg.starts_with(check_flag)) {
            // Returns at once, so arguments after the check flag are not looked at.
            return check_areas(split_areas(arg.substr(check_flag.size())));
        } else {
            std::fprintf(stderr, "unknown argument: %s\n", argv[i]);
            return 2;
        }
    }
    // An absent or empty area list leaves the filter as GoogleTest set it.
    if (!areas.empty()) {
        std::string filter;
        for_each_test([&](const testing::TestInfo& test) {
            if (lies_below_any(test.file(), areas)) {
                filter.append(test.test_suite_name()).append(".").append(test.name()).append(":");
            }
        });
        // Stops here because a run that selects no test could pass and hide a mistyped area.
        if (filter.empty()) {
            std::fprintf(stderr, "no test lies in %.*s\n", static_cast<int>(area_list.size()), area_list.data());
            return 2;
        }
        GTEST_FLAG_SET(filter, filter);
    }
    return std::nullopt;
}

}  // namespace test_areas
