// The Edit Cue window's root on a TestRenderer: its page, the cue followed by id (moved: kept;
// deleted: the window closes after raising a running job's cancel flag), the busy flag and the
// close button while a progress shows, and the cue text and multitrack openers run as the
// window's own tasks.
#include <memory>
#include <optional>

#include "platform/testing/preset_file_dialog.hpp"
#include "runtime/oneshot.hpp"
#include "ui/windows/frame/app_window.hpp"
#include "ui/windows/main/window_openers.hpp"

#include "edit_cue_harness.hpp"
#include "support/fake_window_system.hpp"

namespace {

using namespace edit_cue_test;
namespace frame = tolvane::ui::windows::frame;
namespace main_window = tolvane::ui::windows::main;

using EditCueWindow = Window;

TEST_F(EditCueWindow, RendersTheCuesRowAndTracksInTheTemplateAndStartsOnTheFirstTrack) {
    mount();
    const std::string html = r->html();
    // Gives the offset of a piece in the rendered page, so comparing two offsets compares the
    // order in which the elements stand.
    const auto at = [&](std::string_view piece) { return html.find(piece); };
    // The alert layer comes first, then one container: tooltip, dropdown, the cue's row, the two
    // columns (buttons, "Cue" name, tracks | toolbar, panel), the waveform.
    ASSERT_NE(at("<div class=\"container vertical stretch-2 padding\">"), std::string::npos) << html;
    // The literals join into one string, so these tags must follow each other directly; an element
    // or attribute added between them fails the check.
    ASSERT_NE(at("<div class=\"grid-2 fill\"><div class=\"vertical stretch-2\"><div class=\"horizontal\">"
                 "<div class=\"horizontal\">"),
              std::string::npos)
        << html;
    EXPECT_NE(at("<div class=\"inset-label\"><span>Cue</span>"), std::string::npos) << html;
    EXPECT_NE(at("<div class=\"horizontal end\">"), std::string::npos) << html;
    EXPECT_LT(at("id=\"c1\""), at("id=\"a\"")) << "the cue's row stands above the track list";
    EXPECT_LT(at("id=\"a\""), at("id=\"b\""));
    EXPECT_LT(at("id=\"b\""), at("id=\"c\""));
    EXPECT_EQ(at("id=\"c2\""), std::string::npos) << "only this cue's row";

    const auto& s = window_state();
    EXPECT_EQ(s.selected_track.peek(), 0u);
    EXPECT_TRUE(s.track_selection.peek().empty());
    EXPECT_EQ(s.waveform_zoom.peek(), 1.0);
    EXPECT_EQ(s.waveform_scroll.peek(), 0.0);
    // The selection is also kept by track id: index 0 of c1 is track a, and the second part is
    // empty as nothing is multi-selected.
    EXPECT_EQ(s.track_selection_ids.peek(), (edit_cue::TrackSelectionIds{"a", {}}));
    EXPECT_FALSE(s.popups.crossfade.peek() || s.popups.loop.peek() || s.popups.shuffle.peek() ||
                 s.popups.auto_start.peek() || s.popups.timecode.peek());
}

TEST_F(EditCueWindow, AMovedCueKeepsItsWindowADeletedOneClosesItAfterRaisingTheJobsCancelFlag) {
    mount();
    // Pushes c1 from index 0 to index 1. A window that kept the index instead of the id would now
    // show c0 and its track z.
    store.cues().update([](std::vector<engine::Cue>& cues) { cues.insert(cues.begin(), cue("c0", {"z"})); });
    r->render();
    EXPECT_TRUE(loop.closed.empty());
    EXPECT_NE(r->html().find("id=\"c1\""), std::string::npos) << "still cue c1's row";
    EXPECT_NE(r->html().find("id=\"a\""), std::string::npos) << "and its tracks";
    EXPECT_EQ(r->html().find("id=\"z\""), std::string::npos);

    // The flag is shared with the alert, so the test can still read it after the window has
    // dropped its content.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    state::show_progress_alert(parts().alert, "Bouncing", "", cancel);
    r->render();
    // After the insertion above the order is c0, c1, c2, so the second entry is the window's own
    // cue, erased while its job is still shown as running.
    store.cues().update([](std::vector<engine::Cue>& cues) { cues.erase(cues.begin() + 1); });
    r->render();
    EXPECT_TRUE(cancel->load());
    EXPECT_EQ(loop.closed, (std::vector<webview_shell::WindowId>{42}));
    EXPECT_EQ(r->html().find("container"), std::string::npos) << "nothing of a cue that is gone";
    // Another change to the cue list makes the window look for its cue again and miss it again;
    // that must not lead to a second close.
    store.cues().update([](std::vector<engine::Cue>& cues) { cues.push_back(cue("c3")); });
    r->render();
    EXPECT_EQ(loop.closed.size(), 1u) << "asked to close once";
}

TEST_F(EditCueWindow, BusyFlagFollowsTheProgressAlertTheCloseButtonWaitsAndClosingClearsIt) {
    mount();
    // The test takes the shell's part and calls the handler itself: true lets the window close,
    // false keeps it open.
    const auto& close_request = desktop->close_request_handler();
    ASSERT_TRUE(close_request);
    EXPECT_TRUE(close_request());
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    state::show_progress_alert(parts().alert, "Bouncing", "", cancel);
    r->render();
    // The flag belongs to the fixture and reaches the window through the links. It is read after a
    // render because it follows the alert's state.
    EXPECT_TRUE(busy.load());
    EXPECT_FALSE(close_request()) << "the close button waits for the job";
    state::close_alert(parts().alert);
    r->render();
    EXPECT_FALSE(busy.load());
    EXPECT_TRUE(close_request());

    // A second progress alert raises the flag again, so the window is destroyed while busy. No
    // alert is closed this time, so the flag has to be cleared by the window's own teardown;
    // otherwise it would stay raised with no window left to lower it.
    state::show_progress_alert(parts().alert, "Bouncing", "", cancel);
    r->render();
    ASSERT_TRUE(busy.load());
    r.reset();  // the window goes
    EXPECT_FALSE(busy.load());
}


// Fills the opener's parameter for the new window's content; the test looks at the request made to
// the shell, not at what this renders.
reactive::Element cue_text_root(const main_window::CueWindowProps&) { return reactive::el("div").build(); }

TEST_F(EditCueWindow, CtrlTRunsTheMainWindowsOpenerAsItsTaskWhoseMarkIsReleasedWhenTheWindowClosesMidOpen) {
    // A shell that never finishes creating the window.
    auto windows = std::make_shared<test_support::FakeWindowSystem>();
    windows->main_area = std::nullopt;
    // Replaces the fixture's recorder with the real opener. The window system is captured by
    // value, so the lambda shares its ownership.
    links->open_cue_text = [this, windows](std::string id) {
        return main_window::open_edit_cue_text_window(std::move(id), &store, windows, cue_text_root, false);
    };
    // The mark is reached without the fixture, so it isn't renewed with it. The check makes sure
    // that no earlier opening left it raised, which would make the later checks meaningless.
    auto& mark = main_window::opening_mark(main_window::SecondaryWindow::edit_cue_text);
    ASSERT_FALSE(mark.load());
    mount();
    key(R"({"type":"keydown","code":"KeyT","ctrl":true,"typing":true})");
    ASSERT_EQ(windows->requests.size(), 1u) << "also while typing in a field";
    EXPECT_EQ(windows->requests[0].request.title, "Edit cue text");
    EXPECT_EQ(windows->requests[0].centre_over, frame::ReferenceWindow::caller) << "centred over this window";
    // The opening is still waiting for the shell here, so its mark is up.
    EXPECT_TRUE(mark.load());

    // The opening never gets to its normal end. Destroying the window destroys the suspended task
    // with it, and the mark has to be released on that path as well.
    r.reset();  // Escape, or the cue deleted, while the shell is still creating the window
    EXPECT_FALSE(mark.load()) << "a later request can open the window again";
}

TEST_F(EditCueWindow, AddMultitrackRunsTheMainWindowsOpenerForThePickedFilesAndThisCue) {
    std::vector<std::pair<std::vector<std::filesystem::path>, std::string>> opened;
    // A lambda that is a coroutine needs its return type spelled out. It takes the files and the
    // id by value, so they live in the coroutine itself and not in the caller.
    links->open_multitrack = [&opened](std::vector<std::filesystem::path> files,
                                       std::string cue_id) -> runtime::Task<void> {
        opened.emplace_back(std::move(files), std::move(cue_id));
        co_return;
    };
    platform::testing::PresetFileDialog dialog;
    dialog.multi_answers.push_back({"/rec/a.wav", "/rec/b.wav"});
    // The store keeps a plain pointer to this local dialog, set before the window is mounted and
    // can ask for files.
    store.services().file_dialog = &dialog;
    // Mounted on the second cue, so the id checked at the end can't come from the first cue or the
    // default of mount().
    mount("c2");
    const reactive::TestDom::Node* button = nullptr;
    // The button is recognised by its icon: the image whose source contains "layers" sits directly
    // inside it, so the click goes to the image's parent.
    for (const auto* img : r->dom().query_all("img")) {
        const std::string* src = img->attribute("src");
        if (src && src->find("layers") != std::string::npos) button = img->parent;
    }
    ASSERT_NE(button, nullptr) << "no Add multitrack button";
    r->dispatch(button->id, "click");
    r->render();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].first, (std::vector<std::filesystem::path>{"/rec/a.wav", "/rec/b.wav"}));
    EXPECT_EQ(opened[0].second, "c2");
}

}  // namespace
