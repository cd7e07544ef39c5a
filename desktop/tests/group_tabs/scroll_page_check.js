// Runs the group tab strip's two page scripts in a small page double under node: the wheel
// turned sideways, the drag that scrolls and swallows its click past 5 px, one installation per
// element, and the removal of the window listeners. The test program prepends `scripts` =
// { install, removal } with the scripts' texts.
"use strict";

const failures = [];
const same = (a, b, what) => { if (JSON.stringify(a) !== JSON.stringify(b)) failures.push(`${what}: got ${JSON.stringify(a)}, expected ${JSON.stringify(b)}`); };

// Listeners by type; `capture` kept so a capturing click runs before the tab's own.
const target = () => {
    const t = { listeners: [] };
    t.addEventListener = (type, fn, options) => t.listeners.push({ type, fn, capture: options === true, options });
    t.removeEventListener = (type, fn) => { t.listeners = t.listeners.filter((l) => !(l.type === type && l.fn === fn)); };
    t.fire = (type, props = {}) => {
        const ev = { type, defaultPrevented: false, stopped: false, button: 0, deltaX: 0, deltaY: 0, pageX: 0, ...props };
        ev.preventDefault = () => { ev.defaultPrevented = true; };
        ev.stopPropagation = () => { ev.stopped = true; };
        for (const l of t.listeners.slice()) if (l.type === type) l.fn(ev);
        return ev;
    };
    return t;
};

globalThis.window = target();
let strip = null;
globalThis.document = { getElementById: (id) => (id === "group-tabs-scroll" ? strip : null) };
const newStrip = () => { strip = target(); strip.scrollLeft = 0; return strip; };
const install = () => (0, eval)(scripts.install);
const remove = () => (0, eval)(scripts.removal);

// Without the strip the script does nothing.
install();
same(window.listeners.length, 0, "no strip: no window listeners");

const s = newStrip();
install();
install();  // once per element
same(s.listeners.map((l) => l.type), ["wheel", "mousedown", "click"], "strip listeners, once");
same(s.listeners[0].options, { passive: false }, "the wheel listener may prevent scrolling");
same(s.listeners[2].capture, true, "the click listener captures");
same(window.listeners.map((l) => l.type), ["mousemove", "mouseup"], "window listeners, once");

// Wheel: vertical only scrolls sideways; a gesture with a horizontal part is the page's own.
let ev = s.fire("wheel", { deltaY: 30 });
same([s.scrollLeft, ev.defaultPrevented], [30, true], "vertical wheel");
ev = s.fire("wheel", { deltaY: 30, deltaX: 4 });
same([s.scrollLeft, ev.defaultPrevented], [30, false], "trackpad gesture");

// A drag of 6 px scrolls the strip with the pointer and swallows the click.
s.fire("mousedown", { pageX: 100 });
window.fire("mousemove", { pageX: 106 });
same(s.scrollLeft, 24, "the strip follows the pointer");
window.fire("mouseup", {});
window.fire("mousemove", { pageX: 200 });
same(s.scrollLeft, 24, "released: no more scrolling");
ev = s.fire("click", {});
same([ev.stopped, ev.defaultPrevented], [true, true], "a 6 px drag selects nothing");

// 5 px is a click; the secondary button starts no drag.
s.fire("mousedown", { pageX: 100 });
window.fire("mousemove", { pageX: 95 });
window.fire("mouseup", {});
ev = s.fire("click", {});
same([ev.stopped, ev.defaultPrevented], [false, false], "a 5 px drag still selects");
const before = s.scrollLeft;
s.fire("mousedown", { pageX: 100, button: 2 });
window.fire("mousemove", { pageX: 150 });
same(s.scrollLeft, before, "secondary button: no drag");

// A strip mounted anew takes over the window listeners instead of adding a second pair.
newStrip();
install();
same(window.listeners.length, 2, "one pair of window listeners after a remount");

remove();
same(window.listeners.length, 0, "removed");
same(window._groupTabsDrag, undefined, "the record is gone");
remove();  // nothing left: nothing happens

if (failures.length) {
    console.log(failures.join("\n"));
    process.exit(1);
}
console.log("all page checks passed");
