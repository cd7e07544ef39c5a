/*
 * The text helpers are called directly, and whole sends run against a ScriptedServer. good_desk
 * answers like a desk that accepts everything except the closing request, and other tests change
 * its answer at one request number. A send of one audio file makes its requests in this order:
 * login (0), folder (1), audio (2), project (3), closing (4). Each further audio file moves the
 * last two back by one. The request numbers and counts in the tests rest on this order.
 */
#include <thread>

#include <gtest/gtest.h>

#include "engine/export/project_package.hpp"
#include "engine/send/http_client.hpp"
#include "engine/send/project_send.hpp"
#include "export/export_fixture.hpp"
#include "scripted_server.hpp"
#include "support/wait_for.hpp"

namespace {

using namespace send_test;
using namespace export_test;
using namespace tolvane::engine::send;
using Kind = SendResult::Kind;

// Limits for a desk on loopback. A test that waits for a silent desk to time out lowers
// reply_deadline further, since it would otherwise take the full ten seconds.
SendOptions fast_options() {
    SendOptions o;
    o.connect_timeout = std::chrono::milliseconds(3000);
    o.socket_timeout = std::chrono::milliseconds(50);
    o.reply_deadline = std::chrono::milliseconds(10'000);
    o.failed_send_reply_deadline = std::chrono::milliseconds(500);
    o.pace_bytes_per_second = 1e12;
    return o;
}

TEST(SendText, PercentEncodingRepliesAndNames) {
    // Letters, digits and - . _ ~ stay as they are. The slash and the space are encoded, and é,
    // two bytes in UTF-8, becomes two escapes.
    EXPECT_EQ(percent_encode("Show/A b~-._é"), "Show%2FA%20b~-._%C3%A9");

    // The first five statuses have a fixed text. The 500 shows the reply's body instead, with the
    // outer white space and the control byte removed.
    const std::vector<std::pair<HttpReply, std::string>> replies{
        {{401, ""}, "Wrong password"},
        {{404, ""}, "That Tolvane is too old to receive projects: update it first"},
        {{405, ""}, "That Tolvane is too old to receive projects: update it first"},
        {{429, ""}, "Too many wrong passwords: try again in a few seconds"},
        {{507, ""}, "Not enough free space on the receiving computer"},
        {{500, "  disk\x01 full\n"}, "The receiver answered 500 disk full"},
    };
    for (const auto& [r, text] : replies) EXPECT_EQ(reply_failure_text(r), text) << r.status;
    EXPECT_EQ(reply_failure_text(Cancelled{}), "cancelled");

    EXPECT_EQ(parse_http_reply("HTTP/1.1 200 OK\r\nA: b\r\n\r\nname.wav")->body, "name.wav");
    // A status line is enough: neither a reason, a line end nor a header is required.
    EXPECT_EQ(parse_http_reply("HTTP/1.0 204")->status, 204);
    // Refused are a missing status, a status that is not a number and one out of range, such as
    // 70000.
    for (std::string bad : {"", "HTTP/1.1", "HTTP/1.1 OK 200\r\n\r\n", "HTTP/1.1 70000 X\r\n\r\n", "garbage here"})
        EXPECT_EQ(parse_http_reply(bad).error(), "not an HTTP reply") << bad;
    // A lone 0xFF is not valid UTF-8, so it is replaced by U+FFFD, whose three bytes are EF BF BD.
    EXPECT_EQ(parse_http_reply("HTTP/1.1 200 OK\r\n\r\n\xff")->body, "\xEF\xBF\xBD");
}

TEST(SendText, NameCheckRefusesWhatTheReceiverWouldRename) {
    tolvane::engine::exporting::ProjectPackage package;
    package.files = {{"/a/a.wav", "Show-audio_files/a.wav"}, {"/a/b.aif", "Show-audio_files/b.aif"}};
    EXPECT_EQ(check_send_names(package, "Show"), "1 name can't be sent as it is: b.aif");
    package.files.push_back({"/a/c.opus", "Show-audio_files/c.opus"});
    EXPECT_EQ(check_send_names(package, "Show"), "2 names can't be sent as they are: b.aif, c.opus");
    // A folder the receiver would change is listed once, however many files it holds.
    package.files = {{"/a/a.wav", "x./a.wav"}, {"/a/b.wav", "x./b.wav"}};
    EXPECT_EQ(check_send_names(package, "Show"), "1 name can't be sent as it is: x.");
    package.files = {{"/a/a.wav", "Show-audio_files/a.wav"}};
    EXPECT_EQ(check_send_names(package, "Show"), std::nullopt);
    // The project's own file name is checked as well: a.wav passes as before, but the leading dot
    // makes .Show.tvproject a name that can't be sent.
    EXPECT_EQ(check_send_names(package, ".Show"), "1 name can't be sent as it is: .Show.tvproject");
}

struct SendFixture : ::testing::Test {
    Scratch s;
    std::atomic<bool> cancel{false};
    std::atomic<std::uint64_t> done{0}, total{0};
    SendOptions options = fast_options();

    SendResult send(ScriptedServer& server, const tolvane::engine::exporting::ProjectPackage& package,
                    std::string password = "") {
        return send_project_to_desk("Show", package, done, total, {{"127.0.0.1", server.port()}, password}, cancel,
                                    options);
    }
};

// Answers like a receiving desk that stores every file under its own name.
std::optional<std::string> good_desk(std::size_t, const Exchange& e) {
    const auto route = e.route();
    if (route == "/api/login") return reply(204);
    // Differs from the requested "Show", so a test can see whether the client goes on with the
    // folder the desk chose.
    if (route == "/api/dezuvodo/folder") return reply(200, "Show 2");
    if (route == "/api/dezuvodo/upload") {
        // 13 is the length of "X-File-Name: ".
        const auto at = e.head.find("X-File-Name: ") + 13;
        std::string name = e.head.substr(at, e.head.find("\r\n", at) - at);
        // Decodes spaces only, which is enough for the names used here. A name with any other
        // escape would come back changed, and the client would report it as renamed.
        for (std::string::size_type p; (p = name.find("%20")) != std::string::npos;) name.replace(p, 3, " ");
        return reply(200, name);
    }
    // The closing request ends up here. The files are stored by then, so the send must still count
    // as sent.
    return reply(500, "closing refused");
}

TEST_F(SendFixture, RequestsInOrderWithTheirHeadersAndBodies) {
    ScriptedServer server(good_desk);
    const auto package = package_of(s, {{"a b.wav", "AUDIO-A"}, {"c.flac", "C"}});
    auto result = send(server, package, "pässword");
    ASSERT_EQ(result.kind, Kind::Sent) << result.message;
    EXPECT_EQ(result.folder, "Show 2") << "the folder-done refusal does not matter";
    // The audio is 7 + 1 bytes. Only file contents and the project text count towards the total,
    // not the login or the JSON bodies.
    EXPECT_EQ(total.load(), package.project_text.size() + 8);
    EXPECT_EQ(done.load(), total.load());

    const auto ex = server.exchanges();
    ASSERT_EQ(ex.size(), 6u);
    const std::string host = "127.0.0.1:" + std::to_string(server.port());
    // Compares the whole head, so an added or reordered header fails the test. The password
    // travels percent-encoded, with ä as %C3%A4.
    EXPECT_EQ(ex[0].head, "POST /api/login HTTP/1.0\r\nHost: " + host +
                              "\r\nContent-Length: 0\r\nX-Remote-Password: p%C3%A4ssword\r\n");
    EXPECT_EQ(ex[1].body, R"({"name":"Show"})");
    EXPECT_TRUE(ex[1].has_header("Content-Type: application/json"));
    EXPECT_TRUE(ex[2].has_header("X-File-Name: a%20b.wav"));
    // The directory starts with the desk's "Show 2", while the audio folder inside it keeps the
    // project's own name.
    EXPECT_TRUE(ex[2].has_header("X-File-Dir: Show%202%2FShow-audio_files"));
    EXPECT_EQ(ex[2].body, "AUDIO-A");
    EXPECT_EQ(ex[3].body, "C");
    EXPECT_TRUE(ex[4].has_header("X-File-Name: Show.tvproject"));
    EXPECT_TRUE(ex[4].has_header("X-File-Dir: Show%202"));
    EXPECT_EQ(ex[4].body, package.project_text);
    EXPECT_EQ(ex[5].route(), "/api/dezuvodo/folder/done");
    // Three files: two audio files and the project.
    EXPECT_EQ(ex[5].body, R"({"files":3,"name":"Show 2"})");
}

TEST_F(SendFixture, RefusalsAndBrokenReplies) {
    struct Case {
        std::string name;
        ScriptedServer::Script script;
        std::string text;
        // How many requests the server must have seen. It is the changed request's number plus one
        // in each case, which shows that the client stops at the failure.
        std::size_t requests;
    };
    // Changes the answer to request number at and leaves the others to good_desk. Both values are
    // captured by copy because the script outlives this call.
    const auto on = [](std::size_t at, std::string answer) -> ScriptedServer::Script {
        return [at, answer](std::size_t i, const Exchange& e) -> std::optional<std::string> {
            return i == at ? std::optional(answer) : good_desk(i, e);
        };
    };
    // ADDR stands for the server's address, known only once the server has its port. The empty
    // answer in the last case is still an answer: nothing is sent and the connection closes at
    // once, whereas std::nullopt would keep it open.
    const std::vector<Case> cases{
        {"wrong password", on(0, reply(401)), "Wrong password", 1},
        {"old desk on login", on(0, reply(404)), "That Tolvane is too old to receive projects: update it first", 1},
        {"old desk on folder", on(1, reply(405)), "That Tolvane is too old to receive projects: update it first", 2},
        {"locked out", on(0, reply(429)), "Too many wrong passwords: try again in a few seconds", 1},
        {"full disk", on(1, reply(507)), "Not enough free space on the receiving computer", 2},
        {"refused upload", on(2, reply(500, "Internal Server Error")), "a.wav: The receiver answered 500 Internal Server Error", 3},
        {"renamed upload", on(2, reply(200, "a 2.wav")), "The receiver saved a.wav as a 2.wav", 3},
        {"renamed project", on(3, reply(200, "Show 2.tvproject")), "The receiver saved Show.tvproject as Show 2.tvproject", 4},
        {"not http", on(0, "SSH-2.0-OpenSSH\r\n"), "ADDR: not an HTTP reply", 1},
        {"closed at once", on(0, ""), "ADDR: not an HTTP reply", 1},
    };
    const auto package = package_of(s, {{"a.wav", "A"}});
    for (const auto& c : cases) {
        // A new server for each case, so that the numbering starts at 0 again.
        ScriptedServer server(c.script);
        auto result = send(server, package);
        std::string text = c.text;
        if (auto at = text.find("ADDR"); at != std::string::npos)
            text.replace(at, 4, "127.0.0.1:" + std::to_string(server.port()));
        EXPECT_EQ(result.kind, Kind::Failed) << c.name;
        EXPECT_EQ(result.message, text) << c.name;
        EXPECT_EQ(server.exchanges().size(), c.requests) << c.name;
    }
}

TEST_F(SendFixture, SilentDeskGivesNoReplyAndRefusedConnectionNamesTheAddress) {
    options.reply_deadline = std::chrono::milliseconds(300);
    ScriptedServer silent([](std::size_t, const Exchange&) { return std::nullopt; });
    auto result = send(silent, package_of(s, {{"a.wav", "A"}}));
    EXPECT_EQ(result.message, "127.0.0.1:" + std::to_string(silent.port()) + ": no reply");

    // The port is copied out before the block ends. The server's listener is closed there, so a
    // connection to that port is refused.
    std::uint16_t closed_port = 0;
    { ScriptedServer gone(good_desk); closed_port = gone.port(); }
    auto refused = send_project_to_desk("Show", package_of(s, {{"a.wav", "A"}}), done, total,
                                        {{"127.0.0.1", closed_port}, ""}, cancel, options);
    EXPECT_EQ(refused.message, "127.0.0.1:" + std::to_string(closed_port) + ": Connection refused");
}

TEST_F(SendFixture, CancelInLoginFailsAndCancelInUploadCancels) {
    ScriptedServer silent([](std::size_t, const Exchange&) { return std::nullopt; });
    // Cancels only once the login has been recorded, so the client is already waiting for the
    // reply.
    std::thread canceller([&] {
        (void)test_support::wait_for([&] { return !silent.exchanges().empty(); }, "the login to reach the server");
        cancel = true;
    });
    auto in_login = send(silent, package_of(s, {{"a.wav", "A"}}));
    canceller.join();
    // Before any upload, a cancel is reported as a failure with its own text; during an upload it
    // has its own kind, checked below.
    EXPECT_EQ(in_login.kind, Kind::Failed);
    EXPECT_EQ(in_login.message, "cancelled");

    // Both sends share this flag. It is cleared after the join, when the first canceller can no
    // longer set it.
    cancel = false;
    // Stays silent at request 2, the upload of a.wav. The server records it after its whole body
    // has arrived, so three exchanges mean that the client is waiting for the upload's reply.
    ScriptedServer holds_upload([](std::size_t i, const Exchange& e) { return i == 2 ? std::nullopt : good_desk(i, e); });
    std::thread canceller2([&] {
        while (holds_upload.exchanges().size() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        cancel = true;
    });
    auto in_upload = send(holds_upload, package_of(s, {{"a.wav", "A"}}));
    canceller2.join();
    EXPECT_EQ(in_upload.kind, Kind::Cancelled);
}

TEST_F(SendFixture, VanishedFileFailsWithItsPath) {
    ScriptedServer server(good_desk);
    auto package = package_of(s, {{"a.wav", "AAAA"}, {"b.wav", "BB"}});
    // The package refers to the file by its path, so removing it after the package is built makes
    // the send fail when it reaches b.wav.
    std::filesystem::remove(s / "media/b.wav");
    auto result = send(server, package);
    EXPECT_EQ(result.message, (s / "media/b.wav").string() + ": No such file or directory");
    // Login, folder and a.wav. Neither b.wav nor the project reaches the server.
    EXPECT_EQ(server.exchanges().size(), 3u) << "a.wav went before it";
}

}  // namespace
