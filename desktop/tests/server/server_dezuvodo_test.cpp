// DeZuVodo uploads, folders and add requests against a real server and a temporary folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "server/dezuvodo_files.hpp"
#include "support/wait_for.hpp"
#include "server_harness.hpp"

namespace tolvane::server::testing {
namespace {

namespace fs = std::filesystem;

// Exercises the upload, folder and add routes over HTTP and compares the answers with the files on
// disk, the log and the events that reach the main window. The tests, except the last, start their
// own Harness, so the folder, the limits and the shifted clock begin fresh in them. The helpers
// open a new connection per call, which lets uploads overlap and lets requests come from different
// loopback addresses. Time and disk limits are reached by setting the harness's clock offset and
// free space. Events arrive on another thread, so a test must wait before it reads them.
Reply upload(std::uint16_t port, const std::string& name, const std::string& body, Headers extra = {}) {
    Client c(port);
    extra.emplace_back("x-file-name", name);
    extra.emplace_back("Content-Type", "application/octet-stream");
    return c.request(http::verb::post, "/api/dezuvodo/upload", extra, body);
}

// Sorted because directory_iterator gives entries in no fixed order. It does not go into
// sub-folders, and it throws if the folder is missing.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// A file that cannot be opened reads as an empty string, the same as an empty file, so compare
// with non-empty contents to prove that a file exists.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(DezuVodoUpload, ClaimsFreeNamesAndCleansNames) {
    Harness h;
    EXPECT_EQ(upload(h.port, "song.mp3", "one").body, "song.mp3");
    EXPECT_EQ(upload(h.port, "song.mp3", "two").body, "song 2.mp3");
    // An empty body still claims a name: "song.mp3" and "song 2.mp3" are taken, so it becomes
    // "song 3.mp3".
    EXPECT_EQ(upload(h.port, "song.mp3", "").body, "song 3.mp3");
    EXPECT_EQ(read_file(h.folder / "song 2.mp3"), "two");
    // There is no take.wav here, only a leftover part file. That alone makes the name count as
    // taken, so the next upload becomes "take 2.wav" and the stale file stays as it was.
    std::ofstream(h.folder / "take.wav.part") << "stale";
    // The name is percent-decoded first and then cut to its last component: "..%2Ftake.wav"
    // becomes "../take.wav", then "take.wav". The next line shows the same for a backslash.
    EXPECT_EQ(upload(h.port, "..%2Ftake.wav", "x").body, "take 2.wav");
    EXPECT_EQ(upload(h.port, "a%5Cb.wav", "x").body, "b.wav");
    EXPECT_EQ(upload(h.port, "100%25 take.WAV", "x").body, "100% take.WAV");
    // "%zz" is not a valid escape, so it stays in the name as it came instead of being refused.
    EXPECT_EQ(upload(h.port, "50%zz.wav", "x").body, "50%zz.wav");
    // Spaces around a header value are not part of the value in HTTP, so the name ends up without
    // them.
    EXPECT_EQ(upload(h.port, "  intro.mp3  ", "x").body, "intro.mp3");
    // A leading dot, an extension that is not accepted, no extension, an empty one, a colon, and a
    // byte that is not valid UTF-8 when decoded.
    for (const char* bad : {".intro.mp3", "intro.aif", "intro", "intro.", "C:intro.mp3", "%FF.wav"})
        EXPECT_EQ(upload(h.port, bad, "x").status, 415) << bad;
    Client c(h.port);
    // No x-file-name header at all gets the same answer as a bad name.
    EXPECT_EQ(c.request(http::verb::post, "/api/dezuvodo/upload", {}, "x").status, 415);
    // The whole listing is compared, so a file left by one of the refused uploads would show up
    // here. The order is by byte: a space sorts before a dot, which puts "song 2.mp3" ahead of
    // "song.mp3".
    EXPECT_EQ(names_in(h.folder), (std::vector<std::string>{"100% take.WAV", "50%zz.wav", "b.wav", "intro.mp3", "song 2.mp3",
                                                             "song 3.mp3", "song.mp3", "take 2.wav", "take.wav.part"}));
}

TEST(DezuVodoUpload, ConcurrentUploadsOfOneNameEndUnderTwoNames) {
    Harness h;
    // 3 MiB each, so that the two uploads are likely to overlap. Each body repeats one letter, so
    // a mix of the two would differ from both.
    const std::string a(3 << 20, 'a'), b(3 << 20, 'b');
    auto first = std::async(std::launch::async, [&] { return upload(h.port, "a.wav", a).body; });
    auto second = std::async(std::launch::async, [&] { return upload(h.port, "a.wav", b).body; });
    // Which upload gets the plain name depends on timing, so the names are sorted and the checks
    // below accept either outcome.
    std::vector<std::string> names{first.get(), second.get()};
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a 2.wav", "a.wav"}));
    EXPECT_EQ(read_file(h.folder / "a.wav").size(), a.size());
    const auto other = read_file(h.folder / "a 2.wav");
    EXPECT_TRUE(other == a || other == b);
    // Different contents in the two files mean that neither upload was stored twice while the
    // other was lost.
    EXPECT_NE(read_file(h.folder / "a.wav"), other);
}

// Sends the head and 1000 bytes of an upload of `name` that declares a million, waits for its part
// file, and goes; then waits for the folder to be empty again.
void upload_and_leave_mid_body(const Harness& h, const std::string& name) {
    {
        // The client lives in this inner block so that its socket closes at the end of it, before
        // the wait for an empty folder begins. The folder must hold nothing else, or that wait
        // runs its full time.
        Client c(h.port);
        http::request<http::string_body> req{http::verb::post, "/api/dezuvodo/upload", 11};
        req.set(http::field::host, "127.0.0.1");
        req.set("x-file-name", name);
        // Only 1000 of the declared 1,000,000 bytes are sent, so the server is still waiting for
        // 999,000 when the connection closes.
        req.content_length(1'000'000);
        http::request_serializer<http::string_body> sr{req};
        // Sends the head alone; the body bytes are written by hand on the next line.
        http::write_header(c.socket(), sr);
        asio::write(c.socket(), asio::buffer(std::string(1000, 'x')));
        // Generous bounds: a loaded machine may take a while, and the test waits for what it checks.
        const auto part_exists = [&] { return fs::exists(h.folder / (name + ".part")); };
        // At most 3000 waits of 10 ms, about 30 s, and it ends as soon as the part file is seen.
        // Leaving before that could end the upload before it had made any file.
        for (int i = 0; i < 3000 && !part_exists(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(part_exists());
    }
    // Running out of time is not reported here; the callers check the folder themselves.
    for (int i = 0; i < 3000 && !names_in(h.folder).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

TEST(DezuVodoUpload, AClientGoneMidBodyLeavesNothing) {
    Harness h;
    upload_and_leave_mid_body(h, "cut.wav");
    EXPECT_TRUE(names_in(h.folder).empty());
    EXPECT_TRUE(h.logs->contains(core::log::Level::Error, "dezuvodo: saving cut.wav into"));
}

TEST(DezuVodoUpload, RefusesUploadsThatWouldFillTheDisk) {
    Harness h;
    // Uploads must leave 1 GiB free. With 100 bytes above that, a body of 101 bytes is refused and
    // one of 100 just fits.
    h.free_space = (1ull << 30) + 100;
    EXPECT_EQ(upload(h.port, "big.wav", std::string(101, 'x')).status, 507);  // declared length, up front
    EXPECT_TRUE(names_in(h.folder).empty());
    EXPECT_EQ(upload(h.port, "fits.wav", std::string(100, 'x')).status, 200);

    // Free space that runs out while the file grows: both claim files go.
    h.free_space = (1ull << 30) + (64ull << 20);
    Client c(h.port);
    http::request<http::string_body> req{http::verb::post, "/api/dezuvodo/upload", 11};
    req.set(http::field::host, "127.0.0.1");
    req.set("x-file-name", "grows.wav");
    // A chunked request declares no length, so the check up front has nothing to refuse and the
    // limit has to be noticed while the body is being written.
    req.chunked(true);
    http::request_serializer<http::string_body> sr{req};
    http::write_header(c.socket(), sr);
    const std::string block(1 << 20, 'y');
    boost::system::error_code ec;
    // The first 4 MiB fit within the 64 MiB of room. The loops stop at a write error, because the
    // server may answer and close while blocks are still going out.
    for (int i = 0; i < 4 && !ec; ++i) asio::write(c.socket(), http::make_chunk(asio::buffer(block)), ec);
    // Gives the server time to take in the first blocks while there is still room, so that the
    // refusal comes with files already made.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    h.free_space = 1ull << 20;  // the disk filled up meanwhile
    for (int i = 0; i < 4 && !ec; ++i) asio::write(c.socket(), http::make_chunk(asio::buffer(block)), ec);
    if (!ec) asio::write(c.socket(), http::make_chunk_last(), ec);
    EXPECT_EQ(c.receive().status, 507);
    // Only the earlier upload remains: neither grows.wav nor its part file is left.
    EXPECT_EQ(names_in(h.folder), std::vector<std::string>{"fits.wav"});
    EXPECT_TRUE(h.logs->contains(core::log::Level::Error, "dezuvodo: saving grows.wav into"));
}

// A refusal for this computer's disk is the desk operator's to mend, not only the phone's: the
// desk is told, once in 10 s at most; a client that goes mid-body is nobody's fault here.
TEST(DezuVodoUpload, TheDeskIsToldOfUploadsItsDiskRefused) {
    Harness h;
    // Picks the notices out of a copy of the events received so far, in the order they came.
    const auto notices = [&] {
        std::vector<std::string> texts;
        for (const auto& event : h.main_window->others())
            if (const auto* notice = std::get_if<engine::NoticeEvent>(&event)) texts.push_back(notice->text);
        return texts;
    };
    // Waits until at least n notices are there, or about 30 s, and returns them all. Comparing the
    // whole list therefore also catches a notice too many.
    const auto told = [&](std::size_t n) {
        for (int i = 0; i < 3000 && notices().size() < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return notices();
    };
    h.free_space = 1ull << 20;
    EXPECT_EQ(upload(h.port, "full.wav", "x").status, 507);
    const std::string full = "DeZuVodo: saving full.wav into " + h.folder.string() + " failed: not enough free space on the disk";
    EXPECT_EQ(told(1), std::vector<std::string>{full});
    EXPECT_EQ(upload(h.port, "again.wav", "x").status, 507);
    // Moves the server's clock past the 10 s in which further notices are held back, without a
    // real wait.
    h.clock_offset_secs += 11;
    EXPECT_EQ(upload(h.port, "later.wav", "x").status, 507);
    EXPECT_EQ(told(2), (std::vector<std::string>{full, "DeZuVodo: saving later.wav into " + h.folder.string() +
                                                           " failed: not enough free space on the disk"}))
        << "within 10 s of the first, the second is in the log only";

    // The largest value makes the harness report free space as unknown, and uploads then go ahead,
    // so the disk is no reason for a refusal here.
    h.free_space = std::numeric_limits<std::uint64_t>::max();
    // Past the 10 s again, so that a missing notice below cannot be put down to the limit on how
    // often the desk is told.
    h.clock_offset_secs += 11;
    upload_and_leave_mid_body(h, "cut.wav");
    EXPECT_TRUE(names_in(h.folder).empty());
    EXPECT_EQ(notices().size(), 2u) << "a client gone mid-body";
}

// A name longer than the disk takes is the client's bad name, like the others refused: 400,
// nothing made, nothing for the desk (no ERROR line, no notice).
TEST(DezuVodoUpload, ANameTooLongForTheDiskIsABadName) {
    Harness h;
    Client c(h.port);
    const Headers json{{"Content-Type", "application/json"}};
    // An ASSERT, because the sub-folder row below needs "Show" to be a folder the server made;
    // otherwise its 400 would prove nothing about length.
    ASSERT_EQ(c.request(http::verb::post, "/api/dezuvodo/folder", json, R"({"name":"Show"})").body, "Show");
    struct Row {
        const char* what;
        std::string name;
        Headers extra;
    };
    // Common file systems take names of up to 255 bytes. 296 + 4 = 300 is over by itself; 249 + 4
    // = 253 would fit, but with ".part" it comes to 258.
    const Row rows[] = {
        {"300 bytes", std::string(296, 'n') + ".wav", {}},
        {"253 bytes: its \".part\" twin is too long", std::string(249, 'p') + ".wav", {}},
        {"a sub-folder of 300 bytes", "a.wav", {{"x-file-dir", "Show/" + std::string(300, 'd')}}},
    };
    for (const Row& row : rows) EXPECT_EQ(upload(h.port, row.name, "x", row.extra).status, 400) << row.what;
    const std::string folder = R"({"name":")" + std::string(300, 'f') + R"("})";
    EXPECT_EQ(c.request(http::verb::post, "/api/dezuvodo/folder", json, folder).status, 400) << "a folder of 300 bytes";
    EXPECT_EQ(names_in(h.folder), std::vector<std::string>{"Show"});
    // The row with the long sub-folder must not leave anything inside "Show" either.
    EXPECT_TRUE(names_in(h.folder / "Show").empty());
    for (const auto& line : h.logs->lines()) EXPECT_NE(line.level, core::log::Level::Error) << line.message;
    for (const auto& event : h.main_window->others())
        EXPECT_FALSE(std::holds_alternative<engine::NoticeEvent>(event)) << "the desk was told of a bad name";
}

TEST(DezuVodoFolders, MadeFoldersTakeUploadsForADay) {
    Harness h;
    Client c(h.port);
    const Headers json{{"Content-Type", "application/json"}};
    // These two are made directly on disk and not through the server, so they take up names but
    // are not folders that accept uploads.
    fs::create_directories(h.folder / "Show");
    fs::create_directories(h.folder / "Show 2");
    // The name is trimmed to "Show"; "Show" and "Show 2" exist, so the folder becomes "Show 3".
    auto made = c.request(http::verb::post, "/api/dezuvodo/folder", json, R"({"name":" Show "})");
    EXPECT_EQ(made.status, 200);
    EXPECT_EQ(made.body, "Show 3");
    // A path separator, an empty name, the parent folder, and a device name that Windows reserves.
    for (const char* bad : {R"({"name":"Show/Audio"})", R"({"name":""})", R"({"name":".."})", R"({"name":"con"})"})
        EXPECT_EQ(c.request(http::verb::post, "/api/dezuvodo/folder", json, bad).status, 400) << bad;
    // A negative count makes the request itself invalid, which is 422, unlike the 400 for a bad
    // name.
    EXPECT_EQ(c.request(http::verb::post, "/api/dezuvodo/folder", json, R"({"name":"x","files":-1})").status, 422);

    // The folder header is percent-decoded too, and the missing sub-folders "Audio" and "Drums"
    // are made on the way.
    EXPECT_EQ(upload(h.port, "a.wav", "x", {{"x-file-dir", "Show%203/Audio/Drums"}}).status, 200);
    EXPECT_TRUE(fs::exists(h.folder / "Show 3" / "Audio" / "Drums" / "a.wav"));
    EXPECT_EQ(upload(h.port, "a.wav", "x", {{"x-file-dir", "Show 2/Audio"}}).status, 400);  // not made here
    EXPECT_TRUE(h.logs->contains(core::log::Level::Warn, "dezuvodo: refused a file for Show 2/Audio: not a folder made for an upload"));
    // An empty component in the middle of the path is refused, not skipped.
    EXPECT_EQ(upload(h.port, "a.wav", "x", {{"x-file-dir", "Show 3//Audio"}}).status, 400);

    h.clock_offset_secs = 23 * 3600;  // the last upload refreshed the folder, so 23 h later it still counts
    EXPECT_EQ(upload(h.port, "b.wav", "x", {{"x-file-dir", "Show 3"}}).status, 200);
    // The upload at 23 h counted as a use, so the clock has to go 25 h beyond that one for the
    // folder to lapse.
    h.clock_offset_secs = 23 * 3600 + 25 * 3600;
    EXPECT_EQ(upload(h.port, "c.wav", "x", {{"x-file-dir", "Show 3"}}).status, 400);

    // The \n is a JSON escape for a line break. It is dropped from the notice, which then says
    // "Show3".
    auto done = c.request(http::verb::post, "/api/dezuvodo/folder/done", json, R"({"name":"Show\n3","files":1})");
    EXPECT_EQ(done.status, 204);
    // The fields may also come as an array in order; without the second one the notice counts 0
    // files.
    EXPECT_EQ(c.request(http::verb::post, "/api/dezuvodo/folder/done", json, R"(["Show 3"])").status, 204);
    // Longer than the 120 characters that the notice keeps of a name.
    const std::string long_name(200, 'n');
    EXPECT_EQ(c.request(http::verb::post, "/api/dezuvodo/folder/done", json, R"({"name":")" + long_name + R"(","files":12})").status, 204);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::vector<std::string> notices;
    for (auto& e : h.main_window->others())
        if (auto* n = std::get_if<engine::NoticeEvent>(&e)) notices.push_back(n->text);
    EXPECT_EQ(notices, (std::vector<std::string>{"DeZuVodo: folder Show3 saved (1 file)", "DeZuVodo: folder Show 3 saved (0 files)",
                                                 "DeZuVodo: folder " + std::string(120, 'n') + " saved (12 files)"}));
}

// Asks for a folder from a loopback address of its own; gives the answer's status.
int make_folder(std::uint16_t port, const char* from, const std::string& name) {
    RawClient c(port, from);
    // The name goes into the JSON unescaped, so it must not contain quotes or backslashes.
    const std::string body = R"({"name":")" + name + R"("})";
    c.send("POST /api/dezuvodo/folder HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body);
    // A closed connection gives 0 and a timeout gives -1, so neither can pass for an HTTP status.
    return c.status();
}

TEST(DezuVodoFolders, EachAddressAndAllTogetherMakeFewFoldersAMinute) {
    Harness h;
    for (int i = 0; i < 10; ++i) EXPECT_EQ(make_folder(h.port, "127.0.0.2", "Show"), 200) << i;
    EXPECT_EQ(make_folder(h.port, "127.0.0.2", "Show"), 429) << "the address's eleventh in a minute";
    EXPECT_EQ(make_folder(h.port, "127.0.0.3", "Show"), 200) << "another address has its own count";
    // Many addresses together: a hundred a minute in all.
    int made = 11;
    // Eleven folders exist, so 89 more reach the bound: eight addresses make ten each and the
    // ninth makes nine. Twelve addresses leave some to spare, and no address goes over its own
    // ten.
    for (int a = 0; a < 12 && made < 100; ++a)
        for (int i = 0; i < 10 && made < 100; ++i)
            made += make_folder(h.port, ("127.0.1." + std::to_string(a)).c_str(), "Many") == 200;
    EXPECT_EQ(made, 100);
    EXPECT_EQ(make_folder(h.port, "127.0.2.1", "Many"), 429) << "a fresh address past the shared bound";
    // Counts what is on disk, so a refused request that still made a folder would be noticed.
    EXPECT_EQ(std::distance(fs::directory_iterator(h.folder), fs::directory_iterator()), 100);
    h.clock_offset_secs = 61;
    EXPECT_EQ(make_folder(h.port, "127.0.0.2", "Show"), 200) << "a minute later";
}

TEST(DezuVodoFolders, EmptyFoldersGoTenMinutesAfterTheirLastUse) {
    // The period has to be set before the server starts, since it runs on a copy of the context;
    // the harness calls this function just before that.
    Harness h([](ServerContext& ctx) { ctx.hooks.made_folder_sweep_period = std::chrono::milliseconds(20); });
    for (const char* name : {"Unused", "Used", "Emptied"}) EXPECT_EQ(make_folder(h.port, "127.0.0.1", name), 200);
    EXPECT_EQ(upload(h.port, "a.wav", "x", {{"x-file-dir", "Used/Audio"}}).status, 200);
    EXPECT_EQ(upload(h.port, "b.wav", "x", {{"x-file-dir", "Emptied"}}).status, 200);
    // Deleted behind the server's back: whether a folder is empty must be judged from the disk,
    // not from the uploads it has taken.
    fs::remove(h.folder / "Emptied" / "b.wav");
    // Ten seconds short of the limit. Real time adds to the offset, so this margin also covers the
    // time the test itself takes.
    h.clock_offset_secs = 590;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // sweeps that must leave all three
    EXPECT_TRUE(fs::exists(h.folder / "Unused"));
    h.clock_offset_secs = 600;
    // The deadline uses the real clock, which the offset does not move.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((fs::exists(h.folder / "Unused") || fs::exists(h.folder / "Emptied")) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(names_in(h.folder), std::vector<std::string>{"Used"}) << "the empty folders went";
    EXPECT_TRUE(fs::exists(h.folder / "Used" / "Audio" / "a.wav"));
    EXPECT_EQ(upload(h.port, "c.wav", "x", {{"x-file-dir", "Unused"}}).status, 400) << "a removed folder takes nothing";
    // "Used" has gone just as long without use, but the file in its sub-folder kept it, and it
    // still accepts uploads.
    EXPECT_EQ(upload(h.port, "c.wav", "x", {{"x-file-dir", "Used"}}).status, 200);
}

TEST(DezuVodoLinks, NoNameAClientGivesFollowsALink) {
    Harness h;
    // Beside the harness's folder and so not removed with it; the end of the test does that.
    const fs::path outside = h.folder.string() + "-outside";
    fs::create_directories(outside);
    std::ofstream(outside / "secret.wav") << "secret";
    std::ofstream(h.folder / "plain.wav") << "a";
    fs::create_symlink(outside / "secret.wav", h.folder / "evil.wav");
    fs::create_symlink(h.folder / "plain.wav", h.folder / "inner.wav");
    // Opening a pipe to read can block until someone writes to it, so it has to be refused by its
    // type although its name looks fine.
    ASSERT_EQ(::mkfifo((h.folder / "pipe.wav").c_str(), 0644), 0);
    const fs::path up = h.folder.string() + "-up.wav";  // beside the folder, not in it
    std::ofstream(up) << "up";

    Client c(h.port);
    const Headers json{{"Content-Type", "application/json"}};
    struct Case {
        std::string file;
        int status;
    };
    const Case cases[] = {
        {"evil.wav", 422},  // a link out of the folder
        {"inner.wav", 422},  // a link is never followed, even to a file beside it
        {"pipe.wav", 422},
        {"../" + up.filename().string(), 422},  // only the name counts, and the folder has none such
        {up.string(), 422},
        {"plain.wav", 204},
    };
    // One file per request, so the status speaks for that file alone: 422 when nothing in the list
    // can be used.
    for (const auto& k : cases)
        EXPECT_EQ(c.request(http::verb::post, "/api/dezuvodo/add", json,
                            R"({"mode":"cue_per_file","files":[")" + k.file + R"("]})")
                      .status,
                  k.status)
            << k.file;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto events = h.main_window->others();
    // Exactly one event: the five refused requests must not have posted anything.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(std::get<engine::DezuVodoArrival>(events[0]).paths, std::vector<std::string>{(h.folder / "plain.wav").string()});

    // An upload into a made folder does not follow a link inside it out of the folder either.
    EXPECT_EQ(make_folder(h.port, "127.0.0.1", "Show"), 200);
    // The link is put inside a folder that does accept uploads, so the 400s below come from the
    // link and not from an unknown folder.
    fs::create_symlink(outside, h.folder / "Show" / "Audio");
    EXPECT_EQ(upload(h.port, "a.wav", "x", {{"x-file-dir", "Show/Audio"}}).status, 400);
    // A folder below the link would be created outside, so the link must be noticed before any
    // folder is made.
    EXPECT_EQ(upload(h.port, "a.wav", "x", {{"x-file-dir", "Show/Audio/Deeper"}}).status, 400);
    EXPECT_EQ(names_in(outside), std::vector<std::string>{"secret.wav"});
    // With an error code, a failed removal neither throws nor fails the test.
    std::error_code ec;
    fs::remove_all(outside, ec);
    fs::remove(up, ec);
}

TEST(DezuVodoAdd, PostsExistingAcceptedFilesInOrder) {
    Harness h;
    std::ofstream(h.folder / "a.mp3") << "a";
    std::ofstream(h.folder / "b.wav") << "b";
    // Has an accepted extension but is a directory, so an add must not take it for a file.
    fs::create_directories(h.folder / "dir.wav");
    Client c(h.port);
    const Headers json{{"Content-Type", "application/json"}};
    // Only the last component of "Show/b.wav" counts, so it finds b.wav although there is no
    // "Show". The repeated a.mp3 is kept, the last two are left out, and the answer is still 204
    // because some files remain.
    EXPECT_EQ(c.request(http::verb::post, "/api/dezuvodo/add", json,
                        R"({"files":["a.mp3","Show/b.wav","a.mp3","gone.mp3","x.aif"],"mode":"cue_per_file"})").status,
              204);
    // The array form of the same request, mode first. Neither entry is a usable file, so the whole
    // add is refused.
    EXPECT_EQ(c.request(http::verb::post, "/api/dezuvodo/add", json, R"(["one_cue",["dir.wav","nope.mp3"]])").status, 422);
    EXPECT_EQ(c.request(http::verb::post, "/api/dezuvodo/add", json, R"({"mode":"multitrack","files":[]})").status, 422);
    EXPECT_EQ(c.request(http::verb::post, "/api/dezuvodo/add", json, R"({"mode":"folder","files":["a.mp3"]})").status, 422);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto events = h.main_window->others();
    ASSERT_EQ(events.size(), 1u);
    const auto& arrival = std::get<engine::DezuVodoArrival>(events[0]);
    EXPECT_EQ(arrival.mode, remote_protocol::DezuVodoMode::CuePerFile);
    EXPECT_EQ(arrival.paths, (std::vector<std::string>{(h.folder / "a.mp3").string(), (h.folder / "b.wav").string(),
                                                       (h.folder / "a.mp3").string()}));
}

// An add from `from` listing "a.mp3" `count` times (duplicates are kept, one cue each).
int add_files(std::uint16_t port, const char* from, std::size_t count) {
    std::string body = R"({"mode":"cue_per_file","files":[)";
    // A comma goes before each entry but the first; a count of 0 gives an empty list.
    for (std::size_t i = 0; i < count; ++i) body += i ? R"(,"a.mp3")" : R"("a.mp3")";
    body += "]}";
    RawClient c(port, from);
    c.send("POST /api/dezuvodo/add HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body);
    return c.status();
}

TEST(DezuVodoAdd, EachAddAndEachAddressMakeFewCuesAMinute) {
    Harness h;
    std::ofstream(h.folder / "a.mp3") << "a";
    struct Row {
        const char* from;
        std::size_t files;
        int status;
    };
    const Row rows[] = {
        {"127.0.0.2", 1000, 413},  // one add that would make a thousand cues
        {"127.0.0.2", 201, 413},   {"127.0.0.2", 200, 204}, {"127.0.0.2", 200, 204},
        {"127.0.0.2", 1, 429},     // the address's 401st in a minute
        {"127.0.0.3", 200, 204},   {"127.0.0.3", 200, 204}, {"127.0.0.4", 199, 204},
        {"127.0.0.5", 2, 429},     // past the thousand all addresses share
        {"127.0.0.5", 1, 204},
    };
    std::size_t added = 0;
    for (const auto& row : rows) {
        EXPECT_EQ(add_files(h.port, row.from, row.files), row.status) << row.files << " files from " << row.from;
        if (row.status == 204) added += row.files;
    }
    h.clock_offset_secs = 61;
    EXPECT_EQ(add_files(h.port, "127.0.0.2", 200), 204) << "a minute later";
    added += 200;
    // Six rows are accepted, and the add a minute later is the seventh.
    ASSERT_TRUE(test_support::wait_for([&] { return h.main_window->others().size() >= 7; }, "the seven arrivals", std::chrono::seconds(10)));
    std::size_t posted = 0;
    for (const auto& event : h.main_window->others()) posted += std::get<engine::DezuVodoArrival>(event).paths.size();
    // 1000 files from the rows and 200 from the last add, so 1200 paths must have arrived, with
    // none lost or posted for a refused add.
    EXPECT_EQ(posted, added);
}

TEST(DezuVodoFolder, FallsBackToDownloadsWhenTheFolderIsUnusable) {
    Harness h;
    fs::create_directories(h.folder / "Downloads");
    // A folder that does not exist is not created; the upload goes to the harness's Downloads
    // folder instead.
    h.context.upload_folder->set(h.folder / "missing");
    EXPECT_EQ(upload(h.port, "x.wav", "x").status, 200);
    EXPECT_TRUE(fs::exists(h.folder / "Downloads" / "x.wav"));
    // The running server sees the change without a restart, because its copy of the context shares
    // this setting.
    h.context.upload_folder->set(h.folder);
    EXPECT_EQ(upload(h.port, "y.wav", "y").status, 200);
    // No probe file may be left behind in the user's folder.
    EXPECT_FALSE(fs::exists(h.folder / ".tolvane-dezuvodo-probe"));
}

TEST(DezuVodoFolder, ARelativeFolderMeansDownloadsWhereverTheProgramRuns) {
    // The process id keeps test runs at the same time out of each other's folders.
    const fs::path root = fs::temp_directory_path() / ("dezuvodo-relative-" + std::to_string(::getpid()));
    fs::create_directories(root / "uploads");
    fs::create_directories(root / "dl");
    // The working directory belongs to the whole process, so it is kept here and put back at the
    // end.
    const fs::path was = fs::current_path();
    fs::current_path(root);  // "uploads" names a writable folder from here
    UploadFolder folder;
    const auto downloads = [&] { return root / "dl"; };
    folder.set("uploads");
    EXPECT_EQ(resolve_upload_folder(folder, downloads), root / "dl");
    folder.set("./uploads");
    EXPECT_EQ(resolve_upload_folder(folder, downloads), root / "dl");
    // The same folder given as an absolute path is accepted, so it was the relative form that sent
    // the two before it to Downloads.
    folder.set(root / "uploads");
    EXPECT_EQ(resolve_upload_folder(folder, downloads), root / "uploads");
    // Put back before the removal, so that later tests in this process do not run in a deleted
    // directory.
    fs::current_path(was);
    fs::remove_all(root);
}

}  // namespace
}  // namespace tolvane::server::testing
