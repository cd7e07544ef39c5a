// A JACK server that never answers: a socket where a server named "silent" keeps its own, in a
// /dev/shm of the test's own (a mount namespace in a child process, so root), that takes
// connections and serves none, as a hung server does. Asking it for its configurations, or
// opening a stream on it, gives up after the bound instead of hanging the thread that asked (the
// device listing, the device pass); while the open given up on still waits, the next fails at once.
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio_host.hpp"

namespace platform::audio {
namespace {

// In the child: the answers, one a line, or exit 77 without a namespace of its own.
[[noreturn]] void ask_a_silent_server(int out) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", "/dev/shm", "tmpfs", 0, "size=16m") != 0) {
        ::_exit(77);
    }
    const std::string path = "/dev/shm/jack_silent_" + std::to_string(::getuid()) + "_0";
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof(address.sun_path) - 1);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(fd, 64) != 0) ::_exit(2);

    std::string answers;
    auto host = make_jack_audio_host();
    auto devices = host->output_devices();
    if (!devices || devices->size() != 1) ::_exit(3);
    const auto start = std::chrono::steady_clock::now();
    auto configs = devices->front()->supported_output_configs();
    const auto waited = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
    answers += (configs ? std::string("configs") : configs.error()) + "\n";
    answers += std::to_string(waited.count()) + "\n";
    const StreamConfig config{2, 48000, std::nullopt, SampleFormat::F32};
    auto stream = devices->front()->build_output_stream(config, [](void*, std::size_t, SampleFormat, const CallbackTimes&) {},
                                                        [](std::string_view) {});
    answers += (stream ? std::string("stream") : stream.error()) + "\n";
    (void)::write(out, answers.data(), answers.size());
    ::_exit(0);
}

TEST(JackCallBound, AServerThatNeverAnswersIsGivenUpOnAfterTheBound) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(fds[0]);
        ask_a_silent_server(fds[1]);
    }
    ::close(fds[1]);
    std::string answers;
    // Generous for a loaded machine; without the bound the child never answers.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (char chunk[256];;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fds[0], POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        const ssize_t n = ::read(fds[0], chunk, sizeof chunk);
        if (n <= 0) break;
        answers.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << "no mount namespace of its own (needs root)";
    // The configurations' answer, the seconds it took, the stream's answer.
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = answers.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(answers.substr(at, end - at));
    ASSERT_EQ(lines.size(), 3u) << "the child said \"" << answers << "\", its exit status " << status;
    EXPECT_EQ(lines[0], "JACK server silent did not answer within 5 s");
    EXPECT_GE(std::stoi(lines[1]), 5);
    EXPECT_EQ(lines[2], "JACK server silent does not answer: an earlier client open is still waiting");
}

}  // namespace
}  // namespace platform::audio
