#pragma once
// A desk stage (desk_stage.hpp) whose desk plays one show, takes OSC on a port of its own and is
// started and ended by the benchmark: for the benchmarks that fire a cue by OSC GO and listen to
// the sink. The benchmark's own stage writes the show in its constructor. Header only.
//
// TOLVANE_BENCH_NO_REALTIME=1 starts the desk without CAP_SYS_NICE, as an ordinary user's desk
// without an RLIMIT_RTPRIO or rtkit: its audio threads at normal priority.
// TOLVANE_BENCH_DESK_CPUS (a taskset list, "0,1") keeps it on those processors, as a small machine.
#include <signal.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "child_process.hpp"
#include "desk_io.hpp"
#include "desk_stage.hpp"
#include "private_desk.hpp"

namespace bench_support {

class OscDeskStage : public DeskStage {
public:
    const std::string& sink() const { return sound_.sink(); }
    std::uint16_t osc_port() const { return osc_port_; }
    pid_t desk() const { return desk_; }

    // Starts a desk on the show, with every earlier one ended. Its pid, 0 when it did not start.
    pid_t start_desk() {
        using namespace std::chrono_literals;
        end_desk();
        // Fresh folders each time: a desk killed before leaves a show to recover and an instance
        // behind, which the next start would stop at.
        process_test_support::prepare_private_desk(root_ / "desk", root_ / "desk/page-queries");
        std::ofstream(root_ / "desk/config/welund/player/config/settings.ron")
            << "(server_enabled: false, osc_enabled: true, osc_port: " << osc_port_ << ", broadcast_discovery: false)\n";
        const char* no_realtime = std::getenv("TOLVANE_BENCH_NO_REALTIME");
        const char* cpus = std::getenv("TOLVANE_BENCH_DESK_CPUS");
        const std::string pinned = cpus != nullptr && *cpus != '\0' ? std::string("taskset -c ") + cpus + " " : "";
        std::vector<std::string> arguments{"--", "-c", "exec " + pinned + "\"$0\" \"$1\"", TOLVANE_BINARY, show_.string()};
        if (no_realtime != nullptr && std::string_view(no_realtime) == "1") arguments.insert(arguments.begin(), "--drop=cap_sys_nice");
        desk_ = process_test_support::spawn_program("/usr/sbin/capsh", std::move(arguments));
        return desk_;
    }
    void end_desk() {
        if (desk_ == 0) return;
        ::kill(desk_, SIGKILL);
        ::waitpid(desk_, nullptr, 0);
        desk_ = 0;
    }
    // Fires the cue of number 1 by OSC until it is heard; false when it never is within `limit`.
    bool play(std::chrono::seconds limit) const {
        using namespace std::chrono_literals;
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            if (heard(200ms)) return true;
            process_test_support::send_osc(osc_port_, "/go/1");
            // The cue may be taken a little later (its file is analysed first): listen before the next GO.
            for (int i = 0; i < 5; ++i) {
                if (heard(200ms)) return true;
            }
        }
        return false;
    }

protected:
    // `root`: the benchmark's folder; `show`: the show file its stage writes there.
    OscDeskStage(std::filesystem::path root, std::string sink, std::filesystem::path show)
        : DeskStage(root, std::move(sink)),
          root_(std::move(root)),
          show_(std::move(show)),
          osc_port_(process_test_support::free_port(SOCK_DGRAM)) {}
    ~OscDeskStage() { end_desk(); }

    // Writes the steady tone the benchmarks' looping cue plays, show/audio/tone.wav under the
    // stage's folder: its path, or none with `error_` set.
    std::optional<std::filesystem::path> write_looping_tone() {
        std::filesystem::create_directories(root_ / "show/audio");
        auto tone = root_ / "show/audio/tone.wav";
        // 10 s of 440 Hz is a whole number of periods, so the loop's seam stays a plain sine.
        if (!process_test_support::write_tone(tone, 440, 10, 2)) {
            error_ = "ffmpeg did not write the tone";
            return std::nullopt;
        }
        return tone;
    }

private:
    bool heard(std::chrono::milliseconds window) const {
        return process_test_support::listen(sound_.sink(), window).rms > 0.01;
    }

    std::filesystem::path root_;
    std::filesystem::path show_;
    std::uint16_t osc_port_ = 0;
    pid_t desk_ = 0;
};

}  // namespace bench_support
