// The browser side of the web remote's DeZuVodo panel: keeps the File objects the user picked or
// dropped, reads dropped folders' trees, and tells the panel what arrived. The page's events
// reach the C++ side with file names only, and a dropped folder's contents can only be read here,
// while the drop event is being handled.
//
// Contract (the panel: web-remote/ui/src/dezuvodo_panel.cpp; the fetch client's uploads):
// - Drop zone: an element with `data-remote-drop`. A drop on it or inside it is taken; with the
//   value "page" it also takes drops anywhere else on the page (the first such zone). Drops
//   anywhere else, and drags without files, are left to the browser.
// - Pickers: every <input type="file"> inside a zone; with `webkitdirectory` each file's
//   webkitRelativePath ("Show/Drums/kick.wav") names its top folder and sub-folders.
// - Busy: while the zone carries `data-remote-busy` (a batch is running and reads
//   `window.remoteFiles` by index) nothing new is taken; a drop is still kept from the browser's
//   default, which would open the file in place of the remote.
// - What arrives:
//   1. `window.remoteFiles`: the File objects in batch order: the files of each folder, folder
//      by folder (each folder's tree depth first, entries by name), then the loose files.
//   2. The zone's `input[data-remote-files]` gets as its value the JSON
//        {"folders": [{"name": "Show", "files": [{"name": "kick.wav", "dir": "Drums"}, ...]}, ...],
//         "files": ["loose.mp3", ...]}
//      in the same order ("dir": the sub-folders below the top folder, "" directly in it), and a
//      bubbling "change" is dispatched on it. The page's interpreter reports that event with the
//      input's value, so it needs no change of its own.
// - Uploads: the body of an upload request for file n is `window.remoteFiles[n]`.
// Loaded once by the page, before or after the interpreter; it listens on the document in the
// capture phase, so it sees the events before the interpreter's own handlers.
"use strict";

(() => {
  if (window.remoteFilesInstalled) return;
  window.remoteFilesInstalled = true;
  window.remoteFiles = [];

  const byName = (a, b) => a.name.localeCompare(b.name, undefined, { numeric: true });

  function zoneFor(target) {
    const inside = target instanceof Element ? target.closest("[data-remote-drop]") : null;
    return inside || document.querySelector('[data-remote-drop="page"]');
  }

  function hasFiles(transfer) {
    return !!transfer && Array.from(transfer.types || []).includes("Files");
  }

  // A directory reader hands out its entries in batches until an empty one.
  function readEntries(directory) {
    const reader = directory.createReader();
    const all = [];
    return new Promise((resolve) => {
      const more = () =>
        reader.readEntries(
          (batch) => {
            if (batch.length === 0) resolve(all);
            else {
              all.push(...batch);
              more();
            }
          },
          (error) => {
            console.warn("dezuvodo: reading folder " + directory.fullPath + " failed:", error);
            resolve(all);
          }
        );
      more();
    });
  }

  function entryFile(entry) {
    return new Promise((resolve) =>
      entry.file(resolve, (error) => {
        console.warn("dezuvodo: reading " + entry.fullPath + " failed:", error);
        resolve(null);
      })
    );
  }

  // Every file below `directory`, depth first, entries by name, with its sub-folder path.
  async function walk(directory, dir, out) {
    const entries = (await readEntries(directory)).sort(byName);
    for (const entry of entries) {
      if (entry.isFile) {
        const file = await entryFile(entry);
        if (file) out.push({ file, dir });
      } else if (entry.isDirectory) {
        await walk(entry, dir ? dir + "/" + entry.name : entry.name, out);
      }
    }
    return out;
  }

  // `taken`: per dropped item, its entry (or null where the browser has none) and its file.
  async function fromDrop(taken) {
    const chosen = { folders: [], loose: [] };
    for (const { entry, file } of taken) {
      if (entry && entry.isDirectory) chosen.folders.push({ name: entry.name, files: await walk(entry, "", []) });
      else if (file) chosen.loose.push(file);
    }
    return chosen;
  }

  function fromPicked(files) {
    const chosen = { folders: [], loose: [] };
    const folders = new Map();
    const inFolders = [];
    for (const file of files) {
      const parts = (file.webkitRelativePath || "").split("/");
      if (parts.length < 2) {
        chosen.loose.push(file);
        continue;
      }
      inFolders.push({ file, top: parts[0], dir: parts.slice(1, -1).join("/") });
    }
    // By path, as near as a picked list gets to a dropped folder's walk; what counts is that the
    // description and `window.remoteFiles` share one order.
    const path = (f) => (f.dir ? f.dir + "/" : "") + f.file.name;
    inFolders.sort((a, b) => path(a).localeCompare(path(b), undefined, { numeric: true }));
    for (const f of inFolders) {
      if (!folders.has(f.top)) {
        const folder = { name: f.top, files: [] };
        folders.set(f.top, folder);
        chosen.folders.push(folder);
      }
      folders.get(f.top).files.push({ file: f.file, dir: f.dir });
    }
    return chosen;
  }

  function deliver(zone, chosen) {
    // A batch may have started while a dropped tree was being read.
    if (zone.hasAttribute("data-remote-busy")) return;
    const sink = zone.querySelector("input[data-remote-files]");
    if (!sink || (chosen.folders.length === 0 && chosen.loose.length === 0)) return;
    const files = [];
    const description = { folders: [], files: [] };
    for (const folder of chosen.folders) {
      description.folders.push({ name: folder.name, files: folder.files.map((f) => ({ name: f.file.name, dir: f.dir })) });
      for (const f of folder.files) files.push(f.file);
    }
    for (const file of chosen.loose) {
      description.files.push(file.name);
      files.push(file);
    }
    window.remoteFiles = files;
    sink.value = JSON.stringify(description);
    sink.dispatchEvent(new Event("change", { bubbles: true }));
  }

  document.addEventListener(
    "dragover",
    (e) => {
      if (!hasFiles(e.dataTransfer)) return;
      const zone = zoneFor(e.target);
      if (!zone) return;
      e.preventDefault();
      e.dataTransfer.dropEffect = zone.hasAttribute("data-remote-busy") ? "none" : "copy";
    },
    true
  );

  document.addEventListener(
    "drop",
    (e) => {
      if (!hasFiles(e.dataTransfer)) return;
      const zone = zoneFor(e.target);
      if (!zone) return;
      e.preventDefault();
      if (zone.hasAttribute("data-remote-busy")) return;
      // The items are readable only while this event is handled: take the entries now.
      const taken = Array.from(e.dataTransfer.items || [])
        .filter((item) => item.kind === "file")
        .map((item) => ({ entry: item.webkitGetAsEntry ? item.webkitGetAsEntry() : null, file: item.getAsFile() }));
      if (taken.length === 0) for (const file of e.dataTransfer.files || []) taken.push({ entry: null, file });
      fromDrop(taken).then((chosen) => deliver(zone, chosen));
    },
    true
  );

  document.addEventListener(
    "change",
    (e) => {
      const input = e.target;
      if (!(input instanceof HTMLInputElement) || input.type !== "file") return;
      const zone = input.closest("[data-remote-drop]");
      if (!zone) return;
      const files = Array.from(input.files || []);
      // Picking the same files again must fire "change" again.
      input.value = "";
      if (files.length > 0 && !zone.hasAttribute("data-remote-busy")) deliver(zone, fromPicked(files));
    },
    true
  );
})();
