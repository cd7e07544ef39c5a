// Runs the window input bridge's two page scripts in a small page double under node and checks
// what they send, which default actions they prevent and what they write. The test program
// prepends `scripts` = { listener(key), removal(key) } with the scripts' texts.
"use strict";

const failures = [];
const check = (ok, what) => { if (!ok) failures.push(what); };
const same = (a, b, what) => check(JSON.stringify(a) === JSON.stringify(b), `${what}: got ${JSON.stringify(a)}, expected ${JSON.stringify(b)}`);

// ---- the page double ---------------------------------------------------------------------------
class Element {
    constructor(tag, { attrs = {}, classes = [], type = "", parent = null, editable = false, children = [] } = {}) {
        this.tagName = tag.toUpperCase();
        this.attrs = attrs;
        this.classes = classes;
        this.type = type;
        this.parent = parent;
        this.isContentEditable = editable;
        this.blurred = 0;
        this.writes = 0;
        this.clientWidth = 2000;  // a fill moves in steps of a device pixel
        this.children = children;
        const owner = this;
        this.classList = { contains: (c) => owner.classes.includes(c) };
        this.style = {
            props: {},
            getPropertyValue(name) { return this.props[name] ?? ""; },
            setProperty(name, value) { this.props[name] = String(value); owner.writes++; },
            removeProperty(name) { delete this.props[name]; owner.writes++; },
        };
    }
    getAttribute(name) { return name in this.attrs ? this.attrs[name] : null; }
    // Only a waveform's question: the elements below it with an attribute ("[data-fill-part]").
    querySelectorAll(selector) {
        const found = [];
        const walk = (e) => { for (const c of e.children) { if (c.matchesOne(selector)) found.push(c); walk(c); } };
        walk(this);
        return found;
    }
    // Only the row's questions: a child of its own by its last class (":scope > .name").
    querySelector(selector) { return this.children.find((c) => c.classes.includes(selector.split(".").pop())) ?? null; }
    // Compounds of classes, each after the first its parent's child: ".list > .row.playing, .pad".
    matches(selector) {
        const fits = (e, compound) => !!e && compound.split(".").slice(1).every((c) => e.classes.includes(c));
        return selector.split(",").some((alternative) => {
            const compounds = alternative.split(">").map((c) => c.trim()).reverse();
            let e = this;
            for (const compound of compounds) {
                if (!fits(e, compound)) return false;
                e = e.parent;
            }
            return true;
        });
    }
    get nodeType() { return 1; }
    get parentNode() { return this.parent; }
    set className(text) { this.classes = text.split(" ").filter(Boolean); }
    cloneNode() {
        const copy = new Element(this.tagName, { classes: [...this.classes], attrs: { ...this.attrs } });
        copy.style.width = this.style.width;
        return copy;
    }
    appendChild(child) { child.parent = this; this.children.push(child); return child; }
    after(node) {
        node.parent = this.parent;
        this.parent.children.splice(this.parent.children.indexOf(this) + 1, 0, node);
    }
    get isConnected() { return this.parent !== null; }
    remove() {
        if (this.parent) this.parent.children = this.parent.children.filter((c) => c !== this);
        this.parent = null;
    }
    matchesOne(part) {
        part = part.trim();
        if (part.startsWith("[")) return part.slice(1, -1) in this.attrs;
        if (part.startsWith(".")) return this.classes.includes(part.slice(1));
        return this.tagName === part.toUpperCase();
    }
    closest(selector) {
        for (let e = this; e; e = e.parent) if (selector.split(",").some((p) => e.matchesOne(p))) return e;
        return null;
    }
    blur() { this.blurred++; }
}
globalThis.Element = Element;
globalThis.window = globalThis;

let listeners = [];
window.addEventListener = (type, fn, capture) => listeners.push({ type, fn, capture: !!capture });
window.removeEventListener = (type, fn, capture) => {
    const at = listeners.findIndex((l) => l.type === type && l.fn === fn && l.capture === !!capture);
    if (at >= 0) listeners.splice(at, 1);
};
const fire = (type, props = {}) => {
    const ev = { type, defaultPrevented: false, repeat: false, ctrlKey: false, shiftKey: false, altKey: false, metaKey: false,
                 buttons: 0, ...props };
    ev.preventDefault = () => { ev.defaultPrevented = true; };
    for (const capture of [true, false])
        for (const l of listeners.slice()) if (l.type === type && l.capture === capture) l.fn(ev);
    return ev;
};

const body = new Element("body");
let rows = [];
// The marquee check's observers: what they are asked to watch is checked in a real page.
globalThis.MutationObserver = class { observe() {} disconnect() {} };
globalThis.ResizeObserver = class { observe() {} unobserve() {} disconnect() {} };
globalThis.devicePixelRatio = 1;
globalThis.document = { activeElement: body, body, hidden: false, addEventListener() {}, removeEventListener() {},
    createElement: (tag) => new Element(tag), querySelectorAll: (selector) => rows.filter((r) => selector.split(",").some((s) => s.trim().split(".").slice(1).every((c) => r.classes.includes(c)))) };
Object.defineProperty(globalThis, "navigator", { value: { platform: "Linux x86_64" }, writable: true, configurable: true });

let frames = new Map(), timers = new Map(), nextHandle = 1;
globalThis.requestAnimationFrame = (f) => { frames.set(nextHandle, f); return nextHandle++; };
globalThis.cancelAnimationFrame = (h) => frames.delete(h);
globalThis.setTimeout = (f, ms) => { timers.set(nextHandle, { f, ms }); return nextHandle++; };
globalThis.clearTimeout = (h) => timers.delete(h);
let now = 1_000_000;
Date.now = () => now;
// Runs what is pending: the frame callbacks, else the timers.
const tick = () => {
    const due = frames.size ? [...frames.values()] : [...timers.values()].map((t) => t.f);
    frames.clear();
    timers.clear();
    for (const f of due) f();
};

// One installation: its messages, and whether its evaluation has ended.
const install = (key) => {
    const messages = [];
    const tarsin = { send: (m) => messages.push(JSON.parse(JSON.stringify(m))) };
    const AsyncFunction = async function () {}.constructor;
    const run = { messages, ended: false };
    new AsyncFunction("tarsin", scripts.listener(key))(tarsin).then(() => { run.ended = true; });
    return run;
};
const remove = (key) => new Function(scripts.removal(key))();

// ---- keys --------------------------------------------------------------------------------------
(async () => {
    const a = install("k1");
    const text = new Element("input", { type: "text" });
    const range = new Element("input", { type: "range" });
    const checkbox = new Element("input", { type: "checkbox" });
    const area = new Element("textarea");
    const editable = new Element("div", { editable: true });
    const popup = new Element("div", { classes: ["popup-button-content"] });
    const popupText = new Element("input", { type: "text", parent: new Element("div", { parent: popup }) });
    const popupButton = new Element("button", { parent: popup });
    const keyCases = [
        // [what, focused element, event, sent fields or null, default prevented]
        ["held ArrowDown repeats", body, { code: "ArrowDown", repeat: true }, { ctrl: false, typing: false }, true],
        ["held Shift+ArrowUp repeats", body, { code: "ArrowUp", repeat: true, shiftKey: true }, { shift: true }, true],
        ["held Ctrl+ArrowDown does not", body, { code: "ArrowDown", repeat: true, ctrlKey: true }, null, true],
        ["held Alt+ArrowDown does not", body, { code: "ArrowDown", repeat: true, altKey: true }, null, true],
        ["held Meta+ArrowDown does not", body, { code: "ArrowDown", repeat: true, metaKey: true }, null, true],
        ["held KeyA does not", body, { code: "KeyA", repeat: true }, null, false],
        ["Space is GO", body, { code: "Space" }, { code: "Space", typing: false }, true],
        ["Space typed in a text field", text, { code: "Space" }, null, false],
        ["Enter typed in a text area", area, { code: "Enter" }, null, false],
        ["Space in a content-editable", editable, { code: "Space" }, null, false],
        ["Space on a range slider", range, { code: "Space" }, { typing: false }, true],
        ["Space on a checkbox", checkbox, { code: "Space" }, { typing: false }, true],
        ["ArrowDown in a text field", text, { code: "ArrowDown" }, { typing: true }, false],
        ["Ctrl+Backspace in a text field", text, { code: "Backspace", ctrlKey: true }, { ctrl: true, typing: true }, true],
        ["Backspace in a text field", text, { code: "Backspace" }, { typing: true }, false],
        ["Escape in a popup's text field", popupText, { code: "Escape" }, { code: "Escape", typing: true, popupField: true }, false],
        ["Escape on a popup's button", popupButton, { code: "Escape" }, { code: "Escape", typing: false }, false],
        ["Escape in a text field outside popups", text, { code: "Escape" }, { code: "Escape", typing: true }, false],
        ["Ctrl+KeyE in a popup's text field", popupText, { code: "KeyE", ctrlKey: true }, { ctrl: true, typing: true }, false],
        ["Ctrl+Digit3", body, { code: "Digit3", ctrlKey: true }, { code: "Digit3", ctrl: true }, true],
        ["Ctrl+Shift+Digit3", body, { code: "Digit3", ctrlKey: true, shiftKey: true }, { shift: true }, false],
        ["Ctrl+Alt+KeyU", body, { code: "KeyU", ctrlKey: true, altKey: true }, { alt: true }, false],
        ["Ctrl+KeyU", body, { code: "KeyU", ctrlKey: true }, { code: "KeyU" }, true],
        ["Ctrl+Digit6", body, { code: "Digit6", ctrlKey: true }, { code: "Digit6" }, false],
        ["Meta+KeyN off a Mac", body, { code: "KeyN", metaKey: true }, { ctrl: false, meta: true }, false],
    ];
    for (const [what, focused, props, fields, prevented] of keyCases) {
        document.activeElement = focused;
        a.messages.length = 0;
        const ev = fire("keydown", props);
        check(ev.defaultPrevented === prevented, `${what}: default prevented ${ev.defaultPrevented}`);
        if (fields === null) {
            same(a.messages, [], what);
        } else {
            check(a.messages.length === 1 && a.messages[0].type === "keydown", `${what}: sent ${JSON.stringify(a.messages)}`);
            const sent = a.messages[0] || {};
            const names = ["alt", "code", "ctrl", "meta", "shift", "type", "typing"];
            if (fields.popupField) names.splice(4, 0, "popupField");
            same(Object.keys(sent).sort(), names, `${what}: fields`);
            for (const [name, value] of Object.entries(fields)) check(sent[name] === value, `${what}: ${name} is ${sent[name]}`);
        }
    }
    document.activeElement = body;

    // On a Mac the command key is Meta.
    navigator.platform = "MacIntel";
    const mac = install("mac");
    fire("keydown", { code: "KeyN", metaKey: true });
    fire("keydown", { code: "KeyU", ctrlKey: true });
    same(mac.messages.map((m) => [m.code, m.ctrl, m.meta]), [["KeyN", true, false], ["KeyU", false, true]], "Mac modifiers");
    remove("mac");
    navigator.platform = "Linux x86_64";

    // ---- other listeners -----------------------------------------------------------------------
    a.messages.length = 0;
    fire("keyup", { code: "Space" });
    fire("mousemove", { pageX: 1, pageY: 2 });                 // hovering before any release: nothing
    fire("mousemove", { pageX: 3, pageY: 4, buttons: 1 });      // a drag
    fire("mouseup", { button: 2 });
    fire("mousemove", { pageX: 5, pageY: 6 });                 // the first move after the release
    fire("mousemove", { pageX: 7, pageY: 8 });                 // then none
    fire("pointermove", { pointerType: "mouse", pageX: 9, pageY: 9, pointerId: 1 });
    fire("pointermove", { pointerType: "touch", pageX: 10, pageY: 11, pointerId: 7 });
    fire("pointerup", { pointerType: "mouse", pointerId: 1 });
    fire("pointerup", { pointerType: "pen", pointerId: 8 });
    fire("pointercancel", { pointerType: "touch", pointerId: 7 });
    fire("pointercancel", { pointerType: "mouse", pointerId: 1 });
    fire("cueTextDidScroll", { detail: 12 });
    same(a.messages, [
        { type: "keyup", code: "Space" },
        { type: "mousemove", pageX: 3, pageY: 4 },
        { type: "mouseup", button: 2 },
        { type: "mousemove", pageX: 5, pageY: 6 },
        { type: "mousemove", pageX: 10, pageY: 11, pointerId: 7, pointerType: "touch" },
        { type: "mouseup", button: 0, pointerId: 8 },
        { type: "pointercancel", pointerId: 7 },
        { type: "cueTextDidScroll", pos: 12 },
    ], "pointer, release and scroll messages");
    a.messages.length = 0;
    fire("focus");
    same(a.messages.map((m) => m.type + " " + m.code), ["MetaLeft", "MetaRight", "ControlLeft", "ControlRight", "ShiftLeft",
        "ShiftRight", "AltLeft", "AltRight"].map((c) => "keyup " + c), "focus releases the modifiers");

    // ---- the progress animation ----------------------------------------------------------------
    const row = (classes, startedAt, duration) =>
        new Element("div", { classes, attrs: { "data-started-at": String(startedAt), "data-duration": String(duration) } });
    const half = row(["cue-row", "playing"], now - 500, 1000);
    const future = row(["cue-row", "playing"], now + 500, 1000);
    const done = row(["pad", "playing"], now - 2000, 1000);
    const wave = row(["waveform", "playing"], now - 1, 3000);  // no width given: a step every frame
    const widened = row(["waveform", "playing"], now - 5, 1000);  // 0.005 of a 400-pixel played part
    widened.attrs["data-fill-width"] = "400";
    // A waveform's fill is written on the shapes that draw it, not on the waveform.
    const parts = (waveform) => [0, 1].map(() => waveform.appendChild(new Element("rect", { attrs: { "data-fill-part": "" } })));
    const waveParts = parts(wave), widenedParts = parts(widened);
    const noLength = row(["cue-row", "playing"], now - 1, 0);
    const narrow = row(["cue-row", "playing"], now - 7, 1000);  // 0.007 of 200 pixels: 1.4, shown as 1
    narrow.clientWidth = 200;
    const sharp = row(["pad", "playing"], now - 7, 1000);  // 100 CSS pixels at 2 device pixels each
    sharp.clientWidth = 100;
    rows = [half, future, done, wave, widened, noLength, narrow];
    tick();
    tick();  // the first update places every fill (at most four a frame)
    same([half.style.props["--fill"], future.style.props["--fill"], done.style.props["--fill"], waveParts[0].style.props["--fill"],
          widenedParts[0].style.props["--fill"], noLength.style.props["--fill"], narrow.style.props["--fill"]],
         ["0.5", undefined, undefined, "0.000333", "0.005", undefined, "0.005"], "fill values");
    same([wave.style.props["--fill"], waveParts[1].style.props["--fill"], widened.style.props["--fill"], widenedParts[1].style.props["--fill"]],
         [undefined, "0.000333", undefined, "0.005"], "a waveform's fill is on each of its shapes alone");
    widened.classes = ["waveform"];  // it stopped: its own "--fill: 0" shows again
    tick();
    same(widenedParts.map((p) => p.style.props["--fill"]), [undefined, undefined], "a stopped waveform's shapes give up the fill");
    window.devicePixelRatio = 2;
    rows = [sharp];
    tick();
    same(sharp.style.props["--fill"], "0.005", "a fill step is a device pixel");
    window.devicePixelRatio = 1;
    rows = [half, future, done, wave, noLength];
    check(frames.size === 1 && timers.size === 0, "a playing row keeps the loop at frame rate");
    now += 0.1;  // the same quantised value: no write
    tick();
    check(half.writes === 1, `unchanged fill written again (${half.writes} writes)`);
    half.style.props = {};  // a re-render rewrote the style
    tick();
    check(half.style.props["--fill"] === "0.5", "a lost fill is written again");
    now += 5000;  // every row has reached its end: the loop slows to a poll
    tick();
    check(half.style.props["--fill"] === "0.5", "a finished row keeps its last value");
    same([frames.size, [...timers.values()].map((t) => t.ms)], [0, [250]], "an idle page polls every 250 ms");
    // A slow fill sleeps until its next step: 1,000 pixels over a minute is a step every 60 ms.
    const slow = row(["pad", "playing"], now - 30_000, 60_000);
    slow.clientWidth = 1000;
    rows = [slow];
    tick();
    same([slow.style.props["--fill"], frames.size, [...timers.values()].map((t) => t.ms)], ["0.5", 0, [31]],
         "a slow fill wakes a timer just after its next step");
    now += 31;
    tick();
    same([slow.style.props["--fill"], [...timers.values()].map((t) => t.ms)], ["0.5", [20]],
         "a step waits out the gap since the last update (50 ms)");
    now += 19;
    tick();
    same(slow.style.props["--fill"], "0.501", "the step is written when the timer fires");
    // A fill with a longer step moves in the faster one's updates, half a fast step ahead: 250.4
    // steps shown as 251, and no timer of its own.
    // A fill that begins in a second, though its steps are shorter, does not set the pace before.
    const fast = row(["pad", "playing"], now - 30_000, 60_000);
    const slower = row(["pad", "playing"], now - 30_048, 120_000);
    const soon = row(["pad", "playing"], now + 1000, 10_000);
    fast.clientWidth = slower.clientWidth = soon.clientWidth = 1000;
    rows = [fast, slower, soon];
    tick();
    same([fast.style.props["--fill"], slower.style.props["--fill"], soon.style.props["--fill"],
          [...timers.values()].map((t) => t.ms)], ["0.5", "0.251", undefined, [31]], "two fills step in one update");
    // An update moves at most four fills, those that have stood behind the longest first (one never
    // shown before any other), and updates that step fills are 50 ms apart; a fill that appears
    // does not wait for the gap. Five quick fills (a step a millisecond) and a long cue's (a step
    // every 60 ms).
    const quick = [0, 1, 2, 3, 4].map(() => row(["pad", "playing"], now - 100, 1000));
    const long = row(["pad", "playing"], now - 30_000, 60_000);
    rows = [...quick, long];
    for (const p of rows) p.clientWidth = 1000;
    const writes = () => rows.map((p) => p.writes);
    const pending = () => frames.size ? "frame" : [...timers.values()].map((t) => t.ms);
    const budget = [
        // [ms on, writes of each fill after the update, when the loop wakes next, what]
        [0, [1, 1, 1, 1, 0, 0], "frame", "six fills appear: the first four move"],
        [0, [1, 1, 1, 1, 1, 1], "frame", "the two left appear in the next frame"],
        [30, [1, 1, 1, 1, 1, 1], [21], "30 ms on, the steps wait out the gap"],
        [20, [2, 2, 2, 1, 1, 2], [51], "then the long one's, which waited longest, goes first"],
        [0, [2, 2, 2, 1, 1, 2], [51], "the rest wait for the next update"],
        [50, [3, 2, 2, 2, 2, 3], [51], "which moves those left behind first"],
    ];
    for (const [ms, expected, wakes, what] of budget) {
        now += ms;
        tick();
        same([writes(), pending()], [expected, wakes], what);
    }
    // The operator's key or button holds the steps for 100 ms, so the frame that answers it paints
    // nothing else; a fill that jumps (a seek) moves at once; a stream of keys lets the steps move
    // 200 ms after the last update at the latest.
    const held = row(["pad", "playing"], now - 500, 1000);
    const sought = row(["pad", "playing"], now - 500, 1000);
    held.clientWidth = sought.clientWidth = 1000;
    rows = [held, sought];
    tick();
    const fills = () => [held.style.props["--fill"], sought.style.props["--fill"]];
    const holds = [
        // [ms on, input, a seek of the second fill, fills after the update, what]
        [0, "keydown", false, ["0.5", "0.501"], "placed before the key"],
        [60, null, false, ["0.5", "0.501"], "60 ms after the key, no step"],
        [10, null, true, ["0.5", "0.071"], "a seek moves at once"],
        [50, null, false, ["0.62", "0.121"], "once the hold and the gap end, the steps go"],
        [20, "mousedown", false, ["0.62", "0.121"], "a button holds them again"],
        [90, "keydown", false, ["0.62", "0.121"], "as does the next key"],
        [90, "keydown", false, ["0.82", "0.321"], "but not past 200 ms after the last update"],
    ];
    for (const [ms, input, seek, expected, what] of holds) {
        now += ms;
        if (input) fire(input, { code: "ArrowDown", button: 0 });
        if (seek) sought.attrs["data-started-at"] = String(now - 70);
        tick();
        same(fills(), expected, what);
    }
    // A list row or pad with a waveform widens its clip a chunk of 32 pixels at a time and shows an
    // edge, a copy of the clip's look, beside it from the clip's end to the fill; a row elsewhere
    // widens its clip alone. A seeked one gives the clip back to the stream's "--fill"; an edge
    // goes when its element stops playing.
    const edgeCases = [
        // [what, classes, parent classes, edged]
        ["a list row", ["cue-row", "playing"], ["cue-list"], true],
        ["a pad", ["pad", "playing"], ["pad-grid"], true],
        ["a row outside the cue list", ["cue-row", "playing"], ["pick-list"], false],
    ];
    const edgeSteps = [
        // [ms on, clip width, edge left, edge width, what the edge's clip path hides, the copy's left]
        [0, "500px", "500px", "32px", "inset(0 32px 0 0)", "-500px"],  // a quarter played
        [50, "500px", "500px", "32px", "inset(0 22px 0 0)", "-500px"],  // ten pixels on: the edge shows them
        [110, "500px", "500px", "32px", "inset(0 0px 0 0)", "-500px"],  // the chunk's end
        [50, "542px", "542px", "32px", "inset(0 32px 0 0)", "-542px"],  // past it: the clip takes the chunk
        [7240, "1990px", "1990px", "10px", "inset(0 10px 0 0)", "-1990px"],  // the last chunk ends with the element
    ];
    for (const [what, classes, parentClasses, edged] of edgeCases) {
        const start = now;
        const played = new Element("svg", { classes: ["row-wave", "played", "show"] });
        played.style.width = "0px";  // a pad not measured yet
        const clip = new Element("div", { classes: ["row-wave-clip"], children: [played] });
        const listed = row(classes, now - 2500, 10_000);
        listed.children = [new Element("svg", { classes: ["row-wave", "show"] }), clip];
        clip.parent = listed;
        listed.parent = new Element("div", { classes: parentClasses });
        rows = [listed];
        tick();
        if (!edged) {
            same([clip.style.width, listed.children.length, listed.style.props["--fill"]], ["25%", 2, undefined], `${what}: its clip is widened`);
        } else {
            const edge = listed.children[2];
            same([edge.classes, edge.children.map((c) => c.classes)], [["row-wave-edge"], [["row-wave", "played", "show"]]],
                 `${what}: the edge follows the clip and holds a copy of its waveform`);
            for (const [ms, ...placed] of edgeSteps) {
                now += ms;
                tick();
                same([clip.style.width, edge.style.left, edge.style.width, edge.style.clipPath, edge.children[0].style.left], placed,
                     `${what}, ${now - start} ms on`);
                played.style.width = "1999.5px";  // measured: the copy follows at the next step
            }
            same(edge.children[0].style.width, "1999.5px", `${what}: the copy takes the waveform's width`);
            listed.classes = listed.classes.filter((c) => c !== "playing");
            tick();
            same(listed.children.length, 2, `${what}: the edge goes when it stops`);
            listed.classes.push("playing");
            tick();
            same(listed.children.length, 3, `${what}: and comes back when it plays again`);
        }
        listed.attrs = { "data-started-at": "", "data-duration": "" };
        tick();
        same([clip.style.width, listed.children.length], ["", 2], `${what}: a seeked one's clip follows the stream`);
    }
    rows = [row(["cue-row", "playing"], now, 1000)];
    document.hidden = true;
    tick();
    same([frames.size, timers.size, rows[0].writes], [0, 1, 0], "a hidden page only polls");
    document.hidden = false;
    tick();
    check(frames.size === 1, "a shown page with a playing row animates again");

    // ---- blur on mousedown ---------------------------------------------------------------------
    const label = new Element("label");
    const inLabel = new Element("span", { parent: label });
    const plain = new Element("div");
    const keep = new Element("div", { attrs: { "data-keep-focus": "" } });
    const blurCases = [
        ["a text field, pressed elsewhere", text, plain, 1],
        ["a text area, pressed elsewhere", area, plain, 1],
        ["a text field, pressed inside a label", text, inLabel, 0],
        ["a text field, pressed on a keep-focus element", text, keep, 0],
        ["a text field, pressed on itself", text, text, 0],
        ["a range slider", range, plain, 0],
        ["a content-editable", editable, plain, 0],
    ];
    for (const [what, focused, target, blurs] of blurCases) {
        focused.blurred = 0;
        document.activeElement = focused;
        fire("mousedown", { target });
        check(focused.blurred === blurs, `blur on mousedown, ${what}: ${focused.blurred}`);
    }
    document.activeElement = body;

    // ---- two installations ---------------------------------------------------------------------
    const b = install("k2");
    a.messages.length = 0;
    fire("keyup", { code: "KeyQ" });
    same([a.messages.length, b.messages.length], [1, 1], "each installation gets its own copy");
    same(window._seekRafUsers, 2, "two users of the one animation");
    const loops = frames.size + timers.size;
    const settle = () => new Promise((resolve) => setImmediate(resolve));
    remove("k1");
    await settle();
    check(a.ended, "the removal lets the first evaluation end");
    check(!b.ended, "the second evaluation stays open");
    same([window._seekRafUsers, frames.size + timers.size, loops], [1, 1, 1], "the animation runs on for the second");
    check("_blurOnMousedown" in window && listeners.some((l) => l.type === "mousedown" && l.capture), "blur listener kept");
    check(!Object.keys(window).some((k) => k.startsWith("_k1_")), "the first installation's properties are gone");
    fire("keyup", { code: "KeyW" });
    same([a.messages.length, b.messages.length], [1, 2], "only the second hears keys after the first is removed");
    remove("k2");
    await settle();
    same([window._seekRafUsers, frames.size, timers.size], [0, 0, 0], "the last removal stops the animation");
    check(!("_blurOnMousedown" in window) && listeners.length === 0, `every listener removed (${listeners.map((l) => l.type)})`);
    remove("k2");
    remove("never-installed");
    same(window._seekRafUsers, 0, "removing again changes nothing");

    if (failures.length) {
        for (const f of failures) console.log("FAIL " + f);
        process.exit(1);
    }
    console.log("all page checks passed");
})().catch((e) => { console.log("FAIL exception " + (e && e.stack)); process.exit(1); });
