// The key handler of the batch edit, add multitrack cue and import cues windows: alert first,
// then the secondary-window shortcuts, then Escape closes the dropdown list or the window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reactive/scope.hpp"
#include "runtime/executor.hpp"
#include "runtime/thread_recv.hpp"
#include "ui/components/dialog_window_keys.hpp"

namespace {

namespace state = tolvane::engine::state;
using shared_ui::events::WindowEvent;
using tolvane::ui::components::dialog_window_keys;

// Stands in for a dialog window: what the handler causes is written to one list, so a test can
// check both what happened and in which order. The members depend on their order here, since the
// scope is built from the executor, the store from the services and the alert lens from its store.
struct DialogKeys : ::testing::Test {
    std::vector<std::string> done;  // what the window was asked to do, in order
    bool dropdown_open = false;
    runtime::UiExecutor executor;
    reactive::Scope scope{executor};
    state::Services services = [this] {
        state::Services made;
        made.save_settings = [this](const tolvane::engine::settings::Settings&) { done.push_back("settings saved"); };
        return made;
    }();
    state::AppStore store{state::GlobalStore{}, services};
    reactive::Store<state::AlertStore> alert_store{state::AlertStore{}};
    state::AlertLens alert = alert_store.lens();
    // Filled in the constructor, where the channel is made. The store holds the sending end, and
    // requests meant for the main window wait here until key() reads them.
    std::optional<runtime::mpsc::Receiver<tolvane::engine::MainWindowEvent>> main_window;

    DialogKeys() {
        executor.bind_to_current_thread();
        auto [tx, rx] = runtime::mpsc::unbounded_channel<tolvane::engine::MainWindowEvent>();
        store.root().update([&](state::GlobalStore& g) { g.remote.events = tx; });
        main_window = std::move(rx);
    }

    // The dropdown callback reports whether it closed a list. False lets the same Escape go on to
    // close the window.
    tolvane::ui::components::DialogWindow window() {
        auto close_dropdown = [this] {
            if (!dropdown_open) return false;
            dropdown_open = false;
            done.push_back("dropdown closed");
            return true;
        };
        return tolvane::ui::components::DialogWindow{&store, alert, close_dropdown,
                                                     [this] { done.push_back("window closed"); }};
    }

    // Runs the handler inside the scope, then empties the channel. Requests to the main window are
    // therefore listed after anything the handler did directly during that key; other kinds of
    // event are read and dropped.
    void key(const std::string& json) {
        scope.enter([&] { dialog_window_keys(WindowEvent::parse(json), window()); });
        while (auto event = main_window->try_recv()) {
            if (std::holds_alternative<tolvane::engine::NewProjectRequest>(*event)) done.push_back("main window: new");
            if (std::holds_alternative<tolvane::engine::OpenProjectRequest>(*event)) done.push_back("main window: open");
        }
    }
};

TEST_F(DialogKeys, EscapeClosesTheOpenDropdownFirstAndThenTheWindow) {
    dropdown_open = true;
    key(R"({"type":"keydown","code":"Escape"})");
    EXPECT_EQ(done, (std::vector<std::string>{"dropdown closed"}));
    key(R"({"type":"keydown","code":"Escape"})");
    EXPECT_EQ(done, (std::vector<std::string>{"dropdown closed", "window closed"}));

    // Only keydowns count; a window without dropdowns closes at once.
    done.clear();
    key(R"({"type":"keyup","code":"Escape"})");
    // A message without a type does not count as a keydown.
    key(R"({"code":"Escape"})");
    EXPECT_TRUE(done.empty());
    auto without_dropdowns = window();
    // A null callback stands for a window that has no dropdowns, so the first Escape closes it.
    without_dropdowns.close_dropdown = nullptr;
    scope.enter([&] { dialog_window_keys(WindowEvent::parse(R"({"type":"keydown","code":"Escape"})"), without_dropdowns); });
    EXPECT_EQ(done, (std::vector<std::string>{"window closed"}));
}

TEST_F(DialogKeys, AnOpenAlertTakesEnterAndEscapeAndTheWindowStays) {
    struct Case {
        const char* code;
        // The answer the alert should give; none means that the key leaves it open and unanswered.
        std::optional<state::AlertChoice> reply;
    };
    for (const Case& c : {Case{"Escape", state::AlertChoice::Cancel}, Case{"Enter", state::AlertChoice::Confirm},
                          Case{"KeyN", std::nullopt}}) {
        dropdown_open = true;
        done.clear();
        state::AlertQuestion question;
        question.title = "Save changes?";
        auto reply = state::show_alert(alert, std::move(question));
        // Ctrl is held in each case, so KeyN would be the New shortcut if no alert were open. The
        // alert has to swallow it, and no request reaches the main window.
        key(std::string(R"({"type":"keydown","ctrl":true,"code":")") + c.code + "\"}");
        bool closed = false;
        auto answer = reply.try_recv(&closed);
        EXPECT_EQ(answer ? std::optional(answer->choice) : std::nullopt, c.reply) << c.code;
        // The alert stays open exactly when it got no answer.
        EXPECT_EQ(alert_store.peek().open, !c.reply.has_value()) << c.code;
        EXPECT_TRUE(done.empty()) << c.code << ": " << (done.empty() ? "" : done.front());
        // Even Escape, which answers the alert, must not go on to close the dropdown behind it.
        EXPECT_TRUE(dropdown_open) << c.code;
        // KeyN leaves its alert open, so the alert is closed here whatever the case did.
        state::close_alert(alert);
    }
}

TEST_F(DialogKeys, OtherKeysReachTheSecondaryWindowShortcutsAndTheWindowStays) {
    key(R"({"type":"keydown","code":"KeyN","ctrl":true})");
    key(R"({"type":"keydown","code":"KeyO","ctrl":true})");
    key(R"({"type":"keydown","code":"KeyD","ctrl":true,"shift":true})");
    // Without an open alert Enter does nothing, so the list below has three entries for four keys.
    key(R"({"type":"keydown","code":"Enter"})");
    // The first two keys arrive as requests over the channel. The third acts in this window: it
    // turns dark mode on in the store and saves the settings.
    EXPECT_EQ(done, (std::vector<std::string>{"main window: new", "main window: open", "settings saved"}));
    EXPECT_TRUE(store.peek().settings.dark_mode);
    EXPECT_FALSE(alert_store.peek().open) << "the save question of New is asked in the main window";
}

}  // namespace
