/*
 * Checks how a start of the program finds a copy already running and hands its launch over, using
 * real files, locks and a listener in a temporary folder. The pieces without a listener (hash,
 * port file text, token, handover message) are pinned by tables and single values. The remaining
 * tests keep a first copy alive in a local, run further checks on the same folder, and read what
 * reached the first copy's channel. The port file is written on another thread, so a test waits
 * for it before it starts a second copy that must find it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "process/instance.hpp"
#include "runtime/thread_recv.hpp"
#include "support/recording_sink.hpp"

namespace fs = std::filesystem;
using namespace tolvane::instance;

namespace {

// Gives each test its own folder, whose shows subfolder mixes real files with entries that carry a
// show's extension but are no regular files.
class Instance : public testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("instance-" + std::to_string(::getpid()) + "-" + testing::UnitTest::GetInstance()->current_test_info()->name());
        // A killed run with the same process id can leave the folder behind, and mkfifo below
        // would then fail because its name exists.
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "shows" / "Folder.tvproject");
        // Opening a FIFO for reading blocks until a writer comes, so code that opened this one
        // would hang.
        ASSERT_EQ(::mkfifo((folder_ / "shows" / "Pipe.tvproject").c_str(), 0600), 0);
        // The link's target is its own name in the same folder, so following it never ends and the
        // system reports an error.
        fs::create_symlink("Loop.tvproject", folder_ / "shows" / "Loop.tvproject");
        std::ofstream(folder_ / "shows" / "Gala.TVPROJECT") << "x";
        std::ofstream(folder_ / "shows" / "older.zrproject") << "x";
        std::ofstream(folder_ / "shows" / "Gala.tvproject.bak") << "x";
    }
    // Runs after the test body has returned, so the copies held in its locals are destroyed before
    // their folder goes.
    void TearDown() override { fs::remove_all(folder_); }

    // Each call makes a new channel and keeps its receiving end in receivers_, so the index there
    // is the order of the calls: the first copy is 0 when its context was made first.
    CheckContext context(std::vector<std::string> arguments = {}, const char* executable = "/opt/tolvane/bin/tolvane") {
        CheckContext c;
        c.config_folder = folder_;
        c.executable = executable;
        c.arguments = std::move(arguments);
        auto [tx, rx] = runtime::mpsc::unbounded_channel<std::optional<std::string>>();
        c.sender = std::move(tx);
        receivers_.push_back(std::move(rx));
        return c;
    }
    // What the first copy's channel received, waiting for it.
    std::optional<std::string> received(std::size_t copy = 0) {
        // Two optionals are nested here: the outer one is empty when nothing came within 10 s, the
        // inner one when a launch came without a path. Both return nullopt, but the timeout also
        // fails the test.
        auto got = runtime::recv_until(receivers_.at(copy), std::chrono::steady_clock::now() + std::chrono::seconds(10));
        EXPECT_TRUE(got.has_value());
        return got ? *got : std::nullopt;
    }
    // The first copy writes its port file on its listener thread.
    void wait_for_port_file(const char* executable = "/opt/tolvane/bin/tolvane") {
        const auto port = instance_files(folder_, executable).port;
        for (int i = 0; i < 1000 && !fs::exists(port); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(fs::exists(port));
    }

    fs::path folder_;
    std::vector<runtime::mpsc::Receiver<std::optional<std::string>>> receivers_;
};

TEST(InstancePieces, ExecutableHashIsFnv1a) {
    EXPECT_EQ(executable_hash(""), "cbf29ce484222325");
    // One round for the byte 0x61: xor first, then multiply by the FNV prime. Multiplying first,
    // as plain FNV-1 does, gives another value.
    EXPECT_EQ(executable_hash("a"), "af63dc4c8601ec8c");
    EXPECT_NE(executable_hash("/opt/a/tolvane"), executable_hash("/opt/b/tolvane"));
    EXPECT_EQ(instance_files("/c", "").lock, "/c/instance-cbf29ce484222325.lock");
    EXPECT_EQ(instance_files("/c", "").port, "/c/instance-cbf29ce484222325.port");
}

TEST(InstancePieces, PortFileTable) {
    struct Case {
        const char* text;
        std::optional<PortFile> parsed;
    };
    // The first word is the port and the rest is the token, which may hold spaces inside but loses
    // them at its ends. The port takes one plus sign and must fit 16 bits, so 65535 passes and
    // 65536 does not. " t" fails because trimming leaves one word.
    const Case cases[] = {
        {"4242 abc", PortFile{4242, "abc"}},
        {" +80 tok en \n", PortFile{80, "tok en"}},
        {"0 t", PortFile{0, "t"}},
        {"65535 t", PortFile{65535, "t"}},
        {"65536 t", std::nullopt},
        {"-1 t", std::nullopt},
        {"++1 t", std::nullopt},
        {"4242", std::nullopt},
        {"12a t", std::nullopt},
        {" t", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_port_file(c.text), c.parsed) << c.text;
}

TEST(InstancePieces, TokenIsAVersion4Uuid) {
    const std::string token = make_token();
    ASSERT_EQ(token.size(), 32u);
    EXPECT_EQ(token[12], '4');
    // The top two bits of this digit are the UUID variant, binary 10, which leaves 8, 9, a and b.
    EXPECT_NE(std::string("89ab").find(token[16]), std::string::npos);
    EXPECT_NE(make_token(), token);
}

TEST_F(Instance, HandedOverPathTable) {
    const std::string token = "0123456789abcdef0123456789abcdef";
    const std::string shows = (folder_ / "shows").string();
    struct Case {
        std::string message;
        // The outer optional is empty when the message is refused, the inner one when it is
        // accepted but names no show to open.
        std::optional<std::optional<std::string>> outcome;
    };
    const std::string header = "Tolvane launch\n" + token + "\n";
    const Case cases[] = {
        {header + shows + "/Gala.TVPROJECT", std::optional<std::string>(shows + "/Gala.TVPROJECT")},
        {header + shows + "/older.zrproject", std::optional<std::string>(shows + "/older.zrproject")},
        {header, std::optional<std::string>()},
        {header + "shows/Gala.TVPROJECT", std::optional<std::string>()},        // relative
        // Named as a show but no file, or nothing at all: handed on, so that the open says why.
        {header + shows + "/Folder.tvproject", std::optional<std::string>(shows + "/Folder.tvproject")},
        {header + shows + "/Pipe.tvproject", std::optional<std::string>(shows + "/Pipe.tvproject")},
        {header + shows + "/Loop.tvproject", std::optional<std::string>(shows + "/Loop.tvproject")},
        {header + shows, std::optional<std::string>()},                         // a folder, not named as a show
        {header + shows + "/Missing.tvproject", std::optional<std::string>(shows + "/Missing.tvproject")},
        {header + shows + "/Gala.tvproject.bak", std::optional<std::string>()},
        {header + shows + "/..", std::optional<std::string>()},
        {"Tolvane launch\n" + token.substr(1) + "x\n" + shows + "/Gala.TVPROJECT", std::nullopt},  // wrong token
        {"tolvane launch\n" + token + "\n", std::nullopt},
        {header + "\xff", std::nullopt},  // not UTF-8
    };
    for (const auto& c : cases) EXPECT_EQ(read_handover(c.message, token), c.outcome) << c.message;
}

TEST_F(Instance, SecondCopyHandsItsPathOverAndQuits) {
    auto first = run_single_instance_check(context());
    ASSERT_FALSE(first.quit);
    ASSERT_TRUE(first.instance);
    wait_for_port_file();
    struct stat info {};
    ASSERT_EQ(::stat(instance_files(folder_, "/opt/tolvane/bin/tolvane").port.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "the port file holds the token";

    // A relative path means nothing to a copy with another working directory, so the second copy
    // must make it absolute. fs::absolute puts the working directory in front and keeps the dots:
    // from /home/build it gives /home/build/../../tmp/..., which is what the expectation below
    // compares.
    const fs::path relative = fs::relative(folder_ / "shows" / "Gala.TVPROJECT");
    test_support::RecordedLog log;
    auto second = run_single_instance_check(context({"--flag", relative.string()}));
    EXPECT_TRUE(second.quit);
    EXPECT_FALSE(second.instance);
    EXPECT_EQ(received(), fs::absolute(relative).string());
    EXPECT_TRUE(log->contains(core::log::Level::Info, "instance: ANOTHER COPY IS RUNNING, launch handed to it, quitting"));

    // The folder exists but is not named as a show, so the launch is handed over without a path.
    auto third = run_single_instance_check(context({(folder_ / "shows").string()}));
    EXPECT_TRUE(third.quit);
    EXPECT_EQ(received(), std::nullopt) << "no path: the window is only brought to the front";
}

// A second start given something named as a show that is no file hands it over without opening
// it (a FIFO must not hold the start), so the running copy can say what is wrong with it.
TEST_F(Instance, SecondCopyHandsOverWhatIsNamedAsAShowButIsNoFile) {
    auto first = run_single_instance_check(context());
    ASSERT_TRUE(first.instance);
    wait_for_port_file();
    for (const char* name : {"Folder.tvproject", "Pipe.tvproject", "Loop.tvproject"}) {
        SCOPED_TRACE(name);
        const fs::path given = folder_ / "shows" / name;
        auto second = run_single_instance_check(context({given.string()}));
        EXPECT_TRUE(second.quit);
        EXPECT_EQ(received(), given.string());
    }
}

TEST_F(Instance, AnotherExecutableRunsBeside) {
    auto first = run_single_instance_check(context());
    ASSERT_TRUE(first.instance);
    // The configuration folder is the same, but the other path hashes to other lock and port file
    // names, so the two copies do not meet.
    auto other = run_single_instance_check(context({}, "/home/me/copy/tolvane"));
    EXPECT_FALSE(other.quit);
    EXPECT_TRUE(other.instance);
}

TEST_F(Instance, WrongTokenGetsNoReplyAndTheCopyStartsAnyway) {
    auto first = run_single_instance_check(context());
    ASSERT_TRUE(first.instance);
    // Without this wait the first copy could write its port file after the forged one and put the
    // right token back.
    wait_for_port_file();
    const auto port_file = instance_files(folder_, "/opt/tolvane/bin/tolvane").port;
    std::ifstream in(port_file);
    std::string port, token;
    in >> port >> token;
    in.close();
    // Swaps in a character that is sure to differ and keeps the length, so only the comparison of
    // the token can refuse it.
    token[0] = token[0] == 'a' ? 'b' : 'a';
    // A port file that names the real port with a token one character off.
    std::ofstream(port_file, std::ios::trunc) << port << " " << token;
    test_support::RecordedLog log;
    auto c = context({(folder_ / "shows" / "Gala.TVPROJECT").string()});
    c.give_up_after = std::chrono::milliseconds(300);
    auto second = run_single_instance_check(std::move(c));
    EXPECT_FALSE(second.quit);
    EXPECT_FALSE(second.instance) << "an ordinary copy: no lock, no listener";
    EXPECT_TRUE(log->contains(core::log::Level::Warn, "instance: lock held but the running copy did not answer, starting anyway"));
}

TEST_F(Instance, StalePortFileIsReplacedByTheNextFirstCopy) {
    const auto port_file = instance_files(folder_, "/opt/tolvane/bin/tolvane").port;
    // This text parses as a valid port file, so only its content tells it from a fresh one.
    std::ofstream(port_file) << "1 stale";
    auto first = run_single_instance_check(context());
    ASSERT_TRUE(first.instance);
    // wait_for_port_file would return at once on the stale file, so this loop reads the text until
    // it is neither the old one nor empty, as a file just truncated would be.
    for (int i = 0; i < 1000; ++i) {
        std::ifstream in(port_file);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!text.empty() && text != "1 stale") break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    auto second = run_single_instance_check(context());
    EXPECT_TRUE(second.quit);
}

}  // namespace
