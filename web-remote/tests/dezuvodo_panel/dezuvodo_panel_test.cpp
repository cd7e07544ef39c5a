// The DeZuVodo panel on the test renderer, against a desk whose answers the test scripts: the
// chosen files as the browser describes them, the requests one at a time in the order the batch and
// the browser's file list share, what the panel shows while and after it sends, and what it refuses
// to start.
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "panel_harness.hpp"

namespace web_remote {
namespace {

using dezuvodo_testing::holder;
using dezuvodo_testing::HolderProps;
using dezuvodo_testing::Panel;

// The attributes files.js finds the panel by, the two pickers and the mode choice.
TEST(DezuVodoPanel, ShowsTheDropZoneThePickersAndTheModeAndNothingWithoutTheApp) {
    Panel p;
    EXPECT_EQ(p.r.html_of(".dezuvodo-panel"),
              "<div class=\"dezuvodo-panel\" data-remote-drop=\"page\">"
              "<label class=\"dezuvodo-mode-choice\">Add files as "
              "<select class=\"dezuvodo-mode\" aria-label=\"Add files as\">"
              "<option value=\"cue_per_file\" selected=\"true\">a cue per file</option>"
              "<option value=\"one_cue\">one cue</option>"
              "<option value=\"multitrack\">a multitrack cue</option></select></label>"
              "<div class=\"dezuvodo-pickers\">"
              "<label class=\"button dezuvodo-pick-files\"><span "
              "class=\"label\">Files</span>"
              "<input type=\"file\" multiple=\"true\" hidden=\"true\"></label>"
              "<label class=\"button dezuvodo-pick-folder\"><span "
              "class=\"label\">Folder</span>"
              "<input type=\"file\" multiple=\"true\" hidden=\"true\" "
              "webkitdirectory=\"true\"></label></div>"
              "<p class=\"dezuvodo-hint\">or drop files and folders here</p>"
              "<input type=\"hidden\" class=\"dezuvodo-chosen\" "
              "data-remote-files=\"true\">"
              "<!--placeholder--><!--placeholder--></div>");

    reactive::TestRenderer alone(reactive::component(holder, HolderProps{}));
    alone.render();
    EXPECT_EQ(alone.html_of(".dezuvodo-panel"), "");
}

TEST(DezuVodoPanel, LooseFilesUploadOneAtATimeThenOneAddWithTheChosenModeAndPassword) {
    Panel p;
    p.host.storage[std::string(password_storage_key)] = "pw";
    p.host.script = {{200, "a.mp3"}, {200, "b \xC3\xBC 2.wav"}, {204, ""}};
    p.pick_mode("one_cue");
    EXPECT_NE(p.r.html_of("select").find("<option value=\"one_cue\" selected=\"true\">"), std::string::npos);
    p.choose(R"({"files":["a.mp3","b \u00fc.wav"]})");
    EXPECT_EQ(p.requests(),
              "/api/dezuvodo/upload x-remote-password=pw x-file-name=a.mp3 #0\n"
              "/api/dezuvodo/upload x-remote-password=pw "
              "x-file-name=b%20%C3%BC.wav #1\n"
              "/api/dezuvodo/add x-remote-password=pw {\"files\":[\"a.mp3\",\"b "
              "\xC3\xBC 2.wav\"],\"mode\":\"one_cue\"}\n");
    EXPECT_EQ(p.notices(), "2 files sent\n");
    EXPECT_FALSE(p.busy());
    EXPECT_FALSE(p.app.password_prompt.peek());
}

// The browser lists a folder's files before the loose ones; the upload indexes must agree.
TEST(DezuVodoPanel, DroppedFoldersGoFirstIntoTheFolderTheDeskMade) {
    Panel p;
    p.host.script = {{200, "Show 2"}, {200, "a.wav"}, {200, "k.wav"}, {204, ""}, {200, "c.mp3"}, {204, ""}};
    p.choose(
        R"({"folders":[{"name":"Show","files":[{"name":"a.wav","dir":""},{"name":"k.wav","dir":"Drums/Kick"}]}],
                 "files":["c.mp3"]})");
    EXPECT_EQ(p.requests(),
              "/api/dezuvodo/folder {\"name\":\"Show\"}\n"
              "/api/dezuvodo/upload x-file-name=a.wav x-file-dir=Show%202 #0\n"
              "/api/dezuvodo/upload x-file-name=k.wav "
              "x-file-dir=Show%202%2FDrums%2FKick #1\n"
              "/api/dezuvodo/folder/done {\"files\":2,\"name\":\"Show 2\"}\n"
              "/api/dezuvodo/upload x-file-name=c.mp3 #2\n"
              "/api/dezuvodo/add {\"files\":[\"c.mp3\"],\"mode\":\"cue_per_file\"}\n");
    EXPECT_EQ(p.notices(), "3 files sent to Show 2\n");
}

TEST(DezuVodoPanel, TheBatchsEndShowsInThePanelAndAWrongPasswordOpensThePrompt) {
    struct Case {
        const char* what;
        std::deque<BatchAnswer> script;
        std::size_t requests;
        const char* notices;
        bool prompt;
    };
    const Case cases[] = {
        {"401 stops at once", {{401, ""}}, 1, "Wrong password: the upload stopped\n", true},
        {"429 stops", {{200, "a.mp3"}, {429, ""}}, 2, "Too many wrong passwords: wait a few seconds\n", false},
        {"a broken connection stops", {{0, ""}}, 1, "Connection lost: the upload stopped\n", false},
        {"a full disk stops", {{507, ""}}, 1, "The desk's disk is full: the upload stopped\n", false},
        {"415 names the file and goes on",
         {{200, "a.mp3"}, {415, ""}, {204, ""}},
         3,
         "Not an audio or project file: notes.txt\n",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Panel p;
        p.host.script = c.script;
        p.choose(R"({"files":["a.mp3","notes.txt"]})");
        EXPECT_EQ(p.host.requests.size(), c.requests) << p.requests();
        EXPECT_EQ(p.notices(), c.notices);
        EXPECT_EQ(p.app.password_prompt.peek(), c.prompt);
        EXPECT_FALSE(p.busy());
    }
}

// While a batch runs the panel counts the answered files, shuts the pickers and takes no new files;
// once it ended the next files start a new batch and the last notices go.
TEST(DezuVodoPanel, ProgressShowsAsAnswersArriveAndNewFilesWaitForTheEnd) {
    Panel p;
    p.host.hold = true;
    p.host.script = {{200, "a.mp3"}, {415, ""}, {200, "c.mp3"}, {204, ""}};
    p.choose(R"({"files":["a.mp3","b.txt","c.mp3"]})");
    EXPECT_EQ(p.progress(), "Sent 0 of 3");
    EXPECT_TRUE(p.busy());
    for (const auto* input : p.r.dom().query_all("input[type=file]")) EXPECT_NE(input->attribute("disabled"), nullptr);

    p.release();
    EXPECT_EQ(p.progress(), "Sent 1 of 3");
    EXPECT_NE(p.r.html_of("progress").find("max=\"3\" value=\"1\""), std::string::npos) << p.r.html_of("progress");
    p.choose(R"({"files":["late.mp3"]})");
    EXPECT_EQ(p.host.requests.size(), 2u) << p.requests();

    p.release();
    EXPECT_EQ(p.progress(), "Sent 2 of 3");
    p.release();
    EXPECT_EQ(p.progress(), "Sent 3 of 3");  // the add is still on its way
    EXPECT_EQ(p.notices(), "");
    p.release();
    EXPECT_EQ(p.progress(), "");
    EXPECT_FALSE(p.busy());
    for (const auto* input : p.r.dom().query_all("input[type=file]")) EXPECT_EQ(input->attribute("disabled"), nullptr);
    EXPECT_EQ(p.notices(), "Not an audio or project file: b.txt\n");

    p.host.script = {{200, "late.mp3"}};
    p.choose(R"({"files":["late.mp3"]})");
    EXPECT_EQ(p.host.requests.back(), "/api/dezuvodo/upload x-file-name=late.mp3 #0");
    EXPECT_EQ(p.progress(), "Sent 0 of 1");
    EXPECT_EQ(p.notices(), "");
}

// A description the panel cannot trust would send files under the wrong indexes: nothing is sent,
// and the page's console says why; an empty choice is simply nothing to do.
TEST(DezuVodoPanel, AnUnreadableOrEmptyFileListSendsNothing) {
    struct Case {
        const char* value;
        bool logged;
    };
    const Case cases[] = {
        {"", true},
        {"a.mp3", true},
        {R"(["a.mp3"])", true},
        {R"({"files":"a.mp3"})", true},
        {R"({"files":["a.mp3",""]})", true},
        {R"({"files":["a.mp3",3]})", true},
        {R"({"folders":[{"name":"Show"}]})", true},
        {R"({"folders":[{"name":"","files":[]}]})", true},
        {R"({"folders":[{"name":"Show","files":[{"dir":"x"}]}]})", true},
        {R"({"folders":[{"name":"Show","files":[{"name":"a.wav","dir":2}]}]})", true},
        {"{}", false},
        {R"({"files":[],"folders":[]})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Panel p;
        p.choose(c.value);
        EXPECT_EQ(p.requests(), "");
        EXPECT_EQ(p.host.console.size(), c.logged ? 1u : 0u);
        EXPECT_FALSE(p.busy());
    }
}

}  // namespace
}  // namespace web_remote
