// The status bar's export progress: the text and its percent (rounded down, not capped, 0 before
// the total is known), sampled every 500 ms and rendered only when the whole figure changes, the
// Cancel button, and a job's end and the next job's start.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "reactive/component.hpp"
#include "reactive/hooks.hpp"
#include "reactive/test_renderer.hpp"
#include "ui/components/export_status/export_status.hpp"

namespace {

using namespace std::chrono_literals;
using tolvane::engine::exporting::JobHost;
using tolvane::engine::exporting::JobProgress;
using tolvane::engine::exporting::NoticeLevel;
namespace es = tolvane::ui::components::export_status;

// Only the running slot matters to the component under test, so the other host calls are empty
// stubs.
class FakeJobs final : public JobHost {
public:
    std::shared_ptr<JobProgress> running_job() const override { return job; }
    void set_running_job(std::shared_ptr<JobProgress> j) override { job = std::move(j); }
    void notify(NoticeLevel, std::string) override {}
    tolvane::engine::project::Project project_copy() const override { return {}; }
    std::filesystem::path project_path() const override { return {}; }
    platform::FileDialog* file_dialog() override { return nullptr; }

    // Puts a new job in the slot without telling the component, which can notice it only at its
    // next sample. The job's done count is left at its initial value.
    std::shared_ptr<JobProgress> start(std::string label, std::uint64_t total = 0) {
        job = std::make_shared<JobProgress>();
        job->label = std::move(label);
        job->total = total;
        return job;
    }
    std::shared_ptr<JobProgress> job;
};

// Counts the component's renders (its body runs inside this one's scope).
int renders = 0;
// Wraps the component as a plain call, so each run of its body raises the counter, including runs
// caused by its own state.
reactive::Element counted(const es::ExportStatusProps& props) {
    ++renders;
    return es::export_status(props);
}

// The renderer's props point at jobs, so jobs is declared first: it is then built before the
// renderer and destroyed after it.
struct Fixture {
    FakeJobs jobs;
    reactive::TestRenderer r{reactive::component(counted, es::ExportStatusProps{&jobs})};
    std::string label() const { return r.html_of(".label"); }
    static std::string shows(const std::string& text) { return "<div class=\"label\">" + text + "</div>"; }
};

TEST(ExportStatus, PercentIsRoundedDownNotCappedAndZeroWithoutTotal) {
    struct Case {
        std::uint64_t done, total;
        const char* text;
    };
    // 2 of 3 is 66.67 % and shows as 66, and 5 of 3 shows as 166. A total of 0 must not be divided
    // by. The last pair lies far above 32 bits and still has to give 50.
    const Case cases[] = {
        {0, 0, "Exporting Show.zip\u2026 0 %"},  {7, 0, "Exporting Show.zip\u2026 0 %"},
        {1, 3, "Exporting Show.zip\u2026 33 %"}, {2, 3, "Exporting Show.zip\u2026 66 %"},
        {3, 3, "Exporting Show.zip\u2026 100 %"}, {5, 3, "Exporting Show.zip\u2026 166 %"},
        {std::uint64_t{1} << 40, std::uint64_t{1} << 41, "Exporting Show.zip\u2026 50 %"},
    };
    for (const Case& c : cases) {
        // A new fixture for each case keeps one case's job and figure from affecting the next.
        Fixture f;
        auto job = f.jobs.start("Exporting Show.zip", c.total);
        job->done = c.done;
        // One full interval must pass first, because the job was put in the slot after the first
        // render.
        f.r.advance(500ms);
        EXPECT_EQ(f.label(), Fixture::shows(c.text)) << c.done << "/" << c.total;
    }
}

TEST(ExportStatus, SamplesTwiceASecondAndRendersOnlyWhenTheFigureChanges) {
    Fixture f;
    EXPECT_EQ(f.r.html(), "<!--placeholder-->") << "no job: nothing at all";
    auto job = f.jobs.start("Sending Gala to Desk B", 1000);
    f.r.advance(500ms);
    EXPECT_EQ(f.label(), Fixture::shows("Sending Gala to Desk B\u2026 0 %"));

    job->done = 455;
    // Stops 1 ms short of the next sample, so the old figure must still stand. The following 1 ms
    // completes the interval, and 455 of 1000, or 45.5 %, shows as 45.
    f.r.advance(499ms);
    EXPECT_EQ(f.label(), Fixture::shows("Sending Gala to Desk B\u2026 0 %")) << "not sampled yet";
    f.r.advance(1ms);
    EXPECT_EQ(f.label(), Fixture::shows("Sending Gala to Desk B\u2026 45 %"));

    // The counter is shared by all tests in the program, so only its change is compared. The 2000
    // ms cover four samples, each seeing 45.9 %, which still rounds down to 45.
    const int before = renders;
    job->done = 459;  // still 45 %
    f.r.advance(2000ms);
    EXPECT_EQ(renders, before) << "an unchanged whole percent renders nothing";
}

TEST(ExportStatus, CancelRaisesTheFlagOfTheJobShownAndNothingElse) {
    Fixture f;
    auto job = f.jobs.start("Exporting Show.zip", 10);
    f.r.advance(500ms);
    // An id of 0 means that no such element exists, and the clicks below need a real button.
    ASSERT_NE(f.r.id_of("button"), 0u);
    const std::string before = f.r.html();
    f.r.click("button");
    f.r.render();
    EXPECT_TRUE(job->cancel.load());
    // Cancel only raises the flag. The slot still holds the same job, since emptying it is the
    // job's own task.
    EXPECT_EQ(f.jobs.job, job) << "the job itself ends and empties the host";
    f.r.click("button");
    f.r.render();
    EXPECT_EQ(f.r.html(), before) << "further clicks change nothing visible";
}

TEST(ExportStatus, AJobsEndRemovesLabelAndButtonAndTheNextStartsAtZero) {
    Fixture f;
    auto first = f.jobs.start("Exporting A.zip", 3);
    first->done = 2;
    f.r.advance(500ms);
    EXPECT_EQ(f.label(), Fixture::shows("Exporting A.zip\u2026 66 %"));

    // Emptying the slot is how a job's end looks to the component, and the next sample must then
    // remove everything.
    f.jobs.job.reset();
    f.r.advance(500ms);
    EXPECT_EQ(f.r.html(), "<!--placeholder-->");

    // The next job, even one that replaces the first between two samples, starts from its own 0.
    auto second = f.jobs.start("Exporting B.zip", 3);
    f.r.advance(500ms);
    EXPECT_EQ(f.label(), Fixture::shows("Exporting B.zip\u2026 0 %"));
    // The slot goes from the second job to the third with no empty sample between them, and both
    // show 0 %. The component therefore has to notice that the job itself changed, or the label
    // and the Cancel button would stay with the second one.
    auto third = f.jobs.start("Exporting C.zip", 0);
    f.r.advance(500ms);
    EXPECT_EQ(f.label(), Fixture::shows("Exporting C.zip\u2026 0 %"));
    f.r.click("button");
    EXPECT_TRUE(third->cancel.load());
    // The test still holds the second job, so its flag can be read after it has left the slot.
    EXPECT_FALSE(second->cancel.load()) << "Cancel names the job it was rendered for";
}

}  // namespace
