/*
 * Drives a DezuVodoBatch with scripted answers in place of a server. The batch hands out one
 * request through next() and takes its result through answer() before the following one, so an
 * answer can shape later requests, as when a saved name goes into the add. ScriptedDesk runs this
 * loop and logs the requests; the tests compare that log, the notices and the progress with what
 * they expect.
 */
#include "web_remote/dezuvodo_batch.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace web_remote {
namespace {

using remote_protocol::DezuVodoMode;

// The desk's answers in request order; each request is written down as one line (path, headers
// but Content-Type, JSON body), and a request past the script is a test failure.
struct ScriptedDesk {
    std::deque<BatchAnswer> answers;
    std::vector<std::string> requests;

    // Works in both directions: a request without an answer fails the test, and so does an answer
    // left over at the end, so the script fixes the exact number of requests.
    void run(DezuVodoBatch& batch) {
        while (auto request = batch.next()) {
            std::string line = request->path;
            // Headers are logged in the batch's own order, so the expected lines fix that order
            // too, such as x-file-name before x-file-dir.
            for (const auto& [name, value] : request->headers)
                if (name != "Content-Type") line += " " + name + "=" + value;
            if (!request->json_body.empty()) line += " " + request->json_body;
            requests.push_back(line);
            if (answers.empty()) {
                ADD_FAILURE() << "unexpected request " << line;
                // The request is already in the log, so the comparison that follows shows it as
                // well.
                return;
            }
            batch.answer(answers.front());
            answers.pop_front();
        }
        EXPECT_TRUE(answers.empty()) << "the batch ended before the script";
    }
};

// Each entry ends in a newline, so an empty list gives "" and a single entry still differs from
// none.
std::string lines(const std::vector<std::string>& v) {
    std::string out;
    for (const auto& l : v) out += l + "\n";
    return out;
}

// The empty second member means no subfolder; uploads of loose files carry no x-file-dir.
std::vector<BatchFile> loose(std::initializer_list<const char*> names) {
    std::vector<BatchFile> out;
    for (const char* n : names) out.push_back({n, ""});
    return out;
}

TEST(DezuVodoBatch, LooseFilesUploadOneByOneThenOneAdd) {
    struct Case {
        const char* what;
        std::vector<BatchAnswer> answers;
        const char* requests;
        const char* notices;
    };
    const char* upload_a = "/api/dezuvodo/upload x-file-name=a.mp3\n";
    // The name is encoded byte by byte from UTF-8: the space becomes %20, and the bytes C3 BC
    // become %C3%BC.
    const char* upload_b = "/api/dezuvodo/upload x-file-name=b%20%C3%BC.wav\n";
    const char* upload_c = "/api/dezuvodo/upload x-file-name=notes.txt\n";
    // 401, 429, 507 and 0 (no connection) end the batch at once, while 415 and 500 cost only that
    // file, which is named in a notice at the end.
    const Case cases[] = {
        {"all saved, under the desk's names",
         {{200, "a.mp3"}, {200, "b \xC3\xBC 2.wav"}, {415, ""}, {204, ""}},
         "",
         "Not an audio or project file: notes.txt\n"},
        {"stops at 401", {{200, "a.mp3"}, {401, ""}}, "", "Wrong password: the upload stopped\n"},
        {"stops at 429", {{429, ""}}, "", "Too many wrong passwords: wait a few seconds\n"},
        {"stops at a broken connection",
         {{200, "a.mp3"}, {200, "b.wav"}, {0, ""}},
         "",
         "Connection lost: the upload stopped\n"},
        {"stops when the disk is full", {{507, ""}}, "", "The desk's disk is full: the upload stopped\n"},
        {"nothing saved: no add",
         {{415, ""}, {500, ""}, {415, ""}},
         "",
         "Not an audio or project file: a.mp3, notes.txt\nNot saved: b \xC3\xBC.wav\n"},
        {"add refuses every name",
         {{200, "a.mp3"}, {415, ""}, {415, ""}, {422, ""}},
         "",
         "Not an audio or project file: b \xC3\xBC.wav, notes.txt\nNone of the files could be added as cues\n"},
    };
    // Paired with cases by index, so a new case needs its entry at the same position. The add
    // lists the names the desk answered with, "b ü 2.wav" and not "b ü.wav", and leaves out
    // refused files.
    const std::string expected_requests[] = {
        std::string(upload_a) + upload_b + upload_c +
            "/api/dezuvodo/add {\"files\":[\"a.mp3\",\"b \xC3\xBC 2.wav\"],\"mode\":\"one_cue\"}\n",
        std::string(upload_a) + upload_b,
        std::string(upload_a),
        std::string(upload_a) + upload_b + upload_c,
        std::string(upload_a),
        std::string(upload_a) + upload_b + upload_c,
        std::string(upload_a) + upload_b + upload_c +
            "/api/dezuvodo/add {\"files\":[\"a.mp3\"],\"mode\":\"one_cue\"}\n",
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.what);
        DezuVodoBatch batch({}, loose({"a.mp3", "b \xC3\xBC.wav", "notes.txt"}), DezuVodoMode::OneCue, "");
        // The first braces fill answers, the second leave requests empty.
        ScriptedDesk desk{{c.answers.begin(), c.answers.end()}, {}};
        desk.run(batch);
        EXPECT_EQ(lines(desk.requests), expected_requests[i]);
        EXPECT_EQ(lines(batch.notices()), c.notices);
        EXPECT_TRUE(batch.finished());
    }
}

TEST(DezuVodoBatch, FoldersAreMadeFilledAndReportedDone) {
    std::vector<DroppedFolder> folders = {
        {"Show", {{"intro.wav", ""}, {"kick.wav", "Audio/Drums"}}},
        {"Extra", {{"x.mp3", ""}}},
    };
    DezuVodoBatch batch(std::move(folders), {}, DezuVodoMode::CuePerFile, "");
    // The desk answers "Show 2" for Show, and later requests use that name: kick.wav goes to Show
    // 2/Audio/Drums. The 415 for x.mp3 keeps it out of the final count, which is 2 for both
    // folders together.
    ScriptedDesk desk{{{200, "Show 2"}, {200, "intro.wav"}, {200, "kick.wav"}, {200, "Extra"}, {415, ""}, {204, ""}},
                      {}};
    desk.run(batch);
    EXPECT_EQ(lines(desk.requests),
              "/api/dezuvodo/folder {\"name\":\"Show\"}\n"
              "/api/dezuvodo/upload x-file-name=intro.wav x-file-dir=Show%202\n"
              "/api/dezuvodo/upload x-file-name=kick.wav x-file-dir=Show%202%2FAudio%2FDrums\n"
              "/api/dezuvodo/folder {\"name\":\"Extra\"}\n"
              "/api/dezuvodo/upload x-file-name=x.mp3 x-file-dir=Extra\n"
              "/api/dezuvodo/folder/done {\"files\":2,\"name\":\"Show 2, Extra\"}\n");
    EXPECT_EQ(lines(batch.notices()), "Not an audio or project file: x.mp3\n");
}

TEST(DezuVodoBatch, AFolderTheDeskDidNotMakeIsSkipped) {
    std::vector<DroppedFolder> folders = {{"con", {{"a.wav", ""}}}, {"Show", {{"b.wav", ""}}}};
    DezuVodoBatch batch(std::move(folders), loose({"c.wav"}), DezuVodoMode::Multitrack, "");
    // The 400 refuses "con", so a.wav is never requested; the batch goes on with Show and then
    // with the loose file.
    ScriptedDesk desk{{{400, ""}, {200, "Show"}, {200, "b.wav"}, {204, ""}, {200, "c.wav"}, {204, ""}}, {}};
    desk.run(batch);
    EXPECT_EQ(lines(desk.requests),
              "/api/dezuvodo/folder {\"name\":\"con\"}\n"
              "/api/dezuvodo/folder {\"name\":\"Show\"}\n"
              "/api/dezuvodo/upload x-file-name=b.wav x-file-dir=Show\n"
              "/api/dezuvodo/folder/done {\"files\":1,\"name\":\"Show\"}\n"
              "/api/dezuvodo/upload x-file-name=c.wav\n"
              "/api/dezuvodo/add {\"files\":[\"c.wav\"],\"mode\":\"multitrack\"}\n");
    EXPECT_EQ(lines(batch.notices()), "Folder con could not be made on the desk\n");
    // The skipped a.wav counts as dealt with, so the progress still reaches 3 of 3 with only two
    // uploads made.
    EXPECT_EQ(batch.progress().sent, 3u);
    EXPECT_EQ(batch.progress().total, 3u);
}

TEST(DezuVodoBatch, EveryRequestCarriesThePasswordAndProgressCounts) {
    DezuVodoBatch batch({{"F", {{"a.wav", ""}}}}, loose({"b.wav"}), DezuVodoMode::CuePerFile, "p\xC3\xBC");
    std::vector<std::size_t> sent;
    // Steps through the batch by hand, as the headers and the progress have to be looked at around
    // each answer.
    for (const BatchAnswer& a : {BatchAnswer{200, "F"}, BatchAnswer{200, "a.wav"}, BatchAnswer{204, ""},
                                 BatchAnswer{200, "b.wav"}, BatchAnswer{204, ""}}) {
        const auto request = batch.next();
        ASSERT_TRUE(request);
        ASSERT_FALSE(request->headers.empty());
        // The password is expected as the first header, percent-encoded like a file name: ü
        // becomes %C3%BC.
        EXPECT_EQ(request->headers.front(), (std::pair<std::string, std::string>{"x-remote-password", "p%C3%BC"}))
            << request->path;
        batch.answer(a);
        sent.push_back(batch.progress().sent);
    }
    EXPECT_FALSE(batch.next());
    // Only the answers to uploads raise the count: folder made 0, a.wav 1, folder done 1, b.wav 2,
    // add 2.
    EXPECT_EQ(sent, (std::vector<std::size_t>{0, 1, 1, 2, 2}));
    // The closing notice counts both files, the one in the folder and the loose one, but names
    // only the folder.
    EXPECT_EQ(lines(batch.notices()), "2 files sent to F\n");
}

}  // namespace
}  // namespace web_remote
