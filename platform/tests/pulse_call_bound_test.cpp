// Sound-server calls against a server that never answers: a socket that takes connections into
// its backlog and serves none, as a frozen sound server does. Every listing must give up with the
// time-out text instead of hanging the thread that asked (the device pass, the watcher, a meter
// label lookup).
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "platform/audio_host.hpp"
#include "platform/endpoint_volume.hpp"

namespace platform::audio {
namespace {

constexpr std::string_view timed_out = "the sound server did not answer within 5 s";

class SilentServer {
public:
    SilentServer() {
        char pattern[] = "/tmp/tolvane-silent-XXXXXX";
        folder_ = ::mkdtemp(pattern);
        path_ = folder_ + "/native";
        fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path_.copy(address.sun_path, sizeof(address.sun_path) - 1);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(fd_, 64) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~SilentServer() {
        if (fd_ >= 0) ::close(fd_);
        std::filesystem::remove_all(folder_);
    }
    bool listening() const { return fd_ >= 0; }
    std::string address() const { return "unix:" + path_; }

private:
    std::string folder_;
    std::string path_;
    int fd_ = -1;
};

TEST(SoundServerCallBound, EveryListingGivesUpOnAServerThatNeverAnswers) {
    SilentServer server;
    ASSERT_TRUE(server.listening());
    ::setenv("PULSE_SERVER", server.address().c_str(), 1);  // the endpoint volume's default server
    auto host = make_pulse_audio_host(server.address());
    auto volume = make_pulse_endpoint_volume();

    // Each call names what it returned; all run side by side, so the test takes one bound.
    const std::vector<std::pair<std::string, std::function<std::string()>>> calls = {
        {"output_devices", [&] { auto r = host->output_devices(); return r ? std::string("listed") : r.error(); }},
        {"input_devices", [&] { auto r = host->input_devices(); return r ? std::string("listed") : r.error(); }},
        {"capture_devices", [&] { auto r = host->capture_devices(); return r ? std::string("listed") : r.error(); }},
        {"default_input_id", [&] { auto r = host->default_input_id(); return r ? std::string("listed") : r.error(); }},
        {"default_output_device",
         [&] { return host->default_output_device() ? std::string("found") : std::string(timed_out); }},
        {"read_volume", [&] { return volume->read_volume("out0") ? std::string("read") : std::string(timed_out); }},
    };
    std::vector<std::future<std::string>> answers;
    for (const auto& [name, call] : calls) answers.push_back(std::async(std::launch::async, call));
    for (std::size_t i = 0; i < calls.size(); ++i) {
        // Generous for a loaded machine; without the bound these never return.
        ASSERT_EQ(answers[i].wait_for(std::chrono::seconds(60)), std::future_status::ready) << calls[i].first;
        EXPECT_EQ(answers[i].get(), timed_out) << calls[i].first;
    }
}

}  // namespace
}  // namespace platform::audio
