// LTC through "ASIO" devices on the private JACK server of the `jack` fixture: the mixer sends an
// output source's clock as LTC on the server; the test patches that output into the input
// stream `sync_ltc_inputs` opened on the server's capture ports, and the input's clock follows.
#include <gtest/gtest.h>

#include <jack/jack.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "engine/playback/audio_feeder_link.hpp"
#include "engine/playback/audio_multiplex.hpp"
#include "engine/timecode/clock.hpp"
#include "engine/timecode/ltc_input.hpp"
#include "jack_fixture.hpp"
#include "support/clock_follow.hpp"
#include "support/wait_for.hpp"

namespace tolvane::engine::playback {
namespace {

using playback_test::fixture_server;

using namespace std::chrono_literals;

// A client of the test that connects ports of other clients.
class Patchbay {
public:
    explicit Patchbay(const std::string& server) {
        jack_status_t status{};
        client_ = jack_client_open("ltc-patch", static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status,
                                   server.c_str());
    }
    ~Patchbay() {
        if (client_) jack_client_close(client_);
    }
    bool ready() const { return client_ != nullptr; }
    // The one port whose name matches `pattern` with `flags`; empty when none or several.
    std::string port(const char* pattern, unsigned long flags) const {
        const char** ports = jack_get_ports(client_, pattern, JACK_DEFAULT_AUDIO_TYPE, flags);
        std::string found;
        if (ports != nullptr && ports[0] != nullptr && ports[1] == nullptr) found = ports[0];
        if (ports != nullptr) jack_free(ports);
        return found;
    }
    bool connect(const std::string& from, const std::string& to) { return jack_connect(client_, from.c_str(), to.c_str()) == 0; }

private:
    jack_client_t* client_ = nullptr;
};

TEST(LtcInputOnJack, AnInputOnTheCapturePortsFollowsTheOutputClock) {
    const std::string server = fixture_server();
    ASSERT_FALSE(server.empty()) << "no fixture server";
    const std::vector<TimecodeSource> sources{
        {.id = "out", .name = "Show", .fps = FrameRate::Fps30, .kind = TimecodeKind::Output},
        {.id = "in", .name = "Follower", .fps = FrameRate::Fps30, .kind = TimecodeKind::Input, .host = "ASIO",
         .device = "asio:" + server, .channel = 0},
    };
    timecode::sync_timecode_registries(sources);
    const auto out_clock = timecode::find_timecode_clock("out");
    const auto in_clock = timecode::find_timecode_clock("in");
    ASSERT_TRUE(out_clock && in_clock);
    timecode::timecode_start("out", core::Duration::from_secs(7200));

    AudioEnvironment env{platform::audio::system_audio_hosts(), spawn_retire_feeder};
    auto mux = create_audio_multiplex(env, "ASIO", "asio:" + server, 256, 48000);
    ASSERT_TRUE(mux) << "no multiplex on the JACK server";
    LtcOutputList generators;
    generators.push_back(LtcOutput{out_clock, 0, 1, FrameRate::Fps30,
                                   timecode::make_ltc_generator(FrameRate::Fps30, mux->sample_rate, 2)});
    ASSERT_TRUE(mux->commands->try_push(MultiplexCommand{SetTimecodeOutputs{std::move(generators)}}));

    EXPECT_EQ(timecode::sync_ltc_inputs(sources), std::vector<std::string>{});
    // The dummy backend's capture ports are silent: patch the mixer's first output in as well.
    Patchbay patch(server);
    ASSERT_TRUE(patch.ready());
    const std::string from = patch.port("^tolvane[^:]*:out_1$", JackPortIsOutput);
    const std::string to = patch.port("^tolvane[^:]*:in_1$", JackPortIsInput);
    ASSERT_FALSE(from.empty() || to.empty()) << "ports not found";
    ASSERT_TRUE(patch.connect(from, to));
    ASSERT_TRUE(test_support::wait_for([&] { return in_clock->running.load(); }, "LTC decoded from the capture port", 15s));

    std::this_thread::sleep_for(300ms);
    const auto following = test_support::clock_following(*out_clock, *in_clock, 30, 50ms, 3);
    EXPECT_EQ(following.stopped, 0);
    EXPECT_GE(following.close, following.readings * 3 / 4) << "largest difference " << following.largest << " frames";
    // The stream keeps calling back: a run 2.5 s later keeps it, patch and all (a reopened stream
    // would lose the patch, and the clock would stop when its 1 s of freewheel ran out).
    std::this_thread::sleep_for(2500ms);
    EXPECT_EQ(timecode::sync_ltc_inputs(sources), std::vector<std::string>{});
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(timecode::clock_current_frame(*in_clock).has_value());

    EXPECT_EQ(timecode::sync_ltc_inputs({}), std::vector<std::string>{});
    EXPECT_TRUE(patch.port("^tolvane[^:]*:in_1$", JackPortIsInput).empty());
    drop_audio_multiplex(std::move(mux));
    timecode::sync_timecode_registries({});
}

}  // namespace
}  // namespace tolvane::engine::playback
