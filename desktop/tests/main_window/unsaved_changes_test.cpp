// What counts as an unsaved change is one answer, whoever asks: the title's mark, the quit
// question and the autosave agree after every kind of change, from the remote, OSC, the keyboard
// or a save, and after actions that leave the show file as it was.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/state/confirmations.hpp"
#include "engine/state/project_files.hpp"
#include "engine/state/snapshots.hpp"
#include "main_window_harness.hpp"
#include "reactive/effect.hpp"
#include "ui/windows/main/autosave_trigger.hpp"
#include "ui/windows/main/quit.hpp"
#include "ui/windows/main/title.hpp"

namespace main_window_test {
namespace {

using namespace std::chrono_literals;

// The main window's pieces that answer the question, over a saved show of two cues on one
// output: the title effect, the autosave trigger and the close-request handler.
struct SavedShow {
    Desk desk;
    std::vector<std::string> titles;
    std::unique_ptr<ui::QuitHandler> quit;
    std::vector<std::string> written;  // the show files a save wrote
    std::vector<std::unique_ptr<runtime::oneshot::Receiver<bool>>> replies;

    SavedShow() {
        AppStore& store = desk.store();
        desk.h.set_cues({numbered_cue("a", 1), numbered_cue("b", 2)});
        Output out;
        out.id = "out-1";
        out.name = "Main";
        store.project().field(&project::Project::outputs, project_outputs_step).write({out});
        store.field(&GlobalStore::project_path, StoreField::project_path).write("/shows/show.tvproject");
        store.services().write_file = [this](const std::filesystem::path&, std::string_view text) -> core::expected<void, std::error_code> {
            written.emplace_back(text);
            return {};
        };
        mark_project_saved(store);
        desk.scope.render([&] {
            ui::use_title_effects(store, [this](const std::string& title) { titles.push_back(title); });
            ui::use_autosave_trigger(store);
        });
        ui::QuitDependencies quit_with;
        quit_with.spawn = [this](runtime::Task<void> task) { desk.scope.spawn(std::move(task)); };
        quit_with.steps = ui::QuitSteps{};  // nothing of the process is ended here
        quit = std::make_unique<ui::QuitHandler>(store, desk.context.alert, std::move(quit_with));
        pass(3s);  // the trigger's first wait, on the unchanged show
        desk.h.autosave.handed.clear();
    }

    // Time passes on the window's loop: tasks, timers and effects run as they come due.
    void pass(runtime::Duration span) {
        for (auto left = span; left > runtime::Duration::zero(); left -= 100ms) {
            reactive::flush_effects();
            desk.h.settle(100ms);
            reactive::flush_effects();
        }
    }
    void remote(remote_protocol::RemoteAction action) {
        auto [reply, wait] = runtime::oneshot::channel<bool>();
        replies.push_back(std::make_unique<runtime::oneshot::Receiver<bool>>(std::move(wait)));
        desk.dispatch(RemoteActionRequest{std::move(action), std::make_shared<runtime::oneshot::Sender<bool>>(std::move(reply))});
    }
    void osc(PlaybackAction action) { desk.dispatch(PlaybackActionEvent{std::move(action), desk.now()}); }
    void run(runtime::Task<void> task) { desk.scope.spawn(std::move(task)); }
    // A save runs to its end: its file is written on the blocking pool, in real time.
    void save() { EXPECT_TRUE(desk.h.run(save_project(desk.store(), desk.context.alert))); }

    bool title_marked() const { return !titles.empty() && titles.back() == "Tolvane - show*"; }
    bool quit_asks() {
        (void)quit->request_quit();
        desk.h.settle();
        const auto shown = desk.alerts.peek();
        const bool asked = shown.open && shown.title == "Exit";
        if (shown.open) alert_respond(desk.context.alert, AlertChoice::Cancel);
        desk.h.settle();
        return asked;
    }
};

TEST(UnsavedChanges, TheTitleTheQuitQuestionAndTheAutosaveAgree) {
    ControlDevicesFlag osc_on(true);
    struct Case {
        const char* name;
        std::function<void(SavedShow&)> change;
        bool unsaved;
    };
    const Case cases[] = {
        // A play marks its cue played, and the show file keeps that mark.
        {"a remote play", [](SavedShow& s) { s.remote(remote_protocol::PlayCue{"a"}); }, true},
        {"an OSC go", [](SavedShow& s) { s.osc(playback_action::Go{2}); }, true},
        {"a remote output volume",
         [](SavedShow& s) { s.remote(remote_protocol::SetOutputVolume{"out-1", 0.375}); }, true},
        {"a keyboard deletion", [](SavedShow& s) { s.run(delete_cues_by_id(s.desk.store(), {"b"})); }, true},
        {"a play, then the marks reset from the remote",
         [](SavedShow& s) {
             s.remote(remote_protocol::PlayCue{"a"});
             s.pass(3s);
             s.remote(remote_protocol::ResetPlayedCues{});
         },
         false},
        {"a play, then a save",
         [](SavedShow& s) {
             s.remote(remote_protocol::PlayCue{"a"});
             s.pass(3s);
             s.save();
         },
         false},
        // Not part of the show file: a setting, a stop, the selection.
        {"a remote settings toggle", [](SavedShow& s) { s.remote(remote_protocol::ToggleMultiplay{}); }, false},
        {"a remote stop", [](SavedShow& s) { s.remote(remote_protocol::StopCue{"a"}); }, false},
        {"an OSC next", [](SavedShow& s) { s.osc(playback_action::Next{}); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SavedShow s;
        c.change(s);
        s.pass(6s);
        EXPECT_EQ(has_unsaved_changes(s.desk.store()), c.unsaved);
        EXPECT_EQ(s.title_marked(), c.unsaved) << (s.titles.empty() ? "no title" : s.titles.back());
        EXPECT_EQ(s.quit_asks(), c.unsaved);
        // The autosave holds the changed show, or nothing: an undone change discards it.
        const auto& handed = s.desk.h.autosave.handed;
        if (c.unsaved) {
            ASSERT_FALSE(handed.empty());
            EXPECT_EQ(handed.back(), render_project_text(s.desk.store(), s.desk.store().peek().project_path));
        } else if (!handed.empty()) {
            EXPECT_GT(s.desk.h.autosave.discards, 0);
        }
    }
}

}  // namespace
}  // namespace main_window_test
