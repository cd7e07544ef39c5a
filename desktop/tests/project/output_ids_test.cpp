// Outputs are selected, deleted and referred to by id, so a project file whose outputs repeat an
// id (or leave it empty) is read with fresh ids for all but the first, and every reference keeps
// naming the output it named before.
#include <gtest/gtest.h>

#include "engine/project/project_reader.hpp"
#include "log_capture.hpp"

namespace tolvane::engine::project {
namespace {

TEST(ProjectReader, RepeatedOrEmptyOutputIdsGetFreshOnes) {
    testing::LogCapture log;
    const auto read = read_project_text(R"(<p>
      <settings defaultoutput="o"/>
      <outputs>
        <output id="o" name="first"/><output id="o" name="second" backup="o"/><output id="" name="third"/>
        <output id="p" name="fourth"/>
      </outputs></p>)");
    ASSERT_TRUE(read) << read.error().message;
    const auto& outputs = read->outputs;
    ASSERT_EQ(outputs.size(), 4u);
    EXPECT_EQ(outputs[0].id, "o");
    EXPECT_NE(outputs[1].id, "o");
    EXPECT_FALSE(outputs[2].id.empty());
    EXPECT_NE(outputs[1].id, outputs[2].id);
    EXPECT_EQ(outputs[3].id, "p");
    EXPECT_EQ(outputs[1].backup, "o") << "references keep naming the first output";
    EXPECT_EQ(read->settings.defaultoutput, "o");
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0],
              "Tolvane::engine::project: project load: output id \"o\" is empty or repeated, now " + outputs[1].id);
}

}  // namespace
}  // namespace tolvane::engine::project
