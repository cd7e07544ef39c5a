// Runs the timecode field's overwrite listener in a small page double under node: digits typed
// over the next digit with the caret skipping separators, backspace writing "0", every other
// insert or delete refused, other edits let through, and an input event only for an accepted
// edit. The test program prepends `scripts` = { overwrite, id } with the script's text and the
// element id it was made for.
"use strict";

const failures = [];
const same = (a, b, what) => {
    if (JSON.stringify(a) !== JSON.stringify(b)) failures.push(`${what}: got ${JSON.stringify(a)}, expected ${JSON.stringify(b)}`);
};

let field = null;
globalThis.document = { getElementById: (id) => (id === scripts.id ? field : null) };
globalThis.Event = class {
    constructor(type, init) { this.type = type; this.bubbles = !!(init && init.bubbles); }
};
const newField = (value) => {
    const f = { value, selectionStart: 0, listeners: [], inputEvents: 0 };
    f.addEventListener = (type, fn) => f.listeners.push({ type, fn });
    f.dispatchEvent = (ev) => { if (ev.type === "input" && ev.bubbles) f.inputEvents++; return true; };
    f.setSelectionRange = (start) => { f.selectionStart = start; };
    field = f;
    return f;
};
// The script runs as the body of a function, as the page evaluates it.
const install = () => new Function(scripts.overwrite)();

// An edit as the page reports it before applying it; the caret (selection start) at `caret`.
const edit = (f, inputType, data, caret) => {
    f.selectionStart = caret;
    const ev = { inputType, data, defaultPrevented: false };
    ev.preventDefault = () => { ev.defaultPrevented = true; };
    for (const l of f.listeners) if (l.type === "beforeinput") l.fn(ev);
    return ev;
};

// Without the element the script does nothing.
install();

// [what, start text, kind, data, caret, text after, caret after, input events]
const accepted = [
    ["a digit at the start", "00:00:00:00", "insertText", "5", 0, "50:00:00:00", 1, 1],
    ["a digit before a separator overwrites the one after it", "00:00:00:00", "insertText", "7", 2, "00:70:00:00", 4, 1],
    ["the caret steps over the separator after the digit", "00:00:00:00", "insertText", "3", 1, "03:00:00:00", 3, 1],
    ["the last digit leaves the caret at the end", "00:00:00:00", "insertText", "9", 10, "00:00:00:09", 11, 1],
    ["drop-frame separator", "00:00:00;00", "insertText", "1", 8, "00:00:00;10", 10, 1],
    ["backspace after the first digit", "12:34:56:07", "deleteContentBackward", null, 1, "02:34:56:07", 0, 1],
    ["backspace after a separator clears the digit before it", "12:34:56:07", "deleteContentBackward", null, 3,
     "10:34:56:07", 1, 1],
];
for (const [what, start, kind, data, caret, after, caretAfter, events] of accepted) {
    const f = newField(start);
    install();
    const ev = edit(f, kind, data, caret);
    same([f.value, f.selectionStart, f.inputEvents, ev.defaultPrevented], [after, caretAfter, events, true], what);
}

// Refused: the text stays, no input event; the browser's own edit is cancelled.
const refused = [
    ["a digit at the end", "insertText", "1", 11],
    ["backspace at the start", "deleteContentBackward", null, 0],
    ["a letter", "insertText", "a", 3],
    ["a separator", "insertText", ":", 2],
    ["several characters", "insertText", "12", 0],
    ["paste", "insertFromPaste", null, 0],
    ["drop", "insertFromDrop", null, 0],
    ["cut", "deleteByCut", null, 4],
    ["forward delete", "deleteContentForward", null, 4],
    ["line break", "insertLineBreak", null, 4],
    ["word deletion", "deleteWordBackward", null, 4],
];
for (const [what, kind, data, caret] of refused) {
    const f = newField("12:34:56:07");
    install();
    const ev = edit(f, kind, data, caret);
    same([f.value, f.inputEvents, ev.defaultPrevented], ["12:34:56:07", 0, true], what);
}

// Other kinds of edit (undo, redo) go through untouched.
for (const kind of ["historyUndo", "historyRedo"]) {
    const f = newField("12:34:56:07");
    install();
    const ev = edit(f, kind, null, 4);
    same([f.value, f.inputEvents, ev.defaultPrevented], ["12:34:56:07", 0, false], kind);
}

// Successive keystrokes type a whole timecode from the start.
{
    const f = newField("00:00:00:00");
    install();
    let caret = 0;
    for (const digit of "01020304") {
        edit(f, "insertText", digit, caret);
        caret = f.selectionStart;
    }
    same([f.value, f.selectionStart, f.inputEvents], ["01:02:03:04", 11, 8], "eight digits in a row");
}

if (failures.length) {
    console.log(failures.join("\n"));
    process.exit(1);
}
console.log("all page checks passed");
