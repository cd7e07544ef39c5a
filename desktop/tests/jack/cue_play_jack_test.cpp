// "ASIO" devices on a real JACK server (the private server of the `jack` fixture): a FLAC cue
// through the device manager, captured back by a JACK client of the test at its level and pitch,
// the buffer-size fallback, and a server that dies under an open stream.
#include <gtest/gtest.h>

#include <jack/jack.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "../playback/playback_rig.hpp"
#include "engine/playback/device_manager.hpp"
#include "jack_fixture.hpp"
#include "support/recording_sink.hpp"

namespace playback_test {
namespace {

constexpr std::uint32_t rate = 48000;

// A JACK client of the test that records what reaches its input port.
class Capture {
public:
    // The buffer gets its full size here, so the process callback never allocates on JACK's
    // thread.
    Capture(const std::string& server, std::size_t frames) : samples_(frames) {
        jack_status_t status{};
        // JackNoStartServer makes a missing server an error instead of starting one, and
        // JackServerName makes JACK read the extra argument as the server's name. On failure
        // client_ stays null and connect() returns false.
        client_ = jack_client_open("capture", static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status,
                                   server.c_str());
        if (!client_) return;
        port_ = jack_port_register(client_, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        // JACK takes a process callback only while the client is inactive, and the callback uses
        // port_, so the port and the callback come before the activation.
        jack_set_process_callback(client_, &Capture::process, this);
        jack_activate(client_);
    }
    ~Capture() {
        // Closing the client ends the callbacks before the members they write to are destroyed.
        if (client_) jack_client_close(client_);
    }
    bool connect(const std::string& from) { return client_ && jack_connect(client_, from.c_str(), jack_port_name(port_)) == 0; }
    void start() { recording_.store(true); }
    // Once this is true the callback copies nothing more, so samples() can be read while the
    // client is still active.
    bool full() const { return written_.load() == samples_.size(); }
    const std::vector<float>& samples() const { return samples_; }

private:
    static int process(jack_nframes_t frames, void* arg) {
        auto* self = static_cast<Capture*>(arg);
        if (!self->recording_.load()) return 0;
        const auto* in = static_cast<const float*>(jack_port_get_buffer(self->port_, frames));
        std::size_t at = self->written_.load();
        // Clips the last block to the room left. With 96000 samples and a period of 256 the buffer
        // fills after 375 callbacks, and later ones copy 0 samples.
        const std::size_t n = std::min<std::size_t>(frames, self->samples_.size() - at);
        std::copy_n(in, n, self->samples_.begin() + static_cast<long>(at));
        // Stored after the copy, so a thread that sees the new count also sees the samples it
        // covers.
        self->written_.store(at + n);
        return 0;
    }
    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
    std::vector<float> samples_;
    std::atomic<std::size_t> written_{0};
    std::atomic<bool> recording_{false};
};

// Runs the executor's tasks on the calling thread until done() holds or the time is up, sleeping
// only when no task was ready. The last call of done() decides, so a condition met right at the
// deadline still counts.
template <class Done>
bool drive(runtime::UiExecutor& ex, Done done, int seconds = 20) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        if (ex.run_ready() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

// Holds what one device pass needs, with a fake store but the system's real audio hosts. The
// context keeps pointers to the other members, so a rig must stay where it was built.
struct JackRig {
    runtime::UiExecutor ex;
    runtime::BlockingPool pool{8};
    FakeStore store;
    playback::PlaybackManager manager;
    playback::DeviceOpenRegistry registry;
    playback::DeviceManagerContext context;
    playback::DeviceLoopState state;

    explicit JackRig(const std::string& server) {
        ex.bind_to_current_thread();
        ex.set_blocking_pool(&pool);
        store.device_table = {{"ASIO", "asio:" + server}};
        engine::Output output;
        output.id = "main";
        output.name = "Main";
        output.type = "ASIO";
        output.device = "asio:" + server;
        store.output_list = {output};
        context.manager = &manager;
        context.services.store = &store;
        context.opening.registry = &registry;
        context.opening.opener = playback::host_device_opener(playback::AudioEnvironment{platform::audio::system_audio_hosts()});
    }
    // Drops the open streams while the other members still exist.
    ~JackRig() { manager.multiplexes.clear(); }
    // Runs one device pass to its end, or until drive() gives up. The state outlives the pass, so
    // a repeated call carries on from the last one.
    void pass() {
        auto handle = ex.spawn(playback::manage_output_devices(context, state));
        drive(ex, [&] { return handle.is_finished(); });
    }
};

TEST(CuePlayOnJack, AFlacCueIsHeardAtItsLevelAndPitchAfterTheBufferFallback) {
    const std::string server = fixture_server();
    ASSERT_FALSE(server.empty()) << "no JACK fixture";
    const auto flac = std::filesystem::temp_directory_path() / ("tolvane-jack-" + std::to_string(::getpid()) + ".flac");
    ASSERT_TRUE(write_tone_flac(flac));

    test_support::RecordedLog log;
    JackRig rig(server);
    rig.store.config.buffer_size = 512;  // the server's period is 256
    rig.pass();
    const std::string key = "ASIO-asio:" + server;
    std::string lines;
    for (const auto& line : log->lines()) lines += line.message + "\n";
    ASSERT_TRUE(rig.manager.multiplexes.contains(key)) << "the device manager did not open the JACK server:\n" << lines;
    EXPECT_EQ(rig.store.notices(),
              std::vector<std::string>{"Main: device does not support buffer size 512, using the driver default"});
    EXPECT_EQ(rig.manager.multiplexes.at(key)->sample_rate, rate);

    rig.store.cue_list = {tone_cue(flac)};

    Capture capture(server, rate * 2);
    ASSERT_TRUE(capture.connect("tolvane:out_1"));
    auto play = rig.ex.spawn(playback::schedule_cue_playback(rig.manager, rig.context.services, {}, 0, 0.0,
                                                             playback::PlayMode::Operator));
    ASSERT_TRUE(drive(rig.ex, [&] { return play.is_finished(); }));
    // Lets the start of the cue go by, so that the capture holds only steady tone.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    capture.start();
    ASSERT_TRUE(drive(rig.ex, [&] { return capture.full(); }, 10)) << "the capture client heard too little";

    const auto& s = capture.samples();
    double sum = 0.0;
    std::size_t rises = 0, first = 0, last = 0;
    for (std::size_t f = 1; f < s.size(); ++f) {
        sum += static_cast<double>(s[f]) * s[f];
        // Counts upward zero crossings and keeps the first and last, from which the period is
        // averaged over the whole capture.
        if (s[f - 1] < 0.0f && s[f] >= 0.0f) {
            if (rises++ == 0) first = f;
            last = f;
        }
    }
    // A sine's RMS is its peak over the square root of 2: 0.125 gives about 0.088.
    EXPECT_NEAR(std::sqrt(sum / static_cast<double>(s.size())), 0.125 / std::sqrt(2.0), 0.01);
    ASSERT_GT(rises, 1000u);
    // N crossings enclose N - 1 periods: 2000 of them 95952 samples apart give 95952 / 1999 = 48
    // samples, which is 1000 Hz at 48000.
    EXPECT_NEAR(static_cast<double>(last - first) / static_cast<double>(rises - 1), 48.0, 0.5);
    std::filesystem::remove(flac);
}

TEST(CuePlayOnJack, AServerThatDiesMakesItsStreamFail) {
    const std::string server = "tolvane-dies-" + std::to_string(::getpid());
    // The server is a child of the test, so the test can kill it without touching the fixture's
    // server. The rig is built after the fork, so the child holds no copy of it.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        ::execlp("jackd", "jackd", "--no-realtime", "-n", server.c_str(), "-d", "dummy", "-r", "48000", "-p", "256",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(pid, 0);
    JackRig rig(server);
    // A fresh server can take seconds to come up on a loaded machine; the device pass retries.
    for (int i = 0; i < 300 && !rig.manager.multiplexes.contains("ASIO-asio:" + server); ++i) {
        // 300 rounds of 100 ms give the server at least 30 s.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        rig.pass();
    }
    ASSERT_TRUE(rig.manager.multiplexes.contains("ASIO-asio:" + server));
    // The reference stays valid because no device pass runs after this point that could take the
    // multiplex out of the map.
    const auto& mux = *rig.manager.multiplexes.at("ASIO-asio:" + server);
    // Shows that the failure seen later comes from the kill and was not there before.
    EXPECT_FALSE(playback::multiplex_is_dead(mux));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    // The stream learns of the server's death on its own time, so the flag is polled for up to 10
    // s.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!playback::multiplex_is_dead(mux) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(playback::multiplex_is_dead(mux));
    // A killed server leaves its socket behind, which every later device list would name.
    std::filesystem::remove("/dev/shm/jack_" + server + "_" + std::to_string(::getuid()) + "_0");
}

}  // namespace
}  // namespace playback_test
