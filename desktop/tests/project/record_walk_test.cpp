// The list buffer the record readers share.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/project/record_walk.hpp"

namespace tolvane::engine::project::detail {
namespace {

TEST(RecordWalk, ListsGatherApartAndStartEmpty) {
    {
        Gathered<std::string> outer;
        outer.push_back("a");
        {
            // One gathered while another of its type is keeps to itself.
            Gathered<std::string> inner;
            inner.push_back("b");
            EXPECT_EQ(inner.take(), std::vector<std::string>{"b"});
        }
        outer.push_back("c");
        const auto list = outer.take();
        EXPECT_EQ(list, (std::vector<std::string>{"a", "c"}));
        EXPECT_EQ(list.capacity(), 2u);
    }
    // A list left unfinished (a read that failed) leaves nothing for the next, and a long one
    // does not stop the next from starting empty.
    {
        Gathered<std::string> failed;
        for (int i = 0; i < 10'000; ++i) failed.push_back("x");
    }
    Gathered<std::string> next;
    EXPECT_TRUE(next.take().empty());
    next.push_back("d");
    EXPECT_EQ(next.take(), std::vector<std::string>{"d"});
}

}  // namespace
}  // namespace tolvane::engine::project::detail
