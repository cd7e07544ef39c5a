// The main of a test program that holds the tests of several areas (tolvane_tests with
// ONE_PROGRAM, a folder's window tests): the areas' arguments are test_areas.hpp's.
#include <gtest/gtest.h>

#include "test_areas.hpp"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (const auto status = test_areas::apply_arguments(argc, argv)) {
        return *status;
    }
    return RUN_ALL_TESTS();
}
