// The areas of a test program that holds the tests of several (tolvane_tests with ONE_PROGRAM, a
// folder's window tests, the programs that start desks). `--area=AREA[:AREA...]`, each a folder
// (ending in `/`) or a source file from the source root (`desktop/tests/model/`,
// `desktop/window-tests/tags_window_test.cpp`), keeps only the tests whose source is or lies
// below one of them, so that each area stays a test of its own for ctest (its name, its label,
// its time in the costs file) while the areas share one build. A test's file is the path its unit
// was compiled with: absolute in a unity batch, but a source compiled alone may be named relative
// to the build folder (ccache's base_dir rewrites it so), so an area is matched as a whole path
// component sequence anywhere in it. Without `--area` the program runs every test, and
// `--gtest_filter` works as in any other test program; with it, the area's tests replace the
// filter.
// `--check-areas=AREA:AREA...` (every area ctest runs) runs nothing: it names each test that lies
// in none of them, and so would run in no area's test, and each test whose suite and name another
// test has (each would run in the other's area as well), and fails if there is one.
#pragma once

#include <optional>

namespace test_areas {

// Reads the arguments GoogleTest left (call it after testing::InitGoogleTest): sets the filter to
// the areas' tests and gives nothing, so the caller runs them, or gives the exit status (the
// check's outcome, 2 for an unknown argument or an area without tests).
std::optional<int> apply_arguments(int argc, char** argv);

}  // namespace test_areas
