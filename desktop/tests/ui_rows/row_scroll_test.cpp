// The script that brings a list's row into view: the id written as a JSON string, scrolled only as
// far as needed and at once; text that is not valid UTF-8 names no row.
#include "ui/components/rows/row_scroll.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace rows = tolvane::ui::components::rows;

TEST(RowScroll, WritesTheIdAsJsonAndScrollsOnlyAsNeeded) {
    EXPECT_EQ(rows::row_scroll_script(R"(a"b\c)"),
              "const row = document.getElementById(\"a\\\"b\\\\c\"); "
              "if (row) row.scrollIntoView({ behavior: 'instant', block: 'nearest' });");
    EXPECT_NE(rows::row_scroll_script("\xff").find("getElementById(\"\")"), std::string::npos)
        << "not valid text: no row has it";
}

}  // namespace
