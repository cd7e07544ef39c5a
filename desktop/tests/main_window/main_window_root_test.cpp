// The main window's own pieces: the keyboard bridge's key and scripts, and the desk the root
// builds on its first render (the store from the saved settings, the event channel, the remote
// server's shared objects), with a private configuration folder and no system services.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "runtime/executor.hpp"
#include "ui/windows/main/engine_start.hpp"
#include "ui/windows/main/page_bridge.hpp"

namespace {

namespace main_window = tolvane::ui::windows::main;
namespace state = tolvane::engine::state;
namespace fs = std::filesystem;

// What every key must look like: 8-4-4-4-12 lower-case hex with "_", version 4, RFC 4122 variant.
void expect_key_form(const std::string& key) {
    ASSERT_EQ(key.size(), 36u) << key;
    for (std::size_t i = 0; i < key.size(); ++i) {
        const char c = key[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            EXPECT_EQ(c, '_') << key;
        } else {
            EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << key;
        }
    }
    EXPECT_EQ(key[14], '4') << key;
    EXPECT_NE(std::string("89ab").find(key[19]), std::string::npos) << key;
}

TEST(MainWindowBridgeKey, BytesBecomeAVersionFourKeyWithUnderscores) {
    struct Case {
        std::uint8_t fill;
        const char* key;
    };
    for (const Case& c : {Case{0x00, "00000000_0000_4000_8000_000000000000"}, Case{0xff, "ffffffff_ffff_4fff_bfff_ffffffffffff"},
                          Case{0x5a, "5a5a5a5a_5a5a_4a5a_9a5a_5a5a5a5a5a5a"}}) {
        std::array<std::uint8_t, 16> bytes{};
        bytes.fill(c.fill);
        EXPECT_EQ(main_window::bridge_key_from_bytes(bytes), c.key);
    }
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        const std::string key = main_window::random_bridge_key();
        expect_key_form(key);
        seen.insert(key);
    }
    EXPECT_EQ(seen.size(), 20u);
}

TEST(MainWindowBridgeKey, TheScriptsNameTheirListenersByTheKeyAlone) {
    const std::string key = "0123abcd_0000_4000_8000_000000000000";
    const std::string install = main_window::key_bridge_script(key);
    const std::string remove = main_window::remove_key_listeners_script(key);
    EXPECT_NE(install.find("\"_" + key + "_bridge\""), std::string::npos);
    EXPECT_NE(remove.find("\"_" + key + "_bridge\""), std::string::npos);
    // The bridge keeps its channel open until it is removed (a finished script closes it).
    EXPECT_NE(install.find("await removed"), std::string::npos);
    EXPECT_EQ(main_window::remove_key_listeners_script("other").find(key), std::string::npos);
}

class DeskBuild : public testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("main-window-root-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(config_dir());
        ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
        executor_.bind_to_current_thread();
        host_.executor = &executor_;
        host_.system_services = false;
    }
    void TearDown() override { fs::remove_all(root_); }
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
    EXPECT_EQ(store.remote.snapshot->subscribe().borrow(), "{}");
    EXPECT_EQ(desk.store().services().playback, &desk.playback());
}

TEST_F(DeskBuild, TheSavedSettingsReachTheStoreAndTheServersSharedObjects) {
    std::ofstream(config_dir() / "settings.ron") << "(server_enabled: false, server_port: 12345, remote_password: \"\")\n";
    main_window::DeskEngine desk(host_);
    const state::GlobalStore& store = desk.store().peek();
    EXPECT_FALSE(store.settings.server_enabled);
    EXPECT_EQ(store.remote_server_port, 12345);
    // No server runs, but the store keeps what a later start hands it.
    ASSERT_TRUE(store.remote.password);
    EXPECT_EQ(store.remote.password->get(), "");
    ASSERT_TRUE(store.remote.server.thread);
    EXPECT_TRUE(store.remote.server.thread->wait_for(std::chrono::seconds(5)));
    ASSERT_TRUE(store.remote.events);
}

TEST_F(DeskBuild, EveryProducerReachesTheOneReceiverWhichIsTakenOnce) {
    main_window::DeskEngine desk(host_);
    auto receiver = desk.take_event_receiver();
    ASSERT_TRUE(receiver);
    EXPECT_FALSE(desk.take_event_receiver());
    auto from_engine = desk.events();
    auto from_server = *desk.store().peek().remote.events;
    ASSERT_TRUE(from_engine.send(tolvane::engine::NoticeEvent{0, "engine"}));
    ASSERT_TRUE(from_server.send(tolvane::engine::NoticeEvent{1, "server"}));
    std::vector<std::string> texts;
    while (auto event = receiver->try_recv()) texts.push_back(std::get<tolvane::engine::NoticeEvent>(*event).text);
    EXPECT_EQ(texts, (std::vector<std::string>{"engine", "server"}));
}

}  // namespace
