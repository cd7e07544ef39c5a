// The desk the main window's root builds on its first render (the store from the saved
// settings, the event channel, the remote server's shared objects), with a private configuration
// folder and no system services.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "runtime/executor.hpp"
#include "ui/windows/main/engine_start.hpp"

namespace {

namespace main_window = tolvane::ui::windows::main;
namespace state = tolvane::engine::state;
namespace fs = std::filesystem;

// Prepares everything a desk reads while it is being built, but leaves the building to each test,
// so that a test can write a settings file first.
class DeskBuild : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps parallel runs apart, but tests in one process share the folder,
        // which is why it is emptied before each one.
        root_ = fs::temp_directory_path() / ("main-window-root-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        // The folder must exist before a test writes its settings file, as opening an output
        // stream creates no folders.
        fs::create_directories(config_dir());
        ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
        executor_.bind_to_current_thread();
        host_.executor = &executor_;
        host_.system_services = false;
    }
    void TearDown() override { fs::remove_all(root_); }
    // Has to match the place where the engine looks below XDG_CONFIG_HOME; otherwise the saved
    // settings would be missed and the defaults used.
    fs::path config_dir() const { return root_ / "config/welund/player/config"; }

    fs::path root_;
    runtime::UiExecutor executor_;
    main_window::EngineHost host_;
};

TEST_F(DeskBuild, WithoutASettingsFileTheStoreHoldsTheDefaultsAndANewProject) {
    main_window::DeskEngine desk(host_);
    const state::GlobalStore& store = desk.store().peek();
    EXPECT_EQ(store.project.settings.name, "New Project");
    EXPECT_TRUE(store.project.cues.empty());
    EXPECT_EQ(store.settings, tolvane::engine::settings::Settings{});
    EXPECT_EQ(store.remote_server_port, 80);
    ASSERT_TRUE(store.remote.snapshot);
    // Subscribers that come before anything was published read an empty JSON object.
    EXPECT_EQ(store.remote.snapshot->subscribe().borrow(), "{}");
    // Compares addresses: the store's services must use the desk's own playback, not a second one.
    EXPECT_EQ(desk.store().services().playback, &desk.playback());
}

TEST_F(DeskBuild, TheSavedSettingsReachTheStoreAndTheServersSharedObjects) {
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // desk reads it.
    std::ofstream(config_dir() / "settings.ron") << "(server_enabled: false, server_port: 12345, remote_password: \"\")\n";
    main_window::DeskEngine desk(host_);
    const state::GlobalStore& store = desk.store().peek();
    EXPECT_FALSE(store.settings.server_enabled);
    EXPECT_EQ(store.remote_server_port, 12345);
    // No server runs, but the store keeps what a later start hands it.
    ASSERT_TRUE(store.remote.password);
    EXPECT_EQ(store.remote.password->get(), "");
    ASSERT_TRUE(store.remote.server.thread);
    // The thread object exists even with the server disabled, and waiting on it succeeds; the
    // limit keeps a failure from hanging the test.
    EXPECT_TRUE(store.remote.server.thread->wait_for(std::chrono::seconds(5)));
    ASSERT_TRUE(store.remote.events);
}

TEST_F(DeskBuild, EveryProducerReachesTheOneReceiverWhichIsTakenOnce) {
    main_window::DeskEngine desk(host_);
    auto receiver = desk.take_event_receiver();
    ASSERT_TRUE(receiver);
    // The first call hands the receiver over, so a second one gets nothing and two loops cannot
    // split the events between them.
    EXPECT_FALSE(desk.take_event_receiver());
    auto from_engine = desk.events();
    auto from_server = *desk.store().peek().remote.events;
    ASSERT_TRUE(from_engine.send(tolvane::engine::NoticeEvent{0, "engine"}));
    ASSERT_TRUE(from_server.send(tolvane::engine::NoticeEvent{1, "server"}));
    // Both events were queued before the first read. The loop ends when try_recv finds the queue
    // empty, although both senders are still alive, and the order of sending is kept.
    std::vector<std::string> texts;
    while (auto event = receiver->try_recv()) texts.push_back(std::get<tolvane::engine::NoticeEvent>(*event).text);
    EXPECT_EQ(texts, (std::vector<std::string>{"engine", "server"}));
}

}  // namespace
