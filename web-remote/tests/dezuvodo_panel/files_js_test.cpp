// The panel's browser side (web-remote/page/files.js) in headless Chromium:
// what a drop and a pick leave in `window.remoteFiles` and in the description
// the panel receives, with dropped folders' trees played by stand-in entries (a
// page cannot make real ones).
#include <gtest/gtest.h>

#include <string>

#if defined(TOLVANE_CHROMIUM)
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "reactive/testing/headless_chromium.hpp"
#endif

namespace {

#if defined(TOLVANE_CHROMIUM)
// Runs `scenario` (an async function body that calls note()) on a page with the
// panel's zone, a plain file picker, a folder picker and the hidden input,
// after files.js. Every "change" on the hidden input notes "value | the names
// in window.remoteFiles". Returns the notes, one per line.
std::string run_page(const std::string &scenario) {
  std::ifstream script_file(std::string(TOLVANE_WEB_REMOTE_PAGE) + "/files.js");
  std::stringstream script;
  script << script_file.rdbuf();
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() /
      ("dezuvodo-files-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "page.html")
      << R"html(<!doctype html><html><head><meta charset="utf-8"></head><body>
<div id="zone" data-remote-drop="page"><input type="file" id="pick" multiple>
<input type="file" id="folder" multiple webkitdirectory><input type="hidden" id="sink" data-remote-files="true"></div>
<div id="elsewhere"></div><script>)html"
      << script.str() << R"js(</script><script>
const lines = [];
const note = (text) => lines.push(text);
document.getElementById('sink').addEventListener('change', (e) =>
  note(e.target.value + ' | ' + window.remoteFiles.map((f) => f.name).join(',')));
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
(async () => {
try {
)js" << scenario
      << R"js(
} catch (e) { note('failure: ' + e); }
const out = document.createElement('pre');
out.id = 'out';
out.textContent = lines.join('\n');
document.body.appendChild(out);
})();
</script></body></html>)js";
  const std::string dump = reactive::testing::headless_dump_dom(
      TOLVANE_CHROMIUM, dir / "page.html", dir / "profile",
      " --virtual-time-budget=5000");
  std::filesystem::remove_all(dir);
  const std::string open = "<pre id=\"out\">";
  const std::size_t start = dump.find(open);
  if (start == std::string::npos)
    return "no page output";
  const std::size_t end = dump.find("</pre>", start);
  std::string text =
      dump.substr(start + open.size(), end - start - open.size());
  for (auto [from, to] : {std::pair<std::string, std::string>{"&lt;", "<"},
                          {"&gt;", ">"},
                          {"&amp;", "&"}}) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
  }
  return text;
}
#endif

// A drop anywhere on the page reaches the page-wide zone; a folder's tree is
// read in batches, depth first, by name (numbers as numbers), before the loose
// files; while busy nothing is taken but the browser still does not open the
// file; a drag of text is left alone.
TEST(DezuVodoFilesScript,
     DropsListFoldersFilesFirstAndKeepTheOrderOfTheDescription) {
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

// The folder picker's relative paths give the folder and sub-folders; the plain
// picker gives loose files; a pick clears the input so the same files can be
// picked again.
TEST(DezuVodoFilesScript, PickedFilesAndFoldersAreDescribedLikeDrops) {
#if !defined(TOLVANE_CHROMIUM)
  GTEST_SKIP() << "no chromium";
#else
  const std::string notes = run_page(R"js(
pick('folder', [file('b.wav', 'Set/b.wav'), file('kick.wav', 'Set/Drums/kick.wav'), file('a.wav', 'Set/a.wav')]);
pick('pick', [file('x.mp3'), file('y ü.wav')]);
)js");
  EXPECT_EQ(
      notes,
      R"({"folders":[{"name":"Set","files":[{"name":"a.wav","dir":""},{"name":"b.wav","dir":""},)"
      R"({"name":"kick.wav","dir":"Drums"}]}],"files":[]} | a.wav,b.wav,kick.wav)"
      "\n"
      R"({"folders":[],"files":["x.mp3","y ü.wav"]} | x.mp3,y ü.wav)");
#endif
}

} // namespace
