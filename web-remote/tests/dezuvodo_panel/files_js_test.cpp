// The panel's browser side (web-remote/page/files.js) in headless Chromium: what a drop and a pick
// leave in `window.remoteFiles` and in the description the panel receives, with dropped folders'
// trees played by stand-in entries (a page cannot make real ones).
#include <gtest/gtest.h>

#include <string>

#if defined(TOLVANE_CHROMIUM)
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "panel_harness.hpp"
#include "reactive/testing/headless_chromium.hpp"
#endif

namespace {

#if defined(TOLVANE_CHROMIUM)
std::string read_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs `scenario` (an async function body that calls note()) on a page after files.js and returns
// the notes, one per line. Without `batches` the page holds a zone with a plain file picker, a
// folder picker and the hidden input, and every "change" on that input notes "value | the names in
// window.remoteFiles". With `batches` the page's interpreter builds #main from them instead, and
// every event it would send is noted as its JSON body.
std::string run_page(const std::string& scenario, const std::vector<std::vector<std::uint8_t>>& batches = {}) {
    const std::string files_js = read_text(std::string(TOLVANE_WEB_REMOTE_PAGE) + "/files.js");
    std::string body;
    if (batches.empty()) {
        body = R"html(<div id="zone" data-remote-drop="page"><input type="file" id="pick" multiple>
<input type="file" id="folder" multiple webkitdirectory><input type="hidden" id="sink" data-remote-files="true"></div>
<div id="elsewhere"></div><script>)html" +
               files_js + R"js(</script><script>
document.getElementById('sink').addEventListener('change', (e) =>
  note(e.target.value + ' | ' + window.remoteFiles.map((f) => f.name).join(',')));
)js";
    } else {
        body = R"html(<div id="main"></div><div id="elsewhere"></div><script>)html" +
               read_text(TOLVANE_INTERPRETER_SCRIPT) + "</script><script>" + files_js +
               "</script><script>\nconst batches = [";
        for (const auto& batch : batches) {
            body += "[";
            for (std::uint8_t b : batch) body += std::to_string(b) + ",";
            body += "],";
        }
        body += R"js(];
const interpreter = new Interpreter();
interpreter.sendSerializedEvent = (sent) => { note(JSON.stringify(sent)); return { preventDefault: false }; };
interpreter.initialize(document.getElementById('main'));
for (const b of batches) interpreter.run(Uint8Array.from(b).buffer);
)js";
    }
    body += R"js(
const file = (name, path) => {
  const f = new File(['x'], name);
  if (path) Object.defineProperty(f, 'webkitRelativePath', { value: path });
  return f;
};
// Stand-ins for FileSystemEntry: a directory hands out its entries in batches of two.
const fileEntry = (name) => ({ isFile: true, isDirectory: false, name, fullPath: '/' + name,
  file: (ok) => ok(file(name)) });
const dirEntry = (name, entries) => ({ isFile: false, isDirectory: true, name, fullPath: '/' + name,
  createReader: () => { let at = 0; return { readEntries: (ok) => { const b = entries.slice(at, at + 2); at += 2; ok(b); } }; } });
const item = (entry) => ({ kind: 'file', webkitGetAsEntry: () => entry, getAsFile: () => entry.isFile ? file(entry.name) : null });
const drag = (type, target, items, types) => {
  const e = new Event(type, { bubbles: true, cancelable: true });
  const transfer = { types: types || ['Files'], items, files: [], dropEffect: '' };
  Object.defineProperty(e, 'dataTransfer', { value: transfer });
  document.getElementById(target).dispatchEvent(e);
  return e.defaultPrevented + ' ' + transfer.dropEffect;
};
const pick = (id, files) => {
  const input = document.getElementById(id);
  Object.defineProperty(input, 'files', { value: files, configurable: true });
  input.dispatchEvent(new Event('change', { bubbles: true }));
};
const settle = () => new Promise((r) => setTimeout(r, 0));
</script>)js";
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("dezuvodo-files-" + std::to_string(::getpid()));
    return reactive::testing::run_noted_scenario(TOLVANE_CHROMIUM, dir, body, scenario, " --virtual-time-budget=5000")
        .value_or("no page output");
}
#endif

// A drop anywhere on the page reaches the page-wide zone; a folder's tree is read in batches, depth
// first, by name (numbers as numbers), before the loose files; while busy nothing is taken but the
// browser still does not open the file; a drag of text is left alone.
TEST(DezuVodoFilesScript, DropsListFoldersFilesFirstAndKeepTheOrderOfTheDescription) {
#if !defined(TOLVANE_CHROMIUM)
    GTEST_SKIP() << "no chromium";
#else
    const std::string notes = run_page(R"js(
const show = dirEntry('Show', [fileEntry('take 10.wav'), dirEntry('Drums', [fileEntry('snare.wav'), fileEntry('kick.wav')]),
                               fileEntry('take 2.wav'), dirEntry('Empty', [])]);
note('dragover ' + drag('dragover', 'elsewhere', []));
note('drop ' + drag('drop', 'elsewhere', [item(fileEntry('loose.mp3')), item(show)]));
await settle();
document.getElementById('zone').setAttribute('data-remote-busy', 'true');
note('busy dragover ' + drag('dragover', 'zone', []));
note('busy drop ' + drag('drop', 'zone', [item(fileEntry('late.mp3'))]));
await settle();
note('text ' + drag('dragover', 'zone', [], ['text/plain']));
)js");
    EXPECT_EQ(
        notes,
        "dragover true copy\n"
        "drop true \n"
        R"({"folders":[{"name":"Show","files":[{"name":"kick.wav","dir":"Drums"},{"name":"snare.wav","dir":"Drums"},)"
        R"({"name":"take 2.wav","dir":""},{"name":"take 10.wav","dir":""}]}],"files":["loose.mp3"]})"
        " | kick.wav,snare.wav,take 2.wav,take 10.wav,loose.mp3\n"
        "busy dragover true none\n"
        "busy drop true \n"
        "text false ");
#endif
}

// The folder picker's relative paths give the folder and sub-folders; the plain picker gives loose
// files.
TEST(DezuVodoFilesScript, PickedFilesAndFoldersAreDescribedLikeDrops) {
#if !defined(TOLVANE_CHROMIUM)
    GTEST_SKIP() << "no chromium";
#else
    const std::string notes = run_page(R"js(
pick('folder', [file('b.wav', 'Set/b.wav'), file('kick.wav', 'Set/Drums/kick.wav'), file('a.wav', 'Set/a.wav')]);
pick('pick', [file('x.mp3'), file('y ü.wav')]);
)js");
    EXPECT_EQ(notes, R"({"folders":[{"name":"Set","files":[{"name":"a.wav","dir":""},{"name":"b.wav","dir":""},)"
                     R"({"name":"kick.wav","dir":"Drums"}]}],"files":[]} | a.wav,b.wav,kick.wav)"
                     "\n"
                     R"({"folders":[],"files":["x.mp3","y ü.wav"]} | x.mp3,y ü.wav)");
#endif
}

// The whole way in a browser: the panel's page as its edits build it, a drop anywhere on the page,
// the interpreter's report of the hidden input's change, and that report back in the panel, which
// sends each file under the index it has in window.remoteFiles.
TEST(DezuVodoFilesScript, ADropOnThePageReachesThePanelThroughTheInterpreter) {
#if !defined(TOLVANE_CHROMIUM)
    GTEST_SKIP() << "no chromium";
#else
    web_remote::dezuvodo_testing::Panel p;
    const std::string notes = run_page(R"js(
note('drop ' + drag('drop', 'elsewhere', [item(fileEntry('loose.mp3')),
                                          item(dirEntry('Show', [fileEntry('b.wav'), fileEntry('a.wav')]))]));
await settle();
note('files ' + window.remoteFiles.map((f) => f.name).join(','));
)js",
                                       p.r.batches());
    std::vector<std::string> lines;
    for (std::size_t at = 0; at <= notes.size();) {
        const std::size_t end = std::min(notes.find('\n', at), notes.size());
        lines.push_back(notes.substr(at, end - at));
        at = end + 1;
    }
    ASSERT_EQ(lines.size(), 3u) << notes;
    EXPECT_EQ(lines[0], "drop true ");
    EXPECT_EQ(lines[2], "files a.wav,b.wav,loose.mp3");

    auto event = reactive::read_page_event(lines[1]);
    ASSERT_TRUE(event.has_value()) << event.error() << "\n" << lines[1];
    EXPECT_EQ(event->name, "change");
    p.host.script = {{200, "Show"}, {200, "a.wav"}, {200, "b.wav"}, {204, ""}, {200, "loose.mp3"}, {204, ""}};
    p.r.dispatch(static_cast<std::uint32_t>(event->element), event->name, event->data);
    p.r.render();
    EXPECT_EQ(p.requests(),
              "/api/dezuvodo/folder {\"name\":\"Show\"}\n"
              "/api/dezuvodo/upload x-file-name=a.wav x-file-dir=Show #0\n"
              "/api/dezuvodo/upload x-file-name=b.wav x-file-dir=Show #1\n"
              "/api/dezuvodo/folder/done {\"files\":2,\"name\":\"Show\"}\n"
              "/api/dezuvodo/upload x-file-name=loose.mp3 #2\n"
              "/api/dezuvodo/add {\"files\":[\"loose.mp3\"],\"mode\":\"cue_per_file\"}\n");
#endif
}

}  // namespace
