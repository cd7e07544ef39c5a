// The DeZuVodo panel on the test renderer, against a desk whose answers the
// test scripts: the chosen files as the browser describes them, the requests
// one at a time in the order the batch and the browser's file list share, what
// the panel shows while and after it sends, and what it refuses to start.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "reactive/component.hpp"
#include "reactive/event_data.hpp"
#include "reactive/test_renderer.hpp"
#include "runtime/oneshot.hpp"
#include "web_remote/remote_app.hpp"
#include "web_remote_ui/screens.hpp"

namespace web_remote {
namespace {

using reactive::el;

// Answers batch requests from `script`, in order; with `hold` each answer waits
// for release(). Every request is written down as one line: the path, the
// headers but Content-Type, the JSON body, and "#n" for an upload of file n.
struct ScriptedHost final : RemoteHost {
  std::deque<BatchAnswer> script;
  bool hold = false;
  std::optional<runtime::oneshot::Sender<BatchAnswer>> waiting;
  std::vector<std::string> requests;
  std::vector<std::string> console;
  std::map<std::string, std::string, std::less<>> storage;

  runtime::Task<BatchAnswer> send_batch_request(BatchRequest request) override {
    std::string line = request.path;
    for (const auto &[name, value] : request.headers)
      if (name != "Content-Type")
        line += " " + name + "=" + value;
    if (!request.json_body.empty())
      line += " " + request.json_body;
    if (request.file)
      line += " #" + std::to_string(*request.file);
    requests.push_back(line);
    if (!hold)
      co_return next_answer();
    auto [tx, rx] = runtime::oneshot::channel<BatchAnswer>();
    waiting.emplace(std::move(tx));
    auto answer = co_await std::move(rx);
    co_return answer.value_or(BatchAnswer{});
  }
  BatchAnswer next_answer() {
    if (script.empty()) {
      ADD_FAILURE() << "unexpected request " << requests.back();
      return {};
    }
    BatchAnswer answer = script.front();
    script.pop_front();
    return answer;
  }
  runtime::Task<int> send_action(shared_ui::RemoteAction) override {
    co_return 204;
  }
  runtime::Task<int> login(std::string) override { co_return 204; }
  std::optional<std::string> stored(std::string_view key) const override {
    auto it = storage.find(key);
    return it == storage.end() ? std::nullopt : std::optional(it->second);
  }
  void store(std::string_view key, std::string value) override {
    storage[std::string(key)] = std::move(value);
  }
  void console_log(std::string line) override {
    console.push_back(std::move(line));
  }
};

struct HolderProps {
  friend bool operator==(const HolderProps &, const HolderProps &) = default;
};

reactive::Element holder(const HolderProps &) {
  return el("main").child(ui::dezuvodo_panel());
}

struct Panel {
  ScriptedHost host;
  RemoteApp app;
  reactive::TestRenderer r;

  Panel()
      : r(reactive::component(holder, HolderProps{}),
          [this](reactive::VirtualDom &dom) {
            app.host = &host;
            dom.provide_root_context(app);
          }) {
    r.render();
  }

  // What files.js sends once the user picked or dropped files.
  void choose(std::string json) {
    r.dispatch(".dezuvodo-chosen", "change",
               reactive::FormData{std::move(json), {}, std::nullopt});
    r.render();
  }
  void pick_mode(std::string text) {
    r.dispatch("select", "change",
               reactive::FormData{std::move(text), {}, std::nullopt});
    r.render();
  }
  void release() {
    ASSERT_TRUE(host.waiting) << "no request is waiting";
    auto tx = std::move(*host.waiting);
    host.waiting.reset();
    tx.send(host.next_answer());
    r.render();
  }
  std::string progress() {
    const auto *span = r.dom().query(".dezuvodo-progress");
    return span ? r.dom().outer_html(*span->children.at(1)->children.at(0))
                : "";
  }
  std::string notices() {
    std::string out;
    for (const auto *li : r.dom().query_all("li"))
      out += r.dom().outer_html(*li->children.at(0)) + "\n";
    return out;
  }
  bool busy() {
    return r.dom().query(".dezuvodo-panel")->attribute("data-remote-busy") !=
           nullptr;
  }
  std::string requests() const {
    std::string out;
    for (const auto &l : host.requests)
      out += l + "\n";
    return out;
  }
};

// The attributes files.js finds the panel by, the two pickers and the mode
// choice.
TEST(DezuVodoPanel,
     ShowsTheDropZoneThePickersAndTheModeAndNothingWithoutTheApp) {
  Panel p;
  EXPECT_EQ(
      p.r.html_of(".dezuvodo-panel"),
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

TEST(DezuVodoPanel,
     LooseFilesUploadOneAtATimeThenOneAddWithTheChosenModeAndPassword) {
  Panel p;
  p.host.storage[std::string(password_storage_key)] = "pw";
  p.host.script = {{200, "a.mp3"}, {200, "b \xC3\xBC 2.wav"}, {204, ""}};
  p.pick_mode("one_cue");
  EXPECT_NE(p.r.html_of("select").find(
                "<option value=\"one_cue\" selected=\"true\">"),
            std::string::npos);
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

// The browser lists a folder's files before the loose ones; the upload indexes
// must agree.
TEST(DezuVodoPanel, DroppedFoldersGoFirstIntoTheFolderTheDeskMade) {
  Panel p;
  p.host.script = {{200, "Show 2"}, {200, "a.wav"}, {200, "k.wav"},
                   {204, ""},       {200, "c.mp3"}, {204, ""}};
  p.choose(
      R"({"folders":[{"name":"Show","files":[{"name":"a.wav","dir":""},{"name":"k.wav","dir":"Drums/Kick"}]}],
                 "files":["c.mp3"]})");
  EXPECT_EQ(
      p.requests(),
      "/api/dezuvodo/folder {\"name\":\"Show\"}\n"
      "/api/dezuvodo/upload x-file-name=a.wav x-file-dir=Show%202 #0\n"
      "/api/dezuvodo/upload x-file-name=k.wav "
      "x-file-dir=Show%202%2FDrums%2FKick #1\n"
      "/api/dezuvodo/folder/done {\"files\":2,\"name\":\"Show 2\"}\n"
      "/api/dezuvodo/upload x-file-name=c.mp3 #2\n"
      "/api/dezuvodo/add {\"files\":[\"c.mp3\"],\"mode\":\"cue_per_file\"}\n");
  EXPECT_EQ(p.notices(), "3 files sent\n");
}

TEST(DezuVodoPanel,
     TheBatchsEndShowsInThePanelAndAWrongPasswordOpensThePrompt) {
  struct Case {
    const char *what;
    std::deque<BatchAnswer> script;
    std::size_t requests;
    const char *notices;
    bool prompt;
  };
  const Case cases[] = {
      {"401 stops at once",
       {{401, ""}},
       1,
       "Wrong password: the upload stopped\n",
       true},
      {"429 stops",
       {{200, "a.mp3"}, {429, ""}},
       2,
       "Too many wrong passwords: wait a few seconds\n",
       false},
      {"a broken connection stops",
       {{0, ""}},
       1,
       "Connection lost: the upload stopped\n",
       false},
      {"a full disk stops",
       {{507, ""}},
       1,
       "The desk's disk is full: the upload stopped\n",
       false},
      {"415 names the file and goes on",
       {{200, "a.mp3"}, {415, ""}, {204, ""}},
       3,
       "Not an audio or project file: notes.txt\n",
       false},
  };
  for (const Case &c : cases) {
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

// While a batch runs the panel counts the answered files, shuts the pickers and
// takes no new files; once it ended the next files start a new batch and the
// last notices go.
TEST(DezuVodoPanel, ProgressShowsAsAnswersArriveAndNewFilesWaitForTheEnd) {
  Panel p;
  p.host.hold = true;
  p.host.script = {{200, "a.mp3"}, {415, ""}, {200, "c.mp3"}, {204, ""}};
  p.choose(R"({"files":["a.mp3","b.txt","c.mp3"]})");
  EXPECT_EQ(p.progress(), "Sent 0 of 3");
  EXPECT_TRUE(p.busy());
  for (const auto *input : p.r.dom().query_all("input[type=file]"))
    EXPECT_NE(input->attribute("disabled"), nullptr);

  p.release();
  EXPECT_EQ(p.progress(), "Sent 1 of 3");
  EXPECT_NE(p.r.html_of("progress").find("max=\"3\" value=\"1\""),
            std::string::npos)
      << p.r.html_of("progress");
  p.choose(R"({"files":["late.mp3"]})");
  EXPECT_EQ(p.host.requests.size(), 2u) << p.requests();

  p.release();
  EXPECT_EQ(p.progress(), "Sent 2 of 3");
  p.release();
  EXPECT_EQ(p.progress(), "Sent 3 of 3"); // the add is still on its way
  EXPECT_EQ(p.notices(), "");
  p.release();
  EXPECT_EQ(p.progress(), "");
  EXPECT_FALSE(p.busy());
  for (const auto *input : p.r.dom().query_all("input[type=file]"))
    EXPECT_EQ(input->attribute("disabled"), nullptr);
  EXPECT_EQ(p.notices(), "Not an audio or project file: b.txt\n");

  p.host.script = {{200, "late.mp3"}};
  p.choose(R"({"files":["late.mp3"]})");
  EXPECT_EQ(p.host.requests.back(),
            "/api/dezuvodo/upload x-file-name=late.mp3 #0");
  EXPECT_EQ(p.progress(), "Sent 0 of 1");
  EXPECT_EQ(p.notices(), "");
}

// A description the panel cannot trust would send files under the wrong
// indexes: nothing is sent, and the page's console says why; an empty choice is
// simply nothing to do.
TEST(DezuVodoPanel, AnUnreadableOrEmptyFileListSendsNothing) {
  struct Case {
    const char *value;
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
      {R"({"folders":[{"name":"Show","files":[{"name":"a.wav","dir":2}]}]})",
       true},
      {"{}", false},
      {R"({"files":[],"folders":[]})", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value);
    Panel p;
    p.choose(c.value);
    EXPECT_EQ(p.requests(), "");
    EXPECT_EQ(p.host.console.size(), c.logged ? 1u : 0u);
    EXPECT_FALSE(p.busy());
  }
}

} // namespace
} // namespace web_remote
