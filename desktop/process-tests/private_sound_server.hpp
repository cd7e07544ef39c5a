#pragma once
// A PulseAudio daemon of this process's own, started by scripts/pulseaudio-fixture in `folder`
// (the PULSEAUDIO_FIXTURE definition names the script), with this process and what it starts from
// then on pointed at it; when it goes, the daemon is stopped and `folder` removed. A desk on a
// daemon shared with other tests sees their sinks come and go, and says so in its notifications.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

namespace process_test_support {

class PrivateSoundServer {
public:
    explicit PrivateSoundServer(std::filesystem::path folder) : folder_(std::move(folder)) {
        if (std::system((fixture("start") + " >/dev/null").c_str()) != 0) return;
        ::setenv("PULSE_CLIENTCONFIG", (folder_ / "client.conf").c_str(), 1);
        started_ = true;
    }
    ~PrivateSoundServer() {
        (void)std::system((fixture("stop") + " >/dev/null 2>&1").c_str());
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    PrivateSoundServer(const PrivateSoundServer&) = delete;
    PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

    // Whether the daemon answers (the fixture said why not on stderr).
    bool started() const { return started_; }

private:
    std::string fixture(const char* action) const {
        return "'" + std::string(PULSEAUDIO_FIXTURE) + "' " + action + " '" + folder_.string() + "'";
    }

    std::filesystem::path folder_;
    bool started_ = false;
};

}  // namespace process_test_support
