// The send client against the desk's own remote server, run in a child process on 127.0.0.1
// with an ephemeral port, so it can be put under a file-size limit or killed mid-upload.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include <gtest/gtest.h>

#include "engine/export/project_package.hpp"
#include "engine/send/project_send.hpp"
#include "export/export_fixture.hpp"
#include "server/remote_server.hpp"
#include "server/server_harness.hpp"

namespace {

using namespace export_test;
using namespace tolvane::engine::send;
using Kind = SendResult::Kind;

// Receiver forks a child that runs the remote server, and gets its port through a pipe before the
// constructor returns, so a test can connect at once. ReceiverTest sends packages to it and
// compares what lands in the inbox, a folder both processes see on disk. No memory is shared after
// the fork, so the tests judge the receiver by the send's result and by those files alone.
class Receiver {
public:
    // Starts a server in a child process that stores uploads in `folder`; `file_limit` bytes, when
    // given, cap every file it writes (SIGXFSZ ignored, so writes fail with EFBIG).
    Receiver(const fs::path& folder, std::string password, std::optional<rlim_t> file_limit = std::nullopt) {
        int pipe_fds[2];
        if (::pipe(pipe_fds) != 0) std::abort();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(pipe_fds[0]);
            if (file_limit) {
                ::signal(SIGXFSZ, SIG_IGN);
                // Set after the fork, so only the child is limited; the test process must still
                // write its own, larger source files.
                rlimit limit{*file_limit, *file_limit};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            }
            run(folder, std::move(password), pipe_fds[1]);
            ::_exit(0);
        }
        ::close(pipe_fds[1]);
        std::uint16_t port = 0;
        // Waits until on_bound has written the port. The parent closed its write end above, so a
        // child that dies first gives end of file here and the test aborts instead of waiting for
        // ever.
        if (::read(pipe_fds[0], &port, sizeof port) != sizeof port) std::abort();
        ::close(pipe_fds[0]);
        port_ = port;
    }
    ~Receiver() { kill(); }
    std::uint16_t port() const { return port_; }
    void kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        // Makes a second call, such as the destructor's after an explicit kill(), return at the
        // guard. Without it the signal could hit another process that has since been given the
        // same pid. port_ is left alone, so port() still works afterwards.
        pid_ = -1;
    }

private:
    static void run(const fs::path& folder, std::string password, int report) {
        using namespace tolvane;
        server::ServerContext ctx;
        // Held while the server runs, as the desk holds its ends.
        const auto channels = server::testing::attach_channels(ctx);
        // Port 0 lets the kernel pick a free one; on_bound reports which.
        ctx.port = 0;
        ctx.password->set(std::move(password));
        ctx.upload_folder->set(folder);
        server::testing::keep_discovery_on_loopback(ctx);
        // Gives no figure, so the tests don't depend on how full the machine's disk is.
        ctx.hooks.free_space = [](const fs::path&) -> std::optional<std::uint64_t> { return std::nullopt; };
        ctx.hooks.on_bound = [report](std::uint16_t port) {
            [[maybe_unused]] auto n = ::write(report, &port, sizeof port);
            ::close(report);
        };
        server::run_remote_server_thread(ctx);
    }

    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
};

struct ReceiverTest : ::testing::Test {
    Scratch s;
    fs::path inbox = s / "inbox";
    // Atomic because other threads use them while send() runs: the killer thread below polls done.
    std::atomic<bool> cancel{false};
    std::atomic<std::uint64_t> done{0}, total{0};
    SendOptions options;

    ReceiverTest() {
        fs::create_directories(inbox);
        // Too fast to be felt: 200,000 bytes take 0.2 microseconds at this rate. A test that needs
        // a slow upload sets its own.
        options.pace_bytes_per_second = 1e12;
    }
    SendResult send(const Receiver& r, const tolvane::engine::exporting::ProjectPackage& package, std::string password) {
        return send_project_to_desk("Show", package, done, total, {{"127.0.0.1", r.port()}, std::move(password)},
                                    cancel, options);
    }
    // Lists regular files only, so an empty folder leaves no trace in the result.
    std::vector<std::string> inbox_files() {
        std::vector<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(inbox))
            if (e.is_regular_file()) out.push_back(fs::relative(e.path(), inbox).string());
        // Directory iteration has no fixed order. Sorting is by byte, so "Show-audio_files" comes
        // before "Show.tvproject" ('-' is 0x2D, '.' is 0x2E).
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(ReceiverTest, SendsTheProjectBesideItsAudio) {
    Receiver receiver(inbox, "secret");
    fs::create_directories(inbox / "Show");  // taken: the receiver picks another folder name
    const auto package = package_of(s, {{"Intro.wav", content(200'000, 1)}, {"Größe.flac", content(1000, 2)}});
    auto result = send(receiver, package, "secret");
    ASSERT_EQ(result.kind, Kind::Sent) << result.message;
    EXPECT_EQ(result.folder, "Show 2");
    EXPECT_EQ(inbox_files(), (std::vector<std::string>{"Show 2/Show-audio_files/Größe.flac",
                                                       "Show 2/Show-audio_files/Intro.wav", "Show 2/Show.tvproject"}));
    EXPECT_EQ(test_support::read_file(inbox / "Show 2/Show-audio_files/Intro.wav"), content(200'000, 1));
    EXPECT_EQ(test_support::read_file(inbox / "Show 2/Show.tvproject"), package.project_text);
    EXPECT_EQ(done.load(), total.load());
}

TEST_F(ReceiverTest, WrongPasswordStopsAtTheLogin) {
    Receiver receiver(inbox, "secret");
    auto result = send(receiver, package_of(s, {{"a.wav", "A"}}), "guess");
    EXPECT_EQ(result.kind, Kind::Failed);
    EXPECT_EQ(result.message, "Wrong password");
    EXPECT_TRUE(inbox_files().empty());
}

TEST_F(ReceiverTest, RefusedFileStopsBeforeTheProject) {
    // The limit is 1 MiB and the file 3 MiB, so the receiver's write fails part-way through.
    Receiver receiver(inbox, "", rlim_t{1 << 20});
    auto result = send(receiver, package_of(s, {{"big.wav", content(3 << 20, 3)}}), "");
    EXPECT_EQ(result.kind, Kind::Failed);
    EXPECT_TRUE(result.message.starts_with("big.wav: The receiver answered 500")) << result.message;
    // The project goes last, so a refused audio file must leave no project behind that refers to
    // it.
    for (const auto& f : inbox_files()) EXPECT_EQ(f.find(".tvproject"), std::string::npos) << f;
}

TEST_F(ReceiverTest, KilledReceiverIsAClosedConnection) {
    Receiver receiver(inbox, "");
    options.pace_bytes_per_second = 2 << 20;  // about four seconds for the file
    const auto package = package_of(s, {{"long.wav", content(8 << 20, 4)}});
    std::thread killer([&] {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Waits for 1 MiB of the 8 to be counted, so the kill falls inside the upload and not in
        // the login or folder request. At 2 MiB per second that is about half a second in, with
        // some 3.5 seconds left. The time limit lets join() return even if the send fails before
        // that point.
        while (done.load() < (1 << 20) && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        receiver.kill();
    });
    auto result = send(receiver, package, "");
    killer.join();
    EXPECT_EQ(result.kind, Kind::Failed);
    EXPECT_TRUE(result.message.starts_with("127.0.0.1:" + std::to_string(receiver.port()) +
                                           " closed the connection (disk full, restarted, or password changed?): "))
        << result.message;
}

}  // namespace
