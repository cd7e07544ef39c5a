// The OSC port changed several times in quick succession through the page's port rule (each
// change stored and saved at once; the page itself commits a typed port only on Enter or when the
// field is left): the desk's OSC input binds only the port the changes settled on, never one on
// the way.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "runtime/engine.hpp"
#include "state/state_harness.hpp"
#include "ui/components/remote_settings/remote_settings_page.hpp"
#include "ui/windows/main/connections.hpp"
#include "ui/windows/main/settings_effects.hpp"

namespace {

namespace main = tolvane::ui::windows::main;
using tolvane::engine::settings::Settings;
using tolvane::engine::settings::SettingsKey;

std::uint16_t free_udp_port() {
    boost::asio::io_context io;
    boost::asio::ip::udp::socket socket(io, boost::asio::ip::udp::endpoint(boost::asio::ip::udp::v4(), 0));
    return socket.local_endpoint().port();
}

TEST(OscPortTyping, OnlyTheSettledPortIsEverBound) {
    state_test::Harness h;
    runtime::EngineExecutor engine(2);
    auto [tx, rx] = runtime::mpsc::unbounded_channel<tolvane::engine::MainWindowEvent>();
    auto bound = std::make_shared<std::atomic<std::uint16_t>>(0);
    const auto start = main::engine_osc_input_start(engine, tx, bound);  // the desk's own timings
    main::OscInputEffectState state;
    main::settings_field(*h, &Settings::osc_enabled, SettingsKey::osc_enabled).write(true);

    const std::string port = std::to_string(free_udp_port());
    std::set<std::uint16_t> seen;
    const auto watch_for = [&](std::chrono::milliseconds span) {
        for (auto end = std::chrono::steady_clock::now() + span; std::chrono::steady_clock::now() < end;) {
            if (const auto p = bound->load()) seen.insert(p);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    for (std::size_t typed = 1; typed <= port.size(); ++typed) {
        tolvane::ui::components::remote_settings::set_osc_port(*h, port.substr(0, typed));
        main::osc_input_effect(*h, state, start);
        watch_for(std::chrono::milliseconds(150));  // as far apart as a brisk typist's keys
    }
    EXPECT_EQ(h.store->peek().settings.osc_port, std::stoi(port));
    EXPECT_EQ(h.saved_settings.size(), port.size()) << "every change stored and saved";
    for (int i = 0; i < 40 && !seen.contains(static_cast<std::uint16_t>(std::stoi(port))); ++i)
        watch_for(std::chrono::milliseconds(50));
    EXPECT_EQ(seen, (std::set<std::uint16_t>{static_cast<std::uint16_t>(std::stoi(port))}));

    main::settings_field(*h, &Settings::osc_enabled, SettingsKey::osc_enabled).write(false);
    main::osc_input_effect(*h, state, start);
    for (int i = 0; i < 400 && !state.ended.is_cancelled(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    engine.shutdown();
}

}  // namespace
