// The page program's script side (bundled into remote.js ahead of the program): starting the
// interpreter on the page's root element, and the query runner that components' scripts
// (reactive::eval) run in. Everything goes to the program through its one entry,
// _tolvane_page_message(method, params JSON) -> answer JSON.

Module.remoteSend = function (method, params) {
  const size = (text) => lengthBytesUTF8(text) + 1;
  const m = _malloc(size(method));
  const p = _malloc(size(params));
  stringToUTF8(method, m, size(method));
  stringToUTF8(params, p, size(params));
  try {
    return UTF8ToString(_tolvane_page_message(m, p));
  } finally {
    _free(m);
    _free(p);
  }
};

Module.remoteStartPage = function () {
  const root = document.getElementById("main");
  const loading = document.getElementById("loading");
  if (loading) loading.remove();
  window.interpreter = new window.WebInterpreter(Module.remoteSend);
  window.interpreter.initialize(root);
  window.interpreter.sendIpcMessage("initialize");
};

// A component's script runs as an async function of a channel named `tarsin`: tarsin.send(v)
// hands v to the program, await tarsin.recv() waits for what the program sends. Its result, or
// its error, ends the query; the program forgets the query once the page has let go of the
// channel. Messages to the program leave after the current call into it has returned.
Module.remoteQueries = (() => {
  const open = new Map();
  const post = (id, method, data) => {
    const params = JSON.stringify({ id, data: { method, data } });
    queueMicrotask(() => Module.remoteSend("query", params));
  };
  const dropped = new FinalizationRegistry((id) => post(id, "drop", null));
  class Channel {
    constructor(id) {
      this.id = id;
      this.pending = [];
      this.waiting = [];
    }
    send(data) { post(this.id, "send", data); }
    recv() {
      return new Promise((resolve) => {
        if (this.pending.length > 0) resolve(this.pending.shift());
        else this.waiting.push(resolve);
      });
    }
    hostSend(data) {
      if (this.waiting.length > 0) this.waiting.shift()(data);
      else this.pending.push(data);
    }
  }
  const AsyncFunction = async function () {}.constructor;
  return {
    start(id, script) {
      const tarsin = new Channel(id);
      open.set(id, tarsin);
      dropped.register(tarsin, id);
      const close = () => { if (open.get(id) === tarsin) open.delete(id); };
      let run;
      try {
        run = new AsyncFunction("tarsin", script);
      } catch (error) {
        close();
        post(id, "return_error", `Invalid JS: ${error}`);
        return;
      }
      run(tarsin).then(
        (result) => { close(); post(id, "return", result === undefined ? null : result); },
        (error) => { close(); post(id, "return_error", `Error running JS: ${error}`); });
    },
    hostSend(id, json) {
      const channel = open.get(id);
      if (channel) channel.hostSend(JSON.parse(json));
    },
  };
})();

// DeZuVodo: the files the page's user last picked (a file input, folder inputs included) or
// dropped, for upload bodies. Listening in the capture phase on the document, this runs before
// the program hears of the "change" or "drop":
//   window.remotePicked  a Promise of {folders: [{name, files: [{name, sub_folder}]}],
//                        loose: [{name}]}: what was picked, dropped folders walked to the end
//                        (sub_folder: the folders between the dropped folder and the file,
//                        '/'-separated, "" directly in it)
//   window.remoteFiles   the File objects, set when that promise resolves: every folder's files
//                        in order, then the loose files (the order of a DeZuVodo batch's files, so
//                        an upload request's `file` indexes it)
// A component reads the structure with reactive::eval("return await window.remotePicked").
(() => {
  const settle = (folders, loose) => {
    window.remoteFiles = folders.flatMap((f) => f.entries.map((e) => e.file)).concat(loose);
    return {
      folders: folders.map((f) => ({ name: f.name, files: f.entries.map((e) => ({ name: e.file.name, sub_folder: e.sub_folder })) })),
      loose: loose.map((file) => ({ name: file.name })),
    };
  };
  const fromInput = (files) => {
    const folders = new Map();
    const loose = [];
    for (const file of files) {
      const parts = (file.webkitRelativePath || "").split("/").filter((p) => p !== "");
      if (parts.length < 2) { loose.push(file); continue; }
      if (!folders.has(parts[0])) folders.set(parts[0], { name: parts[0], entries: [] });
      folders.get(parts[0]).entries.push({ file, sub_folder: parts.slice(1, -1).join("/") });
    }
    return Promise.resolve(settle(Array.from(folders.values()), loose));
  };
  const readAll = (reader) => new Promise((resolve) => {
    const out = [];
    const next = () => reader.readEntries((batch) => {
      if (batch.length === 0) resolve(out);
      else { out.push(...batch); next(); }
    }, () => resolve(out));
    next();
  });
  const fileOf = (entry) => new Promise((resolve) => entry.file(resolve, () => resolve(null)));
  const walk = async (directory, prefix, entries) => {
    const children = await readAll(directory.createReader());
    children.sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
    for (const child of children) {
      if (child.isDirectory) {
        await walk(child, prefix === "" ? child.name : prefix + "/" + child.name, entries);
      } else {
        const file = await fileOf(child);
        if (file) entries.push({ file, sub_folder: prefix });
      }
    }
  };
  const fromDrop = (transfer) => {
    // Entries are taken now: the drop's data is gone once its event has been handled.
    const directories = [];
    const loose = [];
    for (const item of Array.from(transfer.items || [])) {
      if (item.kind !== "file") continue;
      const entry = item.webkitGetAsEntry ? item.webkitGetAsEntry() : null;
      if (entry && entry.isDirectory) directories.push(entry);
      else { const file = item.getAsFile(); if (file) loose.push(file); }
    }
    return (async () => {
      const folders = [];
      for (const directory of directories) {
        const folder = { name: directory.name, entries: [] };
        await walk(directory, "", folder.entries);
        folders.push(folder);
      }
      return settle(folders, loose);
    })();
  };
  window.remoteFiles = [];
  window.remotePicked = Promise.resolve({ folders: [], loose: [] });
  document.addEventListener("change", (e) => {
    const input = e.target;
    if (input instanceof HTMLInputElement && input.type === "file" && input.files) window.remotePicked = fromInput(input.files);
  }, true);
  document.addEventListener("drop", (e) => {
    if (e.dataTransfer) window.remotePicked = fromDrop(e.dataTransfer);
  }, true);
})();
