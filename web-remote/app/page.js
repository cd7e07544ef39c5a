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
