#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "lifecycle_harness.hpp"
#include "engine/state/snapshots.hpp"
#include "reactive/hooks.hpp"
#include "ui/windows/main/autosave_trigger.hpp"

using namespace lifecycle_test;
using namespace std::chrono_literals;
namespace main_window = tolvane::ui::windows::main;

namespace {

// Remembers when the store handed a text over (the writer "finishes" at once).
class TimedAutosave final : public AutosavePort {
public:
    explicit TimedAutosave(runtime::Clock& clock) : clock_(clock) {}
    bool available() override { return true; }
    std::optional<std::uint64_t> last_fingerprint() override { return written_; }
    void hand_over(std::string, std::filesystem::path, std::uint64_t fingerprint) override {
        handed_at.push_back(clock_.now());
        written_ = fingerprint;
    }
    void discard() override {}
    std::optional<std::filesystem::path> take_unreadable_note() override { return std::nullopt; }

    std::vector<runtime::TimePoint> handed_at;

private:
    runtime::Clock& clock_;
    std::optional<std::uint64_t> written_;
};

class AutosaveTrigger : public Lifecycle {
protected:
    void SetUp() override {
        Lifecycle::SetUp();
        mount();
    }
    // A freshly built main window over a saved show: a new root scope with the trigger, a new
    // recorder.
    void mount() {
        scope_ = std::make_unique<reactive::Scope>(h_.executor);
        recorder_ = std::make_unique<TimedAutosave>(h_.clock);
        h_.store->services().autosave = recorder_.get();
        mark_project_saved(*h_.store);
        start_ = h_.clock.now();
        scope_->render([&] { main_window::use_autosave_trigger(*h_.store); });
        reactive::flush_effects();
    }
    // Renames the first cue: a change the autosave must pick up (never back to an earlier name).
    void edit() {
        const int n = ++edits_;
        h_.store->cues().update([&](std::vector<Cue>& cues) {
            if (cues.empty()) cues.push_back(make_cue("c1"));
            cues.front().name = "take " + std::to_string(n);
        });
        reactive::flush_effects();
    }
    void advance_to(runtime::Duration since_start) {
        runtime::testing::advance(h_.executor, h_.clock, start_ + since_start - h_.clock.now());
        reactive::flush_effects();
    }
    std::vector<long long> handed_ms() const {
        std::vector<long long> out;
        for (auto at : recorder_->handed_at) out.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(at - start_).count());
        return out;
    }

    std::unique_ptr<TimedAutosave> recorder_;
    int edits_ = 0;
    runtime::TimePoint start_;
};

// Each row: when the project changes (ms after the window was built) and when the store hands
// the show to the autosave writer.
TEST_F(AutosaveTrigger, HandsOverOneSecondAfterTheLastChangeButNeverLaterThanFiveAfterTheFirst) {
    struct Case {
        const char* name;
        std::vector<long long> changes_ms;
        std::vector<long long> handed_ms;
    };
    // The window was built at 0; its own first wait is over before the changes start.
    std::vector<long long> every_300_for_12s;
    for (long long t = 2100; t < 14'000; t += 300) every_300_for_12s.push_back(t);
    const Case cases[] = {
        {"one change", {2100}, {3100}},
        {"two changes half a second apart", {2100, 2600}, {3600}},
        {"two changes 1.5 s apart", {2100, 3600}, {3100, 4600}},
        {"ten changes half a second apart", {2100, 2600, 3100, 3600, 4100, 4600, 5100, 5600, 6100, 6600}, {7100}},
        // A remote moving a fader: written every 5 s while it goes on, and once after it stops.
        {"changes every 300 ms for 12 s", every_300_for_12s, {7100, 12'200, 14'800}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mount();
        for (long long t : c.changes_ms) {
            advance_to(std::chrono::milliseconds(t));
            edit();
        }
        advance_to(30s);
        EXPECT_EQ(handed_ms(), c.handed_ms);
    }
}

TEST_F(AutosaveTrigger, OnlyProjectChangesCountAndAnUnchangedShowIsNotWritten) {
    // The first run after the window is built asks once; an unchanged show is not handed over.
    advance_to(3s);
    EXPECT_TRUE(handed_ms().empty());
    // A selection change is no project change: no wait starts, nothing is written.
    h_.store->selected_index().write(0);
    reactive::flush_effects();
    advance_to(6s);
    EXPECT_TRUE(handed_ms().empty());
    EXPECT_TRUE(h_.executor.next_deadline() == std::nullopt) << "no wait is pending";
    edit();
    advance_to(10s);
    EXPECT_EQ(handed_ms(), (std::vector<long long>{7000}));
    EXPECT_TRUE(h_.store->peek().unsaved_changes);
}

TEST_F(AutosaveTrigger, RenderingAgainRegistersNoSecondEffect) {
    scope_->render([&] { main_window::use_autosave_trigger(*h_.store); });
    scope_->render([&] { main_window::use_autosave_trigger(*h_.store); });
    reactive::flush_effects();
    advance_to(100ms);
    edit();
    advance_to(5s);
    EXPECT_EQ(handed_ms(), (std::vector<long long>{1100}));
}

}  // namespace
