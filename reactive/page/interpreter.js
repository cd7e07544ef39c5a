// The page side of the UI runtime: applies the runtime's edit batches to the DOM, reports the
// events the runtime listens for, and answers the element queries of mounted-element handles.
// Shared by the desktop shell and the web remote. The batch format is documented in
// reactive/include/reactive/edits.hpp; keep both in step (EDIT_FORMAT_VERSION).
"use strict";

const EDIT_FORMAT_VERSION = 2;

const EVENT_KINDS = (() => {
  const kinds = {
    animation: ["animationstart", "animationend", "animationiteration"],
    cancel: ["cancel"],
    clipboard: ["copy", "cut", "paste"],
    composition: ["compositionstart", "compositionupdate", "compositionend"],
    drag: ["drag", "dragend", "dragenter", "dragexit", "dragleave", "dragover", "dragstart", "drop"],
    focus: ["focus", "focusin", "focusout", "blur"],
    form: ["input", "change", "submit", "reset", "invalid"],
    image: ["load", "error"],
    keyboard: ["keydown", "keyup", "keypress"],
    media: ["abort", "canplay", "canplaythrough", "durationchange", "emptied", "encrypted", "ended",
      "interruptbegin", "interruptend", "loadeddata", "loadedmetadata", "loadend", "loadstart", "pause",
      "play", "playing", "progress", "ratechange", "seeked", "seeking", "stalled", "suspend", "timeout",
      "timeupdate", "volumechange", "waiting"],
    mounted: ["mounted"],
    mouse: ["click", "contextmenu", "dblclick", "doubleclick", "mousedown", "mouseenter", "mouseleave",
      "mousemove", "mouseout", "mouseover", "mouseup"],
    pointer: ["pointerdown", "pointermove", "pointerup", "pointercancel", "pointerover", "pointerout",
      "pointerenter", "pointerleave", "gotpointercapture", "lostpointercapture", "pointerlockchange",
      "pointerlockerror", "auxclick"],
    resize: ["resize"],
    scroll: ["scroll", "scrollend"],
    selection: ["select", "selectstart", "selectionchange"],
    toggle: ["toggle", "beforetoggle"],
    touch: ["touchstart", "touchmove", "touchend", "touchcancel"],
    transition: ["transitionend"],
    visible: ["visible"],
    wheel: ["wheel"],
  };
  const byName = new Map();
  for (const [kind, names] of Object.entries(kinds)) for (const name of names) byName.set(name, kind);
  return byName;
})();

function serializePoint(e) {
  return {
    alt_key: e.altKey, button: e.button, buttons: e.buttons, client_x: e.clientX, client_y: e.clientY,
    ctrl_key: e.ctrlKey, meta_key: e.metaKey, offset_x: e.offsetX, offset_y: e.offsetY, page_x: e.pageX,
    page_y: e.pageY, screen_x: e.screenX, screen_y: e.screenY, shift_key: e.shiftKey,
  };
}

function serializeRect(r) {
  if (!r) return undefined;
  return { x: r.x, y: r.y, width: r.width, height: r.height, top: r.top, right: r.right, bottom: r.bottom, left: r.left };
}

function elementValue(el) {
  if (!el) return "";
  if (el.type === "checkbox") return el.checked ? "true" : "false";
  if (el.tagName === "SELECT" && el.multiple) {
    return Array.from(el.selectedOptions).map((o) => o.value).join(",");
  }
  return el.value !== undefined && el.value !== null ? String(el.value) : "";
}

function formFields(target) {
  const out = { value: elementValue(target), values: [] };
  const form = target && (target.tagName === "FORM" ? target : target.form || (target.closest && target.closest("form")));
  if (form) {
    for (const [key, entry] of new FormData(form).entries()) {
      if (typeof entry === "string") out.values.push({ key, text: entry });
      else out.values.push({ key, file: { path: entry.name, size: entry.size, last_modified: entry.lastModified, content_type: entry.type } });
    }
    out.valid = form.checkValidity();
  }
  return out;
}

function serializeTouches(list) {
  return Array.from(list || [], (t) => ({
    identifier: t.identifier, client_x: t.clientX, client_y: t.clientY, page_x: t.pageX, page_y: t.pageY,
    screen_x: t.screenX, screen_y: t.screenY, radius_x: t.radiusX, radius_y: t.radiusY,
    rotation_angle: t.rotationAngle, force: t.force,
  }));
}

function serializeDataTransfer(dt) {
  if (!dt) return { items: [], files: [], effect_allowed: "", drop_effect: "" };
  const items = Array.from(dt.items || [], (i) => ({
    kind: i.kind, type_: i.type, data: i.kind === "file" ? (i.getAsFile() || {}).name || "" : "",
  }));
  const files = Array.from(dt.files || [], (f) => ({
    name: f.name, path: f.name, size: f.size, last_modified: f.lastModified, content_type: f.type,
  }));
  return { items, files, effect_allowed: dt.effectAllowed, drop_effect: dt.dropEffect };
}

// The data record of a DOM event, keyed as the runtime reads it.
function serializeEvent(name, e) {
  switch (EVENT_KINDS.get(name)) {
    case "animation":
      return { animation_name: e.animationName, elapsed_time: e.elapsedTime, pseudo_element: e.pseudoElement };
    case "composition":
      return { data: e.data };
    case "drag": {
      const point = serializePoint(e);
      const mouse = Object.assign({}, point);
      const files = Array.from((e.dataTransfer && e.dataTransfer.files) || [], (f) => ({
        key: f.name, file: { path: f.name, size: f.size, last_modified: f.lastModified, content_type: f.type },
      }));
      return Object.assign(point, { mouse, data_transfer: serializeDataTransfer(e.dataTransfer), files });
    }
    case "form":
      return formFields(e.target);
    case "image":
      return { load_error: e.type === "error" };
    case "keyboard":
      return {
        char_code: e.charCode, is_composing: e.isComposing, key: e.key, alt_key: e.altKey, ctrl_key: e.ctrlKey,
        meta_key: e.metaKey, shift_key: e.shiftKey, key_code: e.keyCode, location: e.location, repeat: e.repeat,
        which: e.which, code: e.code,
      };
    case "mounted":
      return null;
    case "mouse": {
      const data = serializePoint(e);
      return name === "click" ? Object.assign(data, formFields(e.target)) : data;
    }
    case "pointer":
      return Object.assign(serializePoint(e), {
        pointer_id: e.pointerId, width: e.width, height: e.height, pressure: e.pressure,
        tangential_pressure: e.tangentialPressure, tilt_x: e.tiltX, tilt_y: e.tiltY, twist: e.twist,
        pointer_type: e.pointerType, is_primary: e.isPrimary,
      });
    case "scroll": {
      const t = e.target;
      return {
        scroll_left: t.scrollLeft, scroll_top: t.scrollTop, scroll_width: t.scrollWidth,
        scroll_height: t.scrollHeight, client_width: t.clientWidth, client_height: t.clientHeight,
      };
    }
    case "touch":
      return {
        alt_key: e.altKey, ctrl_key: e.ctrlKey, meta_key: e.metaKey, shift_key: e.shiftKey,
        changed_touches: serializeTouches(e.changedTouches), target_touches: serializeTouches(e.targetTouches),
        touches: serializeTouches(e.touches),
      };
    case "transition":
      return { property_name: e.propertyName, elapsed_time: e.elapsedTime, pseudo_element: e.pseudoElement };
    case "wheel":
      return Object.assign(serializePoint(e), { delta_x: e.deltaX, delta_y: e.deltaY, delta_z: e.deltaZ, delta_mode: e.deltaMode });
    default:
      return {};
  }
}

// Events the DOM delivers to their target only; the runtime runs just the target's handlers.
const TARGET_ONLY = new Set(["mouseenter", "mouseleave", "pointerenter", "pointerleave", "focus", "blur",
  "load", "error", "scroll", "scrollend", "mounted", "resize", "visible", "toggle", "invalid", "cancel"]);

// The interpreter's nodes by the runtime's element id. Ids only grow, so one array indexed by them
// keeps a slot for every node ever made: JavaScriptCore does not thin out an array that deletes
// leave sparse, and half a minute's flood of far scrolls left one of half a million slots for a few
// thousand nodes. The ids go in blocks of 1,024; a block goes with its last node, and the list of
// blocks keeps one slot per 1,024 ids.
const NODE_BLOCK_BITS = 10;
const NODE_BLOCK_MASK = (1 << NODE_BLOCK_BITS) - 1;

class NodeTable {
  constructor() {
    this.blocks = [];
  }

  // The number of nodes held.
  get size() {
    let n = 0;
    for (const block of this.blocks) if (block !== undefined) n += block.live;
    return n;
  }

  get(id) {
    const block = this.blocks[id >>> NODE_BLOCK_BITS];
    return block === undefined ? undefined : block.nodes[id & NODE_BLOCK_MASK];
  }

  set(id, node) {
    const at = id >>> NODE_BLOCK_BITS;
    let block = this.blocks[at];
    if (block === undefined) block = this.blocks[at] = { nodes: [], live: 0 };
    if (block.nodes[id & NODE_BLOCK_MASK] === undefined) block.live++;
    block.nodes[id & NODE_BLOCK_MASK] = node;
  }

  delete(id) {
    const at = id >>> NODE_BLOCK_BITS;
    const block = this.blocks[at];
    if (block === undefined || block.nodes[id & NODE_BLOCK_MASK] === undefined) return;
    block.nodes[id & NODE_BLOCK_MASK] = undefined;
    if (--block.live === 0) delete this.blocks[at];
  }
}

class Interpreter {
  constructor() {
    this.nodes = new NodeTable();
    this.stack = [];
    this.root = null;
    this.delegated = new Map(); // event name -> number of listeners of that name
    this.decoder = new TextDecoder();
    this.chars = []; // reused by the ASCII fast path of batch strings
    this.pendingMounted = [];
    this.resizeObserver = null;
    this.visibleObserver = null;
  }

  initialize(root) {
    this.root = root;
    this.nodes = new NodeTable();
    this.nodes.set(0, root);
    root.__tarsinId = 0;
    this.stack = [];
  }

  // Applies one edit batch (ArrayBuffer, typed array or DataView).
  run(batch) {
    const bytes = batch instanceof Uint8Array ? batch
      : ArrayBuffer.isView(batch) ? new Uint8Array(batch.buffer, batch.byteOffset, batch.byteLength)
      : new Uint8Array(batch);
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    if (bytes.length === 0 || bytes[0] !== EDIT_FORMAT_VERSION) {
      throw new Error("edit batch version " + bytes[0] + " is not " + EDIT_FORMAT_VERSION);
    }
    let pos = 1;
    const u8 = () => bytes[pos++];
    const u32 = () => { const v = view.getUint32(pos, true); pos += 4; return v; };
    // Most strings of a batch are short ASCII (tags, names, labels): they are built from their
    // bytes directly, as a TextDecoder call per string costs more than the copy. Anything else
    // goes through the decoder.
    const chars = this.chars;
    const str = () => {
      const n = u32();
      const end = pos + n;
      if (n <= 64 && end <= bytes.length) {
        let i = 0;
        for (; i < n; i++) {
          const b = bytes[pos + i];
          if (b > 0x7f) break;
          chars[i] = b;
        }
        if (i === n) {
          chars.length = n;
          pos = end;
          return String.fromCharCode.apply(null, chars);
        }
      }
      const s = this.decoder.decode(bytes.subarray(pos, end));
      pos = end;
      return s;
    };
    const pop = (m) => this.stack.splice(this.stack.length - m, m);
    while (pos < bytes.length) {
      const op = u8();
      const id = u32();
      switch (op) {
        case 1: this.stack.push(this.nodes.get(id)); break;
        case 2: {
          // Several children go in as one fragment: one insertion into the page instead of m.
          const m = u32(); const target = this.nodes.get(id); const nodes = pop(m);
          if (nodes.length === 1) {
            target.appendChild(nodes[0]);
          } else if (nodes.length > 1) {
            const fragment = document.createDocumentFragment();
            for (const n of nodes) fragment.appendChild(n);
            target.appendChild(fragment);
          }
          break;
        }
        case 3: {
          const tag = str(); const ns = str();
          this.create(id, ns ? document.createElementNS(ns, tag) : document.createElement(tag));
          break;
        }
        case 4: this.create(id, document.createTextNode(str())); break;
        case 5: this.create(id, document.createComment("placeholder")); break;
        case 6: { const m = u32(); this.nodes.get(id).after(...pop(m)); break; }
        case 7: { const m = u32(); this.nodes.get(id).before(...pop(m)); break; }
        case 8: { const m = u32(); const old = this.nodes.get(id); old.replaceWith(...pop(m)); this.forget(old); break; }
        case 9: { const node = this.nodes.get(id); node.remove(); this.forget(node); break; }
        case 10: {
          const name = str(); const ns = str(); const present = u8();
          this.setAttribute(this.nodes.get(id), name, ns, present ? str() : null);
          break;
        }
        case 11: this.nodes.get(id).textContent = str(); break;
        case 12: { const name = str(); const bubbles = u8() === 1; this.addListener(this.nodes.get(id), name, bubbles); break; }
        case 13: { const name = str(); const bubbles = u8() === 1; this.removeListener(this.nodes.get(id), name, bubbles); break; }
        case 14: this.nodes.get(id).remove(); break;
        default: throw new Error("unknown edit op " + op);
      }
    }
    this.flushMounted();
  }

  create(id, node) {
    node.__tarsinId = id;
    this.nodes.set(id, node);
    this.stack.push(node);
  }

  // Drops a removed subtree from the node table so the nodes can be collected. The walk goes by
  // firstChild and nextSibling: iterating childNodes gives each node a cached child list, and the
  // lists' wrappers hold the removed subtree alive until a collection and its sweep. Under a flood
  // of far scrolls in WebKit that held some 50 MB of removed rows.
  forget(node) {
    const walk = (n) => {
      if (n.__tarsinId !== undefined && this.nodes.get(n.__tarsinId) === n) this.nodes.delete(n.__tarsinId);
      if (n.__tarsinListeners) for (const [name, entry] of n.__tarsinListeners) this.dropListener(n, name, entry.bubbles);
      for (let c = n.firstChild; c; c = c.nextSibling) walk(c);
    };
    walk(node);
  }

  setAttribute(node, name, ns, value) {
    if (ns === "style") {
      if (value === null) node.style.removeProperty(name);
      else node.style.setProperty(name, value);
      return;
    }
    switch (name) {
      case "dangerous_inner_html": node.innerHTML = value === null ? "" : value; return;
      case "initial_value": node.defaultValue = value === null ? "" : value; return;
      default: break;
    }
    if (ns) {
      // Set by qualified name ("xlink:href"), removed by local name ("href").
      if (value === null) node.removeAttributeNS(ns, name.slice(name.indexOf(":") + 1));
      else node.setAttributeNS(ns, name, value);
    } else if (value === null) {
      node.removeAttribute(name);
    } else {
      node.setAttribute(name, value);
    }
    // Live state of form controls follows the attribute even after the user changed it.
    const control = node instanceof HTMLInputElement || node instanceof HTMLTextAreaElement || node instanceof HTMLSelectElement;
    if (name === "value" && control && node.value !== (value || "")) node.value = value || "";
    if (name === "checked" && node instanceof HTMLInputElement) node.checked = value !== null;
    if (name === "selected" && node instanceof HTMLOptionElement) node.selected = value !== null;
  }

  addListener(node, name, bubbles) {
    if (!node.__tarsinListeners) node.__tarsinListeners = new Map();
    if (node.__tarsinListeners.has(name)) return;
    const entry = { bubbles, handler: null };
    node.__tarsinListeners.set(name, entry);
    if (name === "mounted") {
      this.pendingMounted.push(node);
    } else if (name === "resize") {
      if (!this.resizeObserver) this.resizeObserver = new ResizeObserver((entries) => this.onResize(entries));
      this.resizeObserver.observe(node);
    } else if (name === "visible") {
      if (!this.visibleObserver) {
        this.visibleObserver = new IntersectionObserver((entries) => this.onVisible(entries), { threshold: [0, 1] });
      }
      this.visibleObserver.observe(node);
    } else if (bubbles) {
      const count = this.delegated.get(name) || 0;
      if (count === 0) this.root.addEventListener(name, this.delegatedHandler(name));
      this.delegated.set(name, count + 1);
    } else {
      entry.handler = (e) => this.report(e, name, node, false);
      node.addEventListener(name, entry.handler);
    }
  }

  removeListener(node, name, bubbles) {
    if (!node.__tarsinListeners || !node.__tarsinListeners.has(name)) return;
    this.dropListener(node, name, bubbles);
  }

  dropListener(node, name, bubbles) {
    const entry = node.__tarsinListeners.get(name);
    node.__tarsinListeners.delete(name);
    if (name === "resize") { if (this.resizeObserver) this.resizeObserver.unobserve(node); return; }
    if (name === "visible") { if (this.visibleObserver) this.visibleObserver.unobserve(node); return; }
    if (name === "mounted") return;
    if (entry && entry.handler) { node.removeEventListener(name, entry.handler); return; }
    if (bubbles) {
      const count = (this.delegated.get(name) || 1) - 1;
      this.delegated.set(name, count);
      if (count === 0) this.root.removeEventListener(name, this.delegatedHandler(name));
    }
  }

  delegatedHandler(name) {
    if (!this.handlers) this.handlers = new Map();
    if (!this.handlers.has(name)) {
      this.handlers.set(name, (e) => {
        // Report only when some element on the way up listens; the event goes to the nearest
        // node that carries an id, and the runtime walks the ancestors from there.
        let target = e.target;
        while (target && target.__tarsinId === undefined) target = target.parentNode;
        for (let n = target; n; n = n === this.root ? null : n.parentNode) {
          if (n.__tarsinListeners && n.__tarsinListeners.has(name)) {
            this.report(e, name, target, true);
            return;
          }
        }
      });
    }
    return this.handlers.get(name);
  }

  report(e, name, node, bubbles) {
    const body = { name, element: node.__tarsinId, bubbles, data: serializeEvent(name, e) };
    const reply = this.sendSerializedEvent(body);
    if (reply && reply.preventDefault) {
      e.preventDefault();
    } else if (name === "click") {
      this.handleLinkClick(e);
    }
  }

  // Links leave the page through the application, never by navigating the window.
  handleLinkClick(e) {
    const link = e.target && e.target.closest ? e.target.closest("a[href]") : null;
    if (!link) return;
    const href = link.getAttribute("href");
    if (href && /^(https?:|mailto:)/i.test(href)) {
      e.preventDefault();
      this.sendIpcMessage("browser_open", { href });
    }
  }

  flushMounted() {
    const pending = this.pendingMounted;
    this.pendingMounted = [];
    for (const node of pending) {
      if (node.isConnected && node.__tarsinListeners && node.__tarsinListeners.has("mounted")) {
        this.sendSerializedEvent({ name: "mounted", element: node.__tarsinId, bubbles: false, data: null });
      }
    }
  }

  onResize(entries) {
    for (const entry of entries) {
      const node = entry.target;
      const horizontal = getComputedStyle(node).writingMode.startsWith("horizontal");
      const size = (boxes) => {
        const box = boxes && boxes[0];
        if (!box) return undefined;
        return horizontal ? [box.inlineSize, box.blockSize] : [box.blockSize, box.inlineSize];
      };
      this.sendSerializedEvent({
        name: "resize", element: node.__tarsinId, bubbles: false,
        data: { border_box_size: size(entry.borderBoxSize), content_box_size: size(entry.contentBoxSize), content_rect: serializeRect(entry.contentRect) },
      });
    }
  }

  onVisible(entries) {
    for (const entry of entries) {
      this.sendSerializedEvent({
        name: "visible", element: entry.target.__tarsinId, bubbles: false,
        data: {
          bounding_client_rect: serializeRect(entry.boundingClientRect), intersection_ratio: entry.intersectionRatio,
          intersection_rect: serializeRect(entry.intersectionRect), is_intersecting: entry.isIntersecting,
          root_bounds: serializeRect(entry.rootBounds), time_ms: Math.floor(performance.timeOrigin + entry.time),
        },
      });
    }
  }

  // Overridden by the page's transport; returns the runtime's reply ({preventDefault}) or nothing.
  sendSerializedEvent(body) { return undefined; }
  sendIpcMessage(method, params = {}) {}

  // Element queries of mounted-element handles.
  htmlElement(id) {
    const node = this.nodes.get(id);
    return node instanceof HTMLElement ? node : null;
  }
  getScrollLeft(id) { const n = this.htmlElement(id); return n ? n.scrollLeft : undefined; }
  getScrollTop(id) { const n = this.htmlElement(id); return n ? n.scrollTop : undefined; }
  getScrollWidth(id) { const n = this.htmlElement(id); return n ? n.scrollWidth : undefined; }
  getScrollHeight(id) { const n = this.htmlElement(id); return n ? n.scrollHeight : undefined; }
  getClientRect(id) {
    const n = this.htmlElement(id);
    if (!n) return undefined;
    const r = n.getBoundingClientRect();
    return { type: "GetClientRect", origin: [r.x, r.y], size: [r.width, r.height] };
  }
  scrollTo(id, options) {
    const n = this.htmlElement(id);
    if (!n) return false;
    n.scrollIntoView({ behavior: options.behavior, block: options.vertical, inline: options.horizontal });
    return true;
  }
  scroll(id, x, y, behavior) {
    const n = this.htmlElement(id);
    if (!n) return false;
    n.scrollTo({ left: x, top: y, behavior });
    return true;
  }
  setFocus(id, focus) {
    const n = this.htmlElement(id);
    if (!n) return false;
    if (focus) n.focus();
    else n.blur();
    return true;
  }
}

function utf8Base64(text) {
  const bytes = new TextEncoder().encode(text);
  let binary = "";
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(binary);
}

// The interpreter of a window's page: events go to the application over the custom scheme and
// the message channel, edit batches arrive over the edit socket.
class NativeInterpreter extends Interpreter {
  constructor(base, headless) {
    super();
    this.base = base;
    this.headless = headless;
  }

  initialize(root) {
    super.initialize(root);
    this.ipc = window.ipc;
    // File inputs ask the application for its native dialog; the page never waits for it.
    root.addEventListener("click", (e) => this.interceptFileInput(e), true);
  }

  interceptFileInput(e) {
    const input = e.target;
    if (!(input instanceof HTMLInputElement) || input.type !== "file") return;
    e.preventDefault();
    let node = input;
    while (node && node.__tarsinId === undefined) node = node.parentNode;
    const request = {
      accept: input.hasAttribute("accept") ? input.getAttribute("accept") : null,
      multiple: input.hasAttribute("multiple"),
      directory: input.getAttribute("webkitdirectory") === "true",
      event: "change&input",
      target: node ? node.__tarsinId : 0,
      bubbles: e.bubbles,
      target_name: input.getAttribute("name") || "",
      values: formFields(input).values,
    };
    const xhr = new XMLHttpRequest();
    xhr.open("GET", this.base + "/__file_dialog", true);
    xhr.setRequestHeader("x-tarsin-data", utf8Base64(JSON.stringify(request)));
    xhr.onload = () => {
      let reply;
      try { reply = JSON.parse(xhr.responseText); } catch (_) { return; }
      const transfer = new DataTransfer();
      for (const v of reply.values || []) {
        if (v.key !== request.target_name || !v.file) continue;
        transfer.items.add(new File([], v.file.path, { type: v.file.content_type || "", lastModified: v.file.last_modified }));
      }
      input.files = transfer.files;
      input.dispatchEvent(new Event("input", { bubbles: true }));
      input.dispatchEvent(new Event("change", { bubbles: true }));
    };
    xhr.send();
  }

  sendIpcMessage(method, params = {}) {
    (this.ipc || window.ipc).postMessage(JSON.stringify({ method, params }));
  }

  sendSerializedEvent(body) {
    const xhr = new XMLHttpRequest();
    xhr.open("POST", this.base + "/__events", false);
    xhr.setRequestHeader("Content-Type", "application/json");
    xhr.setRequestHeader("tarsin-data", utf8Base64(JSON.stringify(body)));
    xhr.send();
    try { return JSON.parse(xhr.responseText); } catch (_) { return undefined; }
  }

  // Connects to the edit socket. Binary batches count only after the server's key has arrived
  // as a text message; each batch is applied as it arrives and acknowledged with one empty binary
  // message. Applying reads no layout, so the next frame paints it all the same; waiting for that
  // frame instead held the acknowledgement, and with it the runtime's next batch, for up to a
  // frame. A closed socket is retried after 100 ms.
  waitForRequest(url, serverKey) {
    this.editUrl = url;
    const ws = new WebSocket(url);
    ws.binaryType = "arraybuffer";
    let keyed = false;
    ws.onmessage = (message) => {
      if (typeof message.data === "string") {
        if (message.data === serverKey) keyed = true;
        return;
      }
      if (!keyed) return;
      this.run(message.data);
      ws.send(new ArrayBuffer(0));
    };
    // A page handed a newer address retries only that one.
    ws.onclose = () => setTimeout(() => { if (this.editUrl === url) this.waitForRequest(url, serverKey); }, 100);
  }
}

// The interpreter of the web remote's page: the runtime runs in the same page (WebAssembly), so
// edit batches come straight from it (run) and events and messages go to it through `send`, a
// function (method, params JSON text) -> answer JSON text that calls the program's one entry
// synchronously. An event the page raises while the program is itself calling into the page (a
// batch's "mounted", a focus or scroll it asked for, a component script's side effects) cannot
// enter the program in the middle of that work: it is held and sent once the call has returned.
class WebInterpreter extends Interpreter {
  constructor(send) {
    super();
    this.send = send;
    this.busy = 0;
    this.held = [];
  }

  // Runs f as a call from the program.
  whileBusy(f) {
    this.busy++;
    try {
      return f();
    } finally {
      if (--this.busy === 0 && this.held.length > 0) queueMicrotask(() => this.sendHeld());
    }
  }

  sendHeld() {
    const held = this.held;
    this.held = [];
    for (const body of held) this.sendSerializedEvent(body);
  }

  run(batch) {
    this.whileBusy(() => super.run(batch));
  }

  sendSerializedEvent(body) {
    if (this.busy > 0) {
      this.held.push(body);
      return undefined;
    }
    const answer = this.send("user_event", JSON.stringify(body));
    try { return JSON.parse(answer); } catch (_) { return undefined; }
  }

  sendIpcMessage(method, params = {}) {
    this.send(method, JSON.stringify(params));
  }
}

window.Interpreter = Interpreter;
window.NativeInterpreter = NativeInterpreter;
window.WebInterpreter = WebInterpreter;
