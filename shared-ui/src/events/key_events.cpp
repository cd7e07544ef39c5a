/*
 * Brings a page's keyboard, mouse, pointer and focus events to the handlers that components
 * install, and keeps the page script that also animates playing fills and overlong names. The
 * first installation on a page creates a bridge, which evaluates the script and starts a task that
 * receives its messages; later installations join that bridge. The task parses each message once
 * and offers it to every installation in turn. A rebuilt page gets the same script again at the
 * next render, and the last installation to leave ends the task. The bridge registry and the lists
 * are changed without locks, so all of it belongs to the UI thread.
 */
#include "events/key_events.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/record_id.hpp"
#include "reactive/hooks.hpp"

namespace shared_ui::events {

// A key that keeps one script's properties on the page's window object apart from those of
// another. It is pasted unescaped into JavaScript string literals by both script builders, so it
// must hold no quote or backslash; a UUID's hexadecimal digits and separators meet that.
std::string new_listener_key() {
    std::string key = core::random_uuid();
    // With underscores in place of hyphens, and the underscore the scripts put in front, names
    // such as key + "_keydown" are valid JavaScript identifiers even when the UUID begins with a
    // digit.
    std::replace(key.begin(), key.end(), '-', '_');
    return key;
}

// The script has two layers. The event listeners belong to one key and are stored as window
// properties, because removal needs the very same function objects. The fill loop, the blur on
// mousedown and the name marquee belong to the page: the _seekRafUsers count lets only the first
// script start them. The script ends on a promise whose resolve function hangs on the keydown
// listener, so the evaluation, and with it the message channel, stays open until removal_script
// calls it. Touch and pen moves are sent as "mousemove" with a pointer id, so handlers meet them
// under the mouse's type.
std::string listener_script(std::string_view key) {
    // The text is a fmt format string: a literal brace is doubled and {{0}} stands for the key. On
    // focus the script sends a keyup for each modifier, since one released while the window was
    // unfocused gave the page no keyup. After a mouseup one buttonless move passes, then none
    // until the next mouseup. A fill's place is elapsed time over duration, in steps of one device
    // pixel: a 10 s cue on a 500-pixel row at ratio 2 has 1000 steps of 10 ms, and 2.5 s in it
    // stands at step 250, a fill of 0.25.
    return fmt::format(R"js(const key = "_{0}";
const takesText = (e) => e.tagName === "TEXTAREA" || (e.tagName === "INPUT" && !["range", "checkbox", "radio", "button"].includes(e.type));
const isTyping = () => {{
    const e = document.activeElement;
    return !!e && (e.isContentEditable || takesText(e));
}};
const mac = navigator.platform.includes("Mac");
const keydown = (ev) => {{
    const typing = isTyping();
    const code = ev.code;
    if (!typing && (code === "Space" || code === "ArrowUp" || code === "ArrowDown" || code === "Enter")) ev.preventDefault();
    if (typing && (code === "Space" || code === "Enter")) return;
    // Escape in a popup's text field closes the popup (popup_panel.hpp); only an installation that
    // asks for it hears that one too (the main window's stop-all, never a secondary window's close).
    const popupField = typing && code === "Escape" && !!document.activeElement.closest(".popup-button-content");
    const ctrl = mac ? ev.metaKey : ev.ctrlKey;
    const meta = mac ? ev.ctrlKey : ev.metaKey;
    if (typing && ctrl && code === "Backspace") ev.preventDefault();
    if (ctrl && !ev.shiftKey && !ev.altKey && ["Digit1", "Digit2", "Digit3", "Digit4", "Digit5", "KeyU"].includes(code)) ev.preventDefault();
    if (ev.repeat && !((code === "ArrowUp" || code === "ArrowDown") && !ctrl && !meta && !ev.altKey)) return;
    const message = {{ type: "keydown", code, ctrl, shift: ev.shiftKey, alt: ev.altKey, meta, typing }};
    if (popupField) message.popupField = true;
    tarsin.send(message);
}};
const keyup = (ev) => tarsin.send({{ type: "keyup", code: ev.code }});
let moveAfterUp = false;
const mouseup = (ev) => {{
    moveAfterUp = true;
    tarsin.send({{ type: "mouseup", button: ev.button }});
}};
const mousemove = (ev) => {{
    if (ev.buttons === 0) {{
        if (!moveAfterUp) return;
        moveAfterUp = false;
    }}
    tarsin.send({{ type: "mousemove", pageX: ev.pageX, pageY: ev.pageY }});
}};
const pointermove = (ev) => {{
    if (ev.pointerType === "mouse") return;
    tarsin.send({{ type: "mousemove", pageX: ev.pageX, pageY: ev.pageY, pointerId: ev.pointerId, pointerType: ev.pointerType }});
}};
const pointerup = (ev) => {{
    if (ev.pointerType === "mouse") return;
    tarsin.send({{ type: "mouseup", button: 0, pointerId: ev.pointerId }});
}};
const pointercancel = (ev) => {{
    if (ev.pointerType === "mouse") return;
    tarsin.send({{ type: "pointercancel", pointerId: ev.pointerId }});
}};
const focus = () => {{
    for (const code of ["MetaLeft", "MetaRight", "ControlLeft", "ControlRight", "ShiftLeft", "ShiftRight", "AltLeft", "AltRight"])
        tarsin.send({{ type: "keyup", code }});
}};
const cueTextDidScroll = (ev) => tarsin.send({{ type: "cueTextDidScroll", pos: ev.detail }});
const listeners = [["keydown", keydown], ["keyup", keyup], ["mouseup", mouseup], ["mousemove", mousemove],
    ["pointermove", pointermove], ["pointerup", pointerup], ["pointercancel", pointercancel], ["focus", focus],
    ["cueTextDidScroll", cueTextDidScroll]];
for (const [type, listener] of listeners) {{
    window[key + "_" + type] = listener;
    window.addEventListener(type, listener);
}}

window[key + "_raf"] = true;
window._seekRafUsers = (window._seekRafUsers || 0) + 1;
if (window._seekRafUsers === 1) {{
    // A fill is written only when it moves by a step, and the loop sleeps until the next step is
    // due: every update costs the page a rendering pass, and with compositing on a redraw of the
    // window. An edit that starts, seeks or redraws a playing element wakes it at once.
    const frame = 1000 / 60;
    // A row's or pad's played part is its waveform's clip, widened a chunk at a time. Beside it an
    // edge, a copy of the clip's played look, grows at every step from the clip's end to the fill:
    // a step repaints the strip the edge adds, not the whole played part with the texts and icons
    // above it. The clip paints the played colour where the element is in the cue list or a pad
    // (cuelist.css, grid.css); elsewhere the clip alone follows the fill.
    const chunk = 32;
    // Without compositing, WebKit repaints a moved fill with all that lies over it: the element's
    // shadow, texts and icons, about a millisecond a fill on a machine without a GPU, and every
    // update has a cost of its own besides (a rendering pass, the window's redraw). Sixteen pads
    // playing, eight of them short cues whose fills move at every frame, kept the page's thread 90 %
    // busy, and every input waited behind its frames. So fills move together in updates at most
    // `fillGap` ms apart, each moving at most `fillsPerFrame` fills, those that have stood behind the
    // longest first; the rest follow in the next updates. Eight one-minute cues across a 1,200-pixel
    // list then move two pixels every tenth of a second, and eight short pads share twenty updates a
    // second; one cue alone still moves at each of its steps up to twenty times a second. (Eight
    // cues in the list: 16-22 % of a core with updates 50 ms apart, 26-27 % 33 ms apart, 27-35 %
    // with two fills at every frame.)
    const fillsPerFrame = 4, fillGap = 50;
    // The operator's input goes first: for `inputHold` ms after a key or a button (long enough for
    // the desk to answer on a busy machine), steps wait, so the frame that shows the answer paints
    // nothing else; a stream of keys (a held arrow) still lets the fills move every `holdLimit` ms.
    // A fill that jumps (a seek, a loop's next pass) or appears moves at once. (The list's Up/Down
    // on two busy cores, eight cues playing: 35-42 ms before the hold, 21-23 ms with it; a pad's
    // click 66-74 / 38-42 ms.)
    const inputHold = 100, holdLimit = 200;
    let heldUntil = 0, lastMoved = 0;
    window._holdFills = () => {{
        const now = Date.now();
        heldUntil = Math.max(heldUntil, Math.min(now + inputHold, lastMoved + holdLimit));
    }};
    window._holdFills.inputs = ["keydown", "mousedown", "mouseup", "pointerdown", "pointerup", "wheel"];
    for (const type of window._holdFills.inputs) window.addEventListener(type, window._holdFills, true);
    // Each time WebKit restyles an element whose inline custom property changed, it keeps memory
    // for every element below it and never gives it back (an element with twenty SVG shapes below
    // it: some 14 KB a write). A waveform's fill therefore goes to the shapes that draw it (its
    // played clip and its playhead, marked "data-fill-part"), which have nothing below them; a
    // waveform that no longer plays has its shapes' fill taken away, for its own "--fill: 0".
    const filledParts = new Set();
    const fillTargets = (element) => element.classList.contains("waveform") ? element.querySelectorAll("[data-fill-part]") : [element];
    const writtenFill = (element) => {{
        const targets = fillTargets(element);
        return targets.length ? targets[0].style.getPropertyValue("--fill") : "";
    }};
    const writeFill = (element, fill) => {{
        for (const target of fillTargets(element)) {{
            target.style.setProperty("--fill", fill);
            if (target !== element) filledParts.add(target);
        }}
    }};
    const dropStaleFills = () => {{
        for (const part of filledParts) {{
            const waveform = part.isConnected ? part.closest(".waveform") : null;
            if (waveform && waveform.classList.contains("playing")) continue;
            filledParts.delete(part);
            part.style.removeProperty("--fill");
        }}
    }};
    const edged = ".cue-list > .cue-row.playing, .pad.playing";
    const edges = new Set();
    const isEdge = (n) => n.nodeType === 1 && (n.classList.contains("row-wave-edge") ||
        (!!n.parentNode && !!n.parentNode.classList && n.parentNode.classList.contains("row-wave-edge")));
    const dropEdge = (edge) => {{
        edge.remove();
        edges.delete(edge);
        if (edge._clip._edge !== edge) return;
        edge._clip._edge = null;
        edge._clip._fill = undefined;  // placed again at its next frame, should it still play
    }};
    const releaseClip = (clip) => {{
        if (clip.style.width !== "") clip.style.width = "";
        if (clip._edge) dropEdge(clip._edge);
    }};
    const placeClip = (element, clip, fill, width) => {{
        const played = element.matches(edged) ? clip.querySelector(":scope > svg.row-wave") : null;
        // The copy is taken again when the page redraws the clip's waveform (its points), and
        // follows its width (a pad's is set once the pad is measured).
        const points = played && played.firstElementChild ? played.firstElementChild.getAttribute("points") : null;
        let edge = clip._edge;
        if (played && (!edge || edge._played !== played || edge._points !== points || edge._width !== width ||
                       edge.parentNode !== element)) {{
            if (edge) dropEdge(edge);
            edge = document.createElement("div");
            edge.className = "row-wave-edge";
            const copy = played.cloneNode(true);
            edge.appendChild(copy);
            Object.assign(edge, {{ _played: played, _points: points, _width: width, _copy: copy, _start: -1, _clip: clip, _element: element }});
            clip.after(edge);
            clip._edge = edge;
            edges.add(edge);
        }}
        if (!edge) {{
            clip.style.width = fill * 100 + "%";
            return;
        }}
        // The edge keeps its box for the chunk and shows its growing part through a clip path:
        // a box of a new width lays its element out again, texts and all, where a clip path only
        // repaints. The box ends at the element's end, so it never overflows a row.
        const x = fill * width;
        if (!(edge._start <= x && x - edge._start <= chunk) || clip.style.width === "") {{
            edge._start = Math.floor(x);
            edge._span = Math.max(0, Math.min(chunk, width - edge._start));
            clip.style.width = edge._start + "px";
            edge.style.left = edge._start + "px";
            edge.style.width = edge._span + "px";
            edge._copy.style.left = -edge._start + "px";
        }}
        if (edge._copy.style.width !== edge._played.style.width) edge._copy.style.width = edge._played.style.width;
        edge.style.clipPath = "inset(0 " + Math.max(0, edge._span - (x - edge._start)) + "px 0 0)";
    }};
    const animateSeek = () => {{
        window._seekRaf = 0;
        window._seekTimer = 0;
        const clock = Date.now();
        const now = clock + (window.clockOffset || 0);
        const elements = document.hidden ? [] : document.querySelectorAll(".cue-row.playing, .waveform.playing, .pad.playing");
        dropStaleFills();
        // An edge goes with its element's play: once it stops, its clip is replaced or it leaves the page.
        for (const edge of edges)
            if (!edge._element.isConnected || !edge._element.matches(edged) || edge._clip.parentNode !== edge._element) dropEdge(edge);
        // Every width is read before any fill is written, so a frame lays the page out once.
        const moving = [];
        for (const element of elements) {{
            const start = parseInt(element.getAttribute("data-started-at"), 10);
            const duration = parseInt(element.getAttribute("data-duration"), 10);
            // A row's or pad's played colour is its waveform clip (above); a "--fill" on the
            // element itself restyles and repaints all of it.
            const clip = element.classList.contains("waveform") ? null : element.querySelector(":scope > .row-wave-clip");
            if (!(duration > 0)) {{
                // A seeked row: the stream's "--fill" places the clip again.
                if (clip) releaseClip(clip);
                continue;
            }}
            // A fill moves in whole device pixels: a finer step repaints the row for nothing one
            // can see (a three-minute cue over 1,000 pixels: about five writes a second). A
            // waveform's played part is as wide as its "data-fill-width" says (its content
            // scrolls); without it, it moves at every frame.
            const width = element.clientWidth;
            const waveform = element.classList.contains("waveform");
            const fillWidth = waveform ? parseFloat(element.getAttribute("data-fill-width")) : width;
            const steps = waveform && !(fillWidth > 0) ? 1000000
                : Math.max(1, Math.round(fillWidth * (window.devicePixelRatio || 1)));
            moving.push({{ element, clip, width, steps, span: duration / steps, position: (now - start) / duration * steps }});
        }}
        // The moving fill with the shortest step sets the pace: the loop wakes when its position
        // passes a half step, or when a fill that has not begun begins. Every other fill is shown as
        // it stands half such a step later, so fills that play together change in the same update,
        // each within a pixel of its place.
        let leader = null;
        for (const m of moving)
            if (m.position >= -0.5 && m.position < m.steps - 0.5 && (!leader || m.span < leader.span)) leader = m;
        let wait = Infinity;  // ms until the next update
        let due = [];
        for (const m of moving) {{
            const position = !leader || m === leader ? m.position : m.position + leader.span / 2 / m.span;
            const fill = Math.round(position) / m.steps;
            if (m === leader) wait = Math.min(wait, (Math.max(Math.floor(position + 0.5) + 0.5, -0.5) - position) * m.span);
            else if (position < -0.5) wait = Math.min(wait, (-0.5 - position) * m.span);  // not yet started
            if (fill < 0 || fill >= 1) continue;
            const target = m.clip || m.element;
            const placed = target._fill !== undefined &&
                (m.clip ? m.clip.style.width !== "" : writtenFill(m.element) !== "");
            // How long the fill shown has stood behind this one (a fill not shown yet: first of all),
            // and whether it jumps: further than the time since its last move accounts for.
            if (fill === target._fill && placed) continue;
            const behind = placed ? Math.abs(fill - target._fill) * m.span * m.steps : Infinity;
            const jumps = !placed || behind > clock - target._movedAt + 2 * m.span + frame;
            due.push([target, fill, m.clip ? m : null, behind, jumps]);
        }}
        // Steps wait out an input's hold and the gap since the last update, by a timer: a frame
        // would wake the loop for nothing until then. A step due a few milliseconds early goes, or
        // a fill whose steps are as far apart as the gap would miss every other one. Jumps do not
        // wait.
        const until = Math.max(heldUntil, lastMoved + fillGap);
        let timed = false;
        if (until - clock > frame / 4 && due.some((d) => !d[4])) {{
            wait = until - clock;
            timed = true;
            due = due.filter((d) => d[4]);
        }}
        if (due.length > fillsPerFrame) {{
            due.sort((a, b) => b[3] - a[3]);
            // The rest in the next update: the next frame for a fill still to appear or jump (a row
            // scrolled into the list must not show without its fill), else after the gap.
            const jumpsLeft = due.slice(fillsPerFrame).some((d) => d[4]);
            due.length = fillsPerFrame;
            wait = jumpsLeft ? 0 : fillGap;
            timed = !jumpsLeft;
        }}
        if (due.length) lastMoved = clock;
        for (const [target, fill, m] of due) {{
            target._fill = fill;
            target._movedAt = clock;
            if (m) placeClip(m.element, target, fill, m.width);
            else writeFill(target, fill);
        }}
        // A step due within a frame is drawn in the next one; a later one wakes a timer shortly
        // after it (whole milliseconds); with nothing to animate the page polls.
        if (wait < frame && !timed) window._seekRaf = requestAnimationFrame(animateSeek);
        else window._seekTimer = setTimeout(animateSeek, Math.min(Math.ceil(wait) + 1, 250));
    }};
    // Wakes the loop for the next frame, unless it already waits for one.
    const wakeSeek = () => {{
        if (window._seekRaf) return;
        clearTimeout(window._seekTimer);
        window._seekTimer = 0;
        window._seekRaf = requestAnimationFrame(animateSeek);
    }};
    // What the edit stream changes on an animated element: its class (it starts or stops playing),
    // its anchor (a seek, a loop's next pass), its style (a re-render drops the written "--fill"),
    // or the element itself (a row scrolled into the list). The loop's own writes do not wake it.
    window._fillWatch = new MutationObserver((changes) => {{
        for (const change of changes) {{
            const target = change.target;
            if (change.type === "attributes" && change.attributeName === "style" &&
                (target.classList.contains("row-wave-clip") || isEdge(target) || target.style.getPropertyValue("--fill") !== "")) continue;
            if (change.type === "childList" && [...change.addedNodes, ...change.removedNodes].every(isEdge)) continue;
            wakeSeek();
            return;
        }}
    }});
    window._fillWatch.observe(document.body, {{ subtree: true, childList: true, attributes: true,
        attributeFilter: ["class", "data-started-at", "data-duration", "data-fill-width", "style"] }});
    document.addEventListener("visibilitychange", wakeSeek);
    window._seekWake = wakeSeek;
    window._seekRaf = requestAnimationFrame(animateSeek);
    window._blurOnMousedown = (ev) => {{
        const active = document.activeElement;
        const target = ev.target;
        if (!active || !(target instanceof Element) || target === active || !takesText(active)) return;
        if (target.closest("input, textarea, select, label, [contenteditable], [data-keep-focus], .cue-rich-toolbar")) return;
        active.blur();
    }};
    window.addEventListener("mousedown", window._blurOnMousedown, true);

    // A selected row's name scrolls only while it is wider than its cell: the sheet animates a
    // ".marquee" name cell marked "data-overflow", and this check sets the mark. The edit stream
    // writes the cell's class whole, so the mark is an attribute of its own that those writes keep.
    // A resize observation runs after layout and before paint, so the mark is right in the first
    // frame that shows the cell, and it follows the cell's width (the window). A name that fits is
    // an inline box, which reports no size, so a change of class or text observes the cell again
    // and that asks for a fresh observation; a marked name is a block and reports its own width.
    const overflow = (cell) => {{
        const text = cell.firstElementChild;
        if (!text || !cell.classList.contains("marquee")) return 0;
        const style = getComputedStyle(cell);
        const room = cell.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
        const over = text.offsetWidth - room;
        return over > 0.5 ? over : 0;
    }};
    // The slide moves by whole device pixels, and only when it moves: the name's keyframes are
    // replaced by the sheet's path with every move to the next device pixel at the time the
    // path passes that pixel's middle, the evenly spaced moves of one stretch of the path one
    // interval with a steps() easing (its number of steps the pixels it covers). WebKit then
    // paints the page at the next move instead of every display frame, and not while the name
    // rests at either end (its display link still ticks at the display's rate while the animation
    // runs, a smaller cost): every painted frame costs the web process and the window a whole
    // update, two to five milliseconds of a core on a machine without a GPU however few pixels
    // it changes, and a frame between two whole pixels shows next to nothing. The sheet's
    // iteration (a rest of 7.5 %, the slide eased in and out over 35 %, a rest of 15 % at the far
    // end, the slide back, a rest) stays the path where the keyframes are not replaced. Taken as straight
    // between 64 points of the eased curve, or 1.5 times the square root of its pixels where that
    // is more, the path is within a quarter of a device pixel of the curve.
    const easeInOut = (x) => {{
        // The sheet's ease-in-out, cubic-bezier(0.42, 0, 0.58, 1): y at the Bezier parameter
        // whose x is `x` (found by halving; x grows with the parameter).
        const bezier = (a, b, s) => 3 * a * s * (1 - s) * (1 - s) + 3 * b * s * s * (1 - s) + s * s * s;
        let lo = 0, hi = 1;
        for (let i = 0; i < 30; ++i) {{
            const mid = (lo + hi) / 2;
            if (bezier(0.42, 0.58, mid) < x) lo = mid; else hi = mid;
        }}
        return bezier(0, 1, (lo + hi) / 2);
    }};
    const steppedSlide = (over) => {{
        const pixels = Math.max(1, Math.round(over * devicePixelRatio));
        const stretches = Math.min(pixels, Math.max(64, Math.ceil(1.5 * Math.sqrt(pixels))));
        // The moves of the pass out: [time in the pass (0 to 1), the pixel moved to, its stretch].
        const out = [];
        for (let j = 0; j < stretches; ++j) {{
            const a = pixels * easeInOut(j / stretches), b = pixels * easeInOut((j + 1) / stretches);
            for (let k = Math.ceil(a + 0.5); k - 0.5 < b && k <= pixels; ++k) out.push([(j + (k - 0.5 - a) / (b - a)) / stretches, k, j]);
        }}
        const back = out.map(([time, pixel, stretch]) => [1 - time, pixel - 1, stretch]).reverse();
        const frames = [];
        const key = (offset, pixel, steps) => frames.push({{ offset, transform: "translateX(" + (-pixel / devicePixelRatio) + "px)",
            easing: "steps(" + steps + ", end)" }});
        // A keyframe at the first and the last move of each stretch, whose moves are evenly
        // spaced: one step from each keyframe to the next but within a stretch.
        const pass = (moves, start) => {{
            const ends = moves.filter((m, i) => i === 0 || i === moves.length - 1 || m[2] !== moves[i - 1][2] || m[2] !== moves[i + 1][2]);
            ends.forEach(([time, pixel], i) => key(start + 0.35 * time, pixel, i + 1 < ends.length ? Math.abs(ends[i + 1][1] - pixel) : 1));
        }};
        key(0, 0, 1);
        pass(out, 0.075);
        pass(back, 0.575);
        frames.push({{ offset: 1, transform: "translateX(0px)" }});
        return frames;
    }};
    const pace = (text, over) => {{
        for (const a of text.getAnimations()) {{
            if (a.animationName !== "cue-name-marquee" || !a.effect || !a.effect.setKeyframes) continue;
            a.effect.setKeyframes(steppedSlide(over));
        }}
    }};
    const mark = (cell) => {{
        const over = overflow(cell);
        if ((over > 0) !== cell.hasAttribute("data-overflow")) cell.toggleAttribute("data-overflow", over > 0);
        if (over > 0) pace(cell.firstElementChild, over);
    }};
    const watched = new Map();  // cell -> the name element observed with it
    const sizes = new ResizeObserver((entries) => {{
        for (const entry of entries) mark(entry.target.classList.contains("marquee-text") ? entry.target.parentElement : entry.target);
    }});
    const forget = (cell) => {{
        if (!watched.has(cell)) return;
        const text = watched.get(cell);
        watched.delete(cell);
        sizes.unobserve(cell);
        if (text) sizes.unobserve(text);
    }};
    const watch = (cell) => {{
        forget(cell);
        if (!cell.isConnected || !cell.classList.contains("marquee")) {{
            if (cell.hasAttribute("data-overflow")) cell.removeAttribute("data-overflow");
            return;
        }}
        const text = cell.firstElementChild;
        watched.set(cell, text);
        sizes.observe(cell);
        if (text) sizes.observe(text);
    }};
    const cellOf = (node) => {{
        const e = node instanceof Element ? node : node.parentElement;
        return e ? e.closest(".cue-row>.label") : null;
    }};
    window._marqueeWatch = new MutationObserver((changes) => {{
        const cells = new Set();
        for (const change of changes) {{
            const cell = cellOf(change.target);
            if (cell) cells.add(cell);
            for (const node of change.addedNodes)
                if (node instanceof Element)
                    for (const e of node.matches(".cue-row>.label") ? [node] : node.querySelectorAll(".cue-row>.label.marquee")) cells.add(e);
        }}
        for (const cell of watched.keys()) if (!cell.isConnected) cells.add(cell);
        for (const cell of cells) watch(cell);
    }});
    window._marqueeWatch.observe(document.body, {{ subtree: true, childList: true, characterData: true, attributes: true, attributeFilter: ["class"] }});
    window._marqueeSizes = sizes;
    for (const cell of document.querySelectorAll(".cue-row>.label.marquee")) watch(cell);
}}

// The evaluation stays open for tarsin.send until the removal script lets it end.
await new Promise((resolve) => {{ keydown.release = resolve; }});
)js",
                       key);
}

// Undoes listener_script for the same key. The list of event types must match the listener table
// there: a type missing here would leave its listener sending after the others are gone. Each
// property is looked up before it is used, so a second run, or a run on a page that never had the
// script, changes nothing. Of the listeners only keydown carries a release function; calling it
// resolves the promise the installing evaluation waits on and lets that evaluation end.
std::string removal_script(std::string_view key) {
    // The page-wide part stops only when the user count reaches zero: with two scripts on a page
    // the first removal takes it from 2 to 1 and the fills go on moving. The capture flag must be
    // true here as it was on adding, or removeEventListener finds no match. The hold's list of
    // input types is read from the function object, so its listeners come off before that property
    // is deleted.
    return fmt::format(R"js(const key = "_{0}";
for (const type of ["keydown", "keyup", "mouseup", "mousemove", "pointermove", "pointerup", "pointercancel", "focus", "cueTextDidScroll"]) {{
    const name = key + "_" + type;
    if (!(name in window)) continue;
    const listener = window[name];
    window.removeEventListener(type, listener);
    delete window[name];
    if (listener && listener.release) listener.release(null);
}}
if ((key + "_raf") in window) {{
    delete window[key + "_raf"];
    window._seekRafUsers = Math.max(0, (window._seekRafUsers ?? 1) - 1);
    if (window._seekRafUsers === 0) {{
        cancelAnimationFrame(window._seekRaf);
        clearTimeout(window._seekTimer);
        window.removeEventListener("mousedown", window._blurOnMousedown, true);
        delete window._blurOnMousedown;
        for (const type of window._holdFills.inputs) window.removeEventListener(type, window._holdFills, true);
        delete window._holdFills;
        if (window._fillWatch) window._fillWatch.disconnect();
        if (window._seekWake) document.removeEventListener("visibilitychange", window._seekWake);
        delete window._fillWatch;
        delete window._seekWake;
        if (window._marqueeWatch) window._marqueeWatch.disconnect();
        if (window._marqueeSizes) window._marqueeSizes.disconnect();
        delete window._marqueeWatch;
        delete window._marqueeSizes;
    }}
}}
)js",
                       key);
}

namespace {

// One installation: its handler, the filter it found, and its scope while it lives (null once it
// has left, so a message already on its way skips it).
struct Listener {
    // Set when the installation is made and not replaced by later renders, so a handler that needs
    // current values must reach them through what it captured.
    std::shared_ptr<WindowEventHandler> handler;
    // A copy of the filter found in the installing component's context at the first render; empty
    // when there was none, and then every keydown passes.
    std::optional<KeydownFilter> filter;
    // Whether this installation hears an Escape typed in a popup's text field. Withheld is the
    // default, so that such an Escape closes the popup and does nothing else here.
    PopupEscape popup_escape = PopupEscape::Withheld;
    // Not owned. It points at the installing component's scope, and leave() clears it when that
    // component is dropped; the listener itself can live a little longer in the copy of the list
    // that hear() is working through.
    reactive::Scope* scope = nullptr;
};

// The bridge of one page, shared by every installation in its window: one listener script and one
// evaluation, whose messages reach each installation once. Each script added its own listeners, so
// a window of three installations had every key, move and release sent to the application three
// times. Held by the installations; the last one to leave takes the script off the page.
struct PageBridge {
    reactive::DocumentHandle document;  // null: the page of the window's reactive::eval
    // Chosen once and kept when the page is rebuilt, so the key handed out in KeyEvents stays
    // valid for as long as the bridge lives.
    std::string key;
    // Kept as text because start() evaluates it again on each rebuilt page.
    std::string script;
    // The page generation the script was last started for. A render that sees another number knows
    // that its page has lost the script.
    std::uint32_t generation = 0;
    // In the order the installations joined, which is also the order they hear a message in. An
    // empty list after a departure ends the bridge.
    std::vector<std::shared_ptr<Listener>> listeners;
    // The task running hear() for the latest start. It does not end by itself while the page's
    // channel is open, so leave() aborts it.
    runtime::JoinHandle<void> receiver;

    // The task gets a weak pointer: a strong one would let the receiver keep its own bridge alive
    // after the last installation has gone.
    void start(runtime::UiExecutor& executor, std::weak_ptr<PageBridge> self);
};

// Hands every message to the installations in the order they joined, dropping for each the
// keydowns its filter refuses; ends quietly when the evaluation's channel fails (the page went
// away). A handler runs with its installation's scope current, as a task of that scope would.
runtime::Task<void> hear(std::shared_ptr<reactive::Evaluator> evaluation, std::weak_ptr<PageBridge> bridge) {
    for (;;) {
        // Waits for the next tarsin.send of the page. The evaluator is held by this task, so the
        // channel stays in use across a bridge's quiet times.
        auto message = co_await evaluation->recv();
        if (!message) co_return;
        // Parsed once for all installations; each handler is given the same event.
        const WindowEvent event = WindowEvent::parse(*message);
        std::vector<std::shared_ptr<Listener>> listeners;
        // The copy keeps the loop valid when a handler mounts or drops a component, which changes
        // the bridge's own list. It also keeps each listener alive until the message has gone
        // round. An installation that joins during the round is not in the copy and hears from the
        // next message on.
        if (auto live = bridge.lock()) listeners = live->listeners;  // a handler may end installations
        else co_return;
        for (const auto& listener : listeners) {
            // With A, B and C installed, A's handler may close B's component: B is still in the
            // copy, but leave() has cleared its scope, so the message goes from A to C. An
            // installation with an empty handler is passed over as well.
            if (listener->scope == nullptr || !*listener->handler) continue;
            const auto& filter = listener->filter;
            // The filter is asked about keydowns alone. Keyups, moves and releases always get past
            // it, so a handler can receive the keyup of a key whose keydown was refused and must
            // not count on having seen both.
            if (filter && filter->accepts && event.type() == "keydown" && !filter->accepts(event)) continue;
            // The script adds this flag only to an Escape keydown typed inside a popup's content.
            // Other messages lack it and pass, whatever the installation asked for.
            if (listener->popup_escape == PopupEscape::Withheld && event.flag("popupField")) continue;
            // The scope was checked just above, with no suspension in between, so on the UI thread
            // it cannot have been dropped before it is entered.
            listener->scope->enter([&] { (*listener->handler)(event); });
        }
    }
}

// Called for a new bridge and again for each rebuilt page. The task is spawned on the executor and
// not tied to the component that happened to render first, so it goes on serving the others after
// that component leaves.
void PageBridge::start(runtime::UiExecutor& executor, std::weak_ptr<PageBridge> self) {
    std::shared_ptr<reactive::Evaluator> evaluation = document ? document->eval(script) : reactive::eval(script);
    // Storing the handle replaces the one of an earlier start, so a later abort reaches the task
    // that listens to the current page.
    receiver = executor.spawn_now(hear(std::move(evaluation), std::move(self)));
}

// The bridges of the open pages. UI thread only.
std::vector<std::weak_ptr<PageBridge>>& page_bridges() {
    // Weak pointers, so being listed here does not keep a bridge alive; the installations alone
    // decide how long it lives.
    static std::vector<std::weak_ptr<PageBridge>> bridges;
    return bridges;
}

// Finds the bridge a new installation should join, or null when it is the first on its page. Pages
// are told apart by comparing document handles, and a null handle matches a bridge made with a
// null handle.
std::shared_ptr<PageBridge> bridge_of(const reactive::DocumentHandle& document) {
    auto& bridges = page_bridges();
    // Must come before the search: the loop below uses the result of lock() without a null check,
    // which holds only because the expired entries are gone and no other thread can release a
    // bridge in between.
    std::erase_if(bridges, [](const std::weak_ptr<PageBridge>& b) { return b.expired(); });
    for (const auto& weak : bridges)
        if (auto bridge = weak.lock(); bridge->document == document) return bridge;
    return nullptr;
}

// Takes one installation off its bridge when its component is dropped, and shuts the bridge down
// if it was the last. With three installations the first two departures only shorten the list; the
// third aborts the task, unlists the bridge and cleans up the page where the bridge has a
// document.
void leave(const std::shared_ptr<PageBridge>& bridge, const std::shared_ptr<Listener>& listener) {
    // Cleared first, and not left to the list removal: a round of hear() already under way works
    // on its own copy and can tell only by this pointer that the installation has gone.
    listener->scope = nullptr;
    std::erase(bridge->listeners, listener);
    if (!bridge->listeners.empty()) return;
    // From here on the bridge can serve nobody, so it must not be found by a later installation.
    bridge->receiver.abort();
    // The bridge is still alive at this point, held by the caller, so its entry has not expired
    // and bridge_of would still return it. Without this line a component installed right
    // afterwards could join a bridge whose receiver has been aborted and would hear nothing.
    std::erase_if(page_bridges(), [&](const std::weak_ptr<PageBridge>& b) { return b.lock() == bridge; });
    // Nothing to wait for: the page runs it or is gone.
    if (bridge->document) (void)bridge->document->eval(removal_script(bridge->key));
}

// What the installing scope keeps between renders.
struct Installation {
    // A share in the bridge; when the last installation's share goes, the bridge is destroyed.
    std::shared_ptr<PageBridge> bridge;
    // The same object the bridge lists, kept here so that leave() can find it by pointer.
    std::shared_ptr<Listener> listener;
};

}  // namespace

// Installs a window event handler for the calling component and removes it when the component is
// dropped. The first render makes the listener and joins or creates the page's bridge; every
// render compares page generations, which is how a rebuilt page gets its script back. It has to
// run during a render, since it uses the current scope and hooks. The handler and popup_escape of
// the first render are the ones that count.
KeyEvents use_key_events(WindowEventHandler handler, PopupEscape popup_escape) {
    reactive::Scope& scope = reactive::current_scope();
    // Read on every render: the read subscribes this component to a rebuilt page.
    const std::uint32_t generation = reactive::page_generation();
    // The initialiser runs once per component instance, and what it returns is kept for later
    // renders. That is why it may move the handler out of the parameter: no other line reads it.
    const auto& installed = reactive::use_hook([&] {
        Installation made;
        made.listener = std::make_shared<Listener>();
        made.listener->handler = std::make_shared<WindowEventHandler>(std::move(handler));
        if (const auto* filter = scope.find_context<KeydownFilter>()) made.listener->filter = *filter;
        made.listener->popup_escape = popup_escape;
        // The pointer is good until the drop hook below runs leave(), which clears it.
        made.listener->scope = &scope;
        reactive::DocumentHandle document;
        if (const auto* found = scope.find_context<reactive::DocumentHandle>()) document = *found;
        // Looked up before the handle is moved into a new bridge further down; after that move the
        // local handle must not be used for a comparison.
        made.bridge = bridge_of(document);
        if (!made.bridge) {
            made.bridge = std::make_shared<PageBridge>();
            made.bridge->document = std::move(document);
            made.bridge->key = new_listener_key();
            made.bridge->script = listener_script(made.bridge->key);
            // Recorded so that the generation check after the hook does not start a new bridge a
            // second time. A bridge that was joined keeps its own number, and if that is out of
            // date the check restarts it.
            made.bridge->generation = generation;
            made.bridge->start(scope.executor(), made.bridge);
            // Listed as a weak pointer; the share in the returned Installation is what keeps the
            // bridge alive once this block ends.
            page_bridges().push_back(made.bridge);
        }
        // Done for a new and a joined bridge alike, at the end of the list, so earlier
        // installations hear each message first.
        made.bridge->listeners.push_back(made.listener);
        return made;
    });
    PageBridge& bridge = *installed.bridge;
    // Say the bridge was started for generation 3 and the page is now at 4. The first installation
    // to render sets 4 and starts the script; the others then find 4 equal to 4 and do nothing, so
    // the new page runs the script once however many installations there are.
    if (bridge.generation != generation) {
        // The rebuilt page holds none of the old properties: no removal script on this path. The
        // first installation to render on the new page brings the bridge back for all of them.
        bridge.generation = generation;
        // The same script with the same key runs on the new page, and the list of listeners is
        // untouched, so no installation has to join again. The receiver of the old page ends by
        // itself when its channel fails.
        bridge.start(scope.executor(), installed.bridge);
    }
    // The closure holds its own copies of both pointers, so leave() finds bridge and listener
    // alive whichever of the component's hooks is destroyed first. It is also the last use of this
    // installation's share in the bridge.
    reactive::use_drop([installed = installed] { leave(installed.bridge, installed.listener); });
    // Installations on one page share a bridge, so they all get the same key; it names the page's
    // script, not the single installation.
    return KeyEvents{bridge.key};
}

}  // namespace shared_ui::events
