/*
 * Builds JavaScript text that a test runs in a real page to measure what the browser has laid out.
 * The two inline functions paste the caller's selectors into fixed script text, and the frame wait
 * is a constant. The legibility script first walks the root's elements, reporting cut text and
 * weak contrast while it gathers visible texts and controls, then compares those lists for
 * overlaps, so the lists must be complete before the comparison starts. The frame wait keeps its
 * progress in `window._frames` between asks and deletes it on answering true, so a later wait
 * counts afresh; ask it before a measurement that follows a style change.
 */
#pragma once
// Page scripts that judge a laid-out page as the operator sees it, for every test that can run a
// script in a real page: the window tests, the control gallery and the process tests of the
// running desk (which ask through the desk's page-query seam, so this header includes nothing of
// the runtime). Each is the body of a function whose `return` value is the answer.
#include <string>
#include <string_view>

namespace webview_shell::testing {

// The findings on the page below the first element matching `root` (itself included), each
// {kind, path, text, detail}: text cut by its own box, a clipping parent or the window, a name
// broken inside a word, a field narrower than its placeholder or showing the start of a text whose
// end it keeps in view, a tooltip wrapped narrower than it may be, an ellipsis in a popup that has
// room to grow; two
// controls on top of each other, text over a control it does not belong to, a tooltip over
// either; text under 4.5:1 contrast against what is behind it (3:1 for large text). Invisible
// elements (no box, hidden, transparent) are passed over. An empty list when all is legible.
// Texts inside elements matching `whole` (none when empty) must show whole: an ellipsis there
// cuts them as any box does (a choice the operator must read, where the layout gives it room).
inline std::string legibility_script(std::string_view root = "body", std::string_view whole = "") {
    // Both selectors land unescaped between single quotes, so they must hold no single quote,
    // backslash or line break; write attribute values in double quotes. An absent root yields one
    // 'missing' finding, since an empty list would read as legible. An empty `whole` skips
    // `closest`, which throws on an empty selector. `shown` caches its answers, so visibility must
    // not change during the run; the tooltip and popup probes alter inline styles and put them
    // back before returning. Contrast example: rgb(119, 119, 119) on white gives 4.48, reported at
    // 16 px (wants 4.5) but passed at 24 px (wants 3).
    return "const root = document.querySelector('" + std::string(root) + "');"
           "if (!root) return [{kind: 'missing', path: '" + std::string(root) + "', text: '', detail: 'no such element'}];"
           "const wholeSelector = '" + std::string(whole) + "';" +
           R"js(
const found = [];
const tolerance = 1;  // sub-pixel rounding of scroll sizes and boxes
const viewport = {left: 0, top: 0, right: window.innerWidth, bottom: window.innerHeight};

const pathOf = (e) => {
  const parts = [];
  for (let n = e; n && n !== document.body && parts.length < 5; n = n.parentElement) {
    const cls = [...n.classList].filter((c) => c !== 'light' && c !== 'dark').slice(0, 3);
    parts.unshift(n.tagName.toLowerCase() + cls.map((c) => '.' + c).join(''));
  }
  return parts.join(' > ');
};
const ownText = (e) => {
  if (e.tagName === 'INPUT' || e.tagName === 'TEXTAREA') return e.type === 'range' ? '' : (e.value || '').trim();
  let t = '';
  for (const n of e.childNodes) if (n.nodeType === Node.TEXT_NODE) t += n.textContent;
  return t.replace(/\s+/g, ' ').trim();
};
const report = (kind, e, detail) => found.push({kind, path: pathOf(e), text: ownText(e).slice(0, 60), detail});

const shownCache = new Map();
const shown = (e) => {
  if (shownCache.has(e)) return shownCache.get(e);
  let yes = true;
  const cs = getComputedStyle(e);
  if (cs.display === 'none' || cs.visibility !== 'visible' || parseFloat(cs.opacity) === 0) yes = false;
  else if (e.parentElement && e.parentElement !== document.documentElement) yes = shown(e.parentElement);
  shownCache.set(e, yes);
  return yes;
};
const hasBox = (r) => r.width > 0 && r.height > 0;
const intersect = (a, b) => ({left: Math.max(a.left, b.left), top: Math.max(a.top, b.top),
                              right: Math.min(a.right, b.right), bottom: Math.min(a.bottom, b.bottom)});
const overlaps = (a, b) => Math.min(a.right, b.right) - Math.max(a.left, b.left) > tolerance &&
                           Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > tolerance;
const scrolls = (v) => v === 'auto' || v === 'scroll';
// A box trimmed to its text's cap height (text-box) is meant to be lower than its line: the line's
// leading overflows it by design, and what a clip cuts of the glyphs is still judged below.
const trimmed = (cs) => (cs.textBoxTrim || 'none') !== 'none';
const clips = (v) => v !== 'visible';
const fmt = (r) => [r.left, r.top, r.right, r.bottom].map((v) => Math.round(v)).join(',');

// The part of `e`'s box that its clipping ancestors and the window let through, and the first
// non-scrolling clip or the window that cuts into `r` (the text's own extent).
const clipOf = (e, r) => {
  let visible = intersect(r, viewport), cutBy = null, reachable = false;
  const inside = (c) => r.left >= c.left - tolerance && r.right <= c.right + tolerance &&
                        r.top >= c.top - tolerance && r.bottom <= c.bottom + tolerance;
  for (let a = e.parentElement; a && a !== document.documentElement; a = a.parentElement) {
    const cs = getComputedStyle(a);
    if (cs.position === 'fixed') break;
    if (!clips(cs.overflowX) && !clips(cs.overflowY)) continue;
    const b = a.getBoundingClientRect();
    const c = {left: b.left + a.clientLeft, top: b.top + a.clientTop,
               right: b.left + a.clientLeft + a.clientWidth, bottom: b.top + a.clientTop + a.clientHeight};
    visible = intersect(visible, c);
    // Text scrolled out of a scrolling container is still reachable; whether the container
    // itself is cut is for its own texts and controls to tell.
    if (scrolls(cs.overflowX) || scrolls(cs.overflowY)) reachable = true;
    if (!cutBy && !reachable && !inside(c)) cutBy = {a, c};
  }
  if (!cutBy && !reachable && !inside(viewport)) cutBy = {a: null, c: viewport};
  return {visible, cutBy};
};
const textRect = (e) => {
  if (e.tagName === 'INPUT' || e.tagName === 'TEXTAREA') return e.getBoundingClientRect();
  const range = document.createRange();
  let box = null;
  for (const n of e.childNodes) {
    if (n.nodeType !== Node.TEXT_NODE || !n.textContent.trim()) continue;
    range.selectNodeContents(n);
    const r = range.getBoundingClientRect();
    if (!hasBox(r)) continue;
    box = box ? {left: Math.min(box.left, r.left), top: Math.min(box.top, r.top),
                 right: Math.max(box.right, r.right), bottom: Math.max(box.bottom, r.bottom)} : r;
  }
  // A box that clips (an ellipsis, a cell) shows no more of its text than itself.
  const cs = getComputedStyle(e);
  if (box && (clips(cs.overflowX) || clips(cs.overflowY))) box = intersect(box, e.getBoundingClientRect());
  return box;
};
const asksEllipsis = (e) => {
  if (wholeSelector && e.closest(wholeSelector)) return false;
  for (let a = e; a && a !== document.body; a = a.parentElement) {
    const cs = getComputedStyle(a);
    if (cs.textOverflow === 'ellipsis') return true;
    if (cs.display !== 'inline' && cs.display !== 'inline-block' && a !== e) return false;
  }
  return false;
};
// The box whose text-overflow draws the ellipsis of `e`'s text: itself or the block it runs in.
const ellipsisOwner = (e) => {
  for (let a = e; a && a !== document.body; a = a.parentElement)
    if (getComputedStyle(a).textOverflow === 'ellipsis') return a;
  return e;
};
// A line clamp ends the last line it keeps with an ellipsis, so the lines after it are meant to
// go, as long as that last line is inside the box.
const clampShown = (e) => {
  const n = parseInt(getComputedStyle(e).getPropertyValue('-webkit-line-clamp'), 10);
  if (!(n > 0)) return false;
  const range = document.createRange();
  range.selectNodeContents(e);
  const bottoms = [...new Set([...range.getClientRects()].filter(hasBox).map((r) => Math.round(r.bottom)))]
                      .sort((a, b) => a - b);
  return bottoms.length > 0 && bottoms[Math.min(n, bottoms.length) - 1] <= e.getBoundingClientRect().bottom + tolerance;
};
// A cue name wider than its cell scrolls across it on purpose, where the cell fades the name out at
// the edge that cuts it (a mask): the sign, while the name rests at either end, that it goes on.
const marquee = (e) => {
  const cell = e.closest('.marquee');
  if (!cell) return false;
  const cs = getComputedStyle(cell);
  return (cs.webkitMaskImage || cs.maskImage || 'none') !== 'none';
};
// A name keeps its words whole: a line that ends inside a word (a letter or a digit on both sides
// of the break) hides where the word goes on, and a word too wide for a line ends in an ellipsis
// instead. Messages and cue texts break a word wider than their line (an address, a path) rather
// than hide part of it.
const messageText = '.alert-content, .notification-row, .notification-toast, .cue-text-content';
const wordChar = /[\p{L}\p{N}]/u;
const brokenWord = (e) => {
  if (e.tagName === 'INPUT' || e.tagName === 'TEXTAREA' || e.closest(messageText)) return null;
  const range = document.createRange();
  for (const n of e.childNodes) {
    if (n.nodeType !== Node.TEXT_NODE) continue;
    range.selectNodeContents(n);
    if (range.getClientRects().length < 2) continue;
    const s = n.textContent;
    let lineTop = null;
    for (let i = 0; i < s.length; ++i) {
      range.setStart(n, i);
      range.setEnd(n, i + 1);
      const r = range.getBoundingClientRect();
      if (!hasBox(r)) continue;
      if (lineTop !== null && r.top > lineTop + r.height / 2 && wordChar.test(s[i - 1]) && wordChar.test(s[i]))
        return `a line breaks inside a word: "${s.slice(Math.max(0, i - 12), i)}|${s.slice(i, i + 12)}"`;
      lineTop = r.top;
    }
  }
  return null;
};
// A field that keeps the end of its text in view (a file's path, whose end names the file) shows
// its start only while it is typed in.
const startShown = (e) => {
  if (!e.matches('input.show-end') || e === document.activeElement) return null;
  const hidden = e.scrollWidth - e.clientWidth - e.scrollLeft;
  return e.scrollWidth > e.clientWidth + tolerance && hidden > tolerance
             ? `the end of "${e.value.slice(-30)}" hidden: ${Math.round(hidden)} px past the field` : null;
};
// A tooltip is as wide as its text up to its max-width: one that breaks a line where the next word
// would have fit (narrowed by the window's edge or by the width it was measured at) wraps after a
// word or two. Its lines are counted as they are and at the width it may take.
const lineCount = (e) => {
  const range = document.createRange();
  range.selectNodeContents(e);
  return new Set([...range.getClientRects()].filter(hasBox).map((r) => Math.round(r.bottom))).size;
};
const tooltipWrapped = (tip) => {
  const cs = getComputedStyle(tip);
  const most = parseFloat(cs.maxWidth);
  const room = Number.isFinite(most) ? most : window.innerWidth;
  const kept = [tip.style.width, tip.style.left];
  const lines = lineCount(tip);
  tip.style.left = '0px';
  tip.style.width = `${room}px`;
  const fewest = lineCount(tip);
  [tip.style.width, tip.style.left] = kept;
  return lines > fewest ? `${lines} lines in ${Math.round(tip.getBoundingClientRect().width)} px where ${fewest} fit in ${Math.round(room)} px` : null;
};
// The part of a text's box its glyphs cover from top to bottom: a font's line holds room above and
// below its glyphs, which a tight clip may take without cutting one (a large readout of digits).
// The room is measured in the text's own font; never more than the box.
const measure = document.createElement('canvas').getContext('2d');
const inkOf = (e, r) => {
  if (e.tagName === 'INPUT' || e.tagName === 'TEXTAREA') return r;
  const cs = getComputedStyle(e);
  measure.font = `${cs.fontStyle} ${cs.fontWeight} ${cs.fontSize} ${cs.fontFamily}`;
  const m = measure.measureText(ownText(e));
  if (!(m.fontBoundingBoxAscent > 0)) return r;
  const above = Math.max(0, m.fontBoundingBoxAscent - m.actualBoundingBoxAscent);
  const below = Math.max(0, m.fontBoundingBoxDescent - m.actualBoundingBoxDescent);
  if (above + below >= r.bottom - r.top) return r;
  return {left: r.left, right: r.right, top: r.top + above, bottom: r.bottom - below};
};

// A field is made for what its placeholder shows (a time's every digit, the prompt it gives): one
// narrower than that cannot show it whole, typed or not.
const placeholderCut = (e) => {
  if (e.tagName !== 'INPUT' || !e.placeholder) return null;
  const cs = getComputedStyle(e);
  measure.font = `${cs.fontStyle} ${cs.fontWeight} ${cs.fontSize} ${cs.fontFamily}`;
  const wanted = measure.measureText(e.placeholder).width;
  const room = e.clientWidth - parseFloat(cs.paddingLeft) - parseFloat(cs.paddingRight);
  return wanted > room + tolerance ? `placeholder "${e.placeholder}" ${Math.ceil(wanted)} px wide in ${Math.floor(room)} px` : null;
};
// A popup is as wide as its content, up to the room beside its button (its max-width): an ellipsis
// in one narrower than that room cuts a text the popup could have shown. Only where the popup
// would have grown with the text whole, though: content of a set width (the meters' columns, the
// remote's volume list) cuts its text as any box does. The text gets its whole width (in pixels:
// WebKitGTK takes `min-width: max-content` and lays out as if it were not there) for one
// synchronous layout, and has its own back before anything is painted.
const popupRoomLeft = (e) => {
  const panel = e.closest('.popup-button-content');
  if (!panel) return null;
  const width = panel.getBoundingClientRect().width;
  const most = parseFloat(panel.style.maxWidth);
  const room = Number.isFinite(most) ? most : window.innerWidth;
  if (width >= room - tolerance) return null;
  const kept = e.style.minWidth;
  e.style.minWidth = `${e.scrollWidth}px`;
  const whole = panel.getBoundingClientRect().width;
  e.style.minWidth = kept;
  return whole > width + tolerance ? `a popup ${Math.round(width)} px wide with room for ${Math.round(room)}` : null;
};

// Popups, menus and alerts are drawn over the window on purpose; a tooltip is not exempt.
const layerOf = (e) => e.closest('.popup-button-content, .dropdown-content, .alert-background, .context-menu-popup, ' +
                                 '.notification-toast, .focus-overlay');

const parse = (c) => {
  const m = c.match(/rgba?\(([^)]+)\)/);
  if (!m) return null;
  const v = m[1].split(/[ ,\/]+/).filter((s) => s).map(parseFloat);
  return {r: v[0], g: v[1], b: v[2], a: v.length > 3 ? v[3] : 1};
};
const over = (top, under) => {
  const a = top.a + under.a * (1 - top.a);
  if (a === 0) return {r: 0, g: 0, b: 0, a: 0};
  const mix = (x, y) => (x * top.a + y * under.a * (1 - top.a)) / a;
  return {r: mix(top.r, under.r), g: mix(top.g, under.g), b: mix(top.b, under.b), a};
};
const luminance = (c) => {
  const ch = (v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * ch(c.r) + 0.7152 * ch(c.g) + 0.0722 * ch(c.b);
};
// The colour behind `e`: its own and its ancestors' backgrounds blended from the first opaque one
// up; null where a picture or gradient is behind it (no single colour to measure against).
const backdrop = (e) => {
  const layers = [];
  for (let a = e; a; a = a.parentElement) {
    const cs = getComputedStyle(a);
    if (cs.backgroundImage !== 'none' && !cs.backgroundImage.startsWith('url(')) return null;
    const c = parse(cs.backgroundColor);
    if (c && c.a > 0) { layers.push(c); if (c.a >= 1) break; }
  }
  let color = {r: 255, g: 255, b: 255, a: 1};
  for (let i = layers.length - 1; i >= 0; --i) color = over(layers[i], color);
  return color;
};
// Text of an inactive control need not meet the contrast an active one does.
const inactive = (e) => e.closest(':disabled, [aria-disabled="true"], .disabled') !== null;

const controlSelector = 'button, input:not([type=hidden]), select, textarea, [role=slider], [role=tab], .tab-btn';
const controls = [];
const texts = [];
for (const e of [root, ...root.querySelectorAll('*')]) {
  if (e.tagName === 'SCRIPT' || e.tagName === 'STYLE' || !shown(e)) continue;
  const box = e.getBoundingClientRect();
  if (!hasBox(box)) continue;
  if (e.matches(controlSelector)) {
    const {visible} = clipOf(e, box);
    if (hasBox({width: visible.right - visible.left, height: visible.bottom - visible.top}))
      controls.push({e, r: visible, layer: layerOf(e)});
  }
  const placeholder = placeholderCut(e);
  if (placeholder) report('cut', e, placeholder);
  const start = startShown(e);
  if (start) report('cut', e, start);
  const text = ownText(e);
  if (!text) continue;
  const r = textRect(e);
  if (!r) continue;
  const cs = getComputedStyle(e);
  if (asksEllipsis(e) && e.scrollWidth > e.clientWidth + tolerance) {
    const room = popupRoomLeft(e);
    if (room) report('cut', e, `ellipsis, content ${e.scrollWidth} px in ${e.clientWidth} px, in ${room}`);
  }

  // Cut text: more text than its box shows, or a box a clip or the window cuts into.
  if (cs.display !== 'inline' && !marquee(e) && !asksEllipsis(e) && !clampShown(e) &&
      (e.scrollWidth > e.clientWidth + tolerance && !scrolls(cs.overflowX) ||
       e.scrollHeight > e.clientHeight + tolerance && !scrolls(cs.overflowY) && !trimmed(cs)) && e.tagName !== 'INPUT') {
    report('cut', e, `content ${e.scrollWidth}x${e.scrollHeight} in ${e.clientWidth}x${e.clientHeight}`);
  } else if (!marquee(e)) {
    // An ellipsis is drawn at the end of the box that asks for it, so it is seen only where a clip
    // or the window leaves that box whole: a list running off the window cuts its options' ends
    // and their ellipses with them.
    const owner = asksEllipsis(e) ? ellipsisOwner(e) : e;
    const seen = owner === e ? r : intersect(r, owner.getBoundingClientRect());
    const {cutBy} = clipOf(owner, inkOf(e, seen));
    if (cutBy) report('cut', e, `text ${fmt(seen)} outside ${cutBy.a && cutBy.a !== document.body ? pathOf(cutBy.a) : 'the window'} ${fmt(cutBy.c)}`);
  }
  const broken = brokenWord(e);
  if (broken) report('cut', e, broken);
  if (e.classList.contains('tooltip')) {
    const wrapped = tooltipWrapped(e);
    if (wrapped) report('cut', e, wrapped);
  }
  const {visible} = clipOf(e, r);
  texts.push({e, r: visible, layer: layerOf(e)});

  // Contrast against the colour behind. A drawing's text is painted with its fill over the
  // drawing, neither of which the colours of its boxes tell.
  const fg = parse(cs.color), bg = e instanceof SVGElement ? null : backdrop(e);
  if (fg && bg && !inactive(e)) {
    let opacity = 1;
    for (let a = e; a; a = a.parentElement) opacity *= parseFloat(getComputedStyle(a).opacity);
    const color = over({...fg, a: fg.a * opacity}, bg);
    const l1 = luminance(color), l2 = luminance(bg);
    const ratio = (Math.max(l1, l2) + 0.05) / (Math.min(l1, l2) + 0.05);
    const size = parseFloat(cs.fontSize), bold = parseInt(cs.fontWeight, 10) >= 700;
    const wanted = size >= 24 || (bold && size >= 18.66) ? 3 : 4.5;
    if (ratio < wanted)
      report('contrast', e, `${ratio.toFixed(2)}:1 (wants ${wanted}:1): ${cs.color} on ` +
                            `rgb(${Math.round(bg.r)}, ${Math.round(bg.g)}, ${Math.round(bg.b)})`);
  }
}

// Controls on top of each other, and text over a control it is not part of. Something in a popup
// layer covers the window below on purpose.
// A stepper's minus and plus buttons sit on its field's padding: one control; whether its number
// runs under them is the steppers' own check below.
// A labelled slider draws its name and level over its track on purpose, as one control too.
// A badge (an unread count) sits on its button's corner, as part of that button.
const partOf = (e) => e.closest('.stepper-wrapper, .slider-labeled') ||
                      (e.classList.contains('notification-badge') ? e.parentElement : e);
const apart = (x, y) => !partOf(x.e).contains(y.e) && !partOf(y.e).contains(x.e) && x.layer === y.layer;
for (let i = 0; i < controls.length; ++i)
  for (let j = i + 1; j < controls.length; ++j)
    if (apart(controls[i], controls[j]) && overlaps(controls[i].r, controls[j].r))
      report('overlap', controls[i].e, `${fmt(controls[i].r)} over ${pathOf(controls[j].e)} ${fmt(controls[j].r)}`);
// The text of a control over another is already the controls' overlap.
for (const t of texts.filter((t) => !t.e.closest(controlSelector)))
  for (const c of controls)
    if (apart(t, c) && overlaps(t.r, c.r))
      report('text over control', t.e, `${fmt(t.r)} over ${pathOf(c.e)} ${fmt(c.r)}`);
// A tooltip still shown hides whatever is under it, in the window or in a popup over it.
for (const tip of document.querySelectorAll('.tooltip')) {
  if (!shown(tip)) continue;
  const r = tip.getBoundingClientRect();
  for (const t of [...texts, ...controls])
    if (!tip.contains(t.e) && overlaps(r, t.r)) report('tooltip over', t.e, `${fmt(t.r)} under ${fmt(r)}`);
}
return found;
)js";
}

// A page script: the numbers of the steppers inside the elements matching `selector` that run under
// their minus or plus button or past their field, each as "value: left..right between minus..plus"
// (an empty list when every number is legible). The text is measured in the field's own font; a
// stepper without a box (on a hidden page) shows nothing to measure.
inline std::string steppers_cut_script(std::string_view selector) {
    // Pass a single selector without a comma or single quote: " input.stepper" is appended to its
    // end, so in a comma list just the last part would be narrowed to steppers. Each stepper's
    // parent must contain both buttons, or reading their boxes throws. The number is taken as
    // centred between the paddings: with left 100, right 200 and a text 60 wide it spans 120 to
    // 180, so a minus button ending at 124 reports it, as 120 < 123.5. The half pixel absorbs
    // rounding. The width test also catches a number wider than its field that touches neither
    // button.
    return "const cut = []; const canvas = document.createElement('canvas').getContext('2d');"
           "for (const input of document.querySelectorAll('" + std::string(selector) + " input.stepper')) {"
           "  const cs = getComputedStyle(input), r = input.getBoundingClientRect();"
           "  if (r.width === 0 || r.height === 0) continue;"
           "  canvas.font = cs.fontWeight + ' ' + cs.fontSize + ' ' + cs.fontFamily;"
           "  const text = canvas.measureText(input.value).width;"
           "  const left = r.left + parseFloat(cs.borderLeftWidth) + parseFloat(cs.paddingLeft);"
           "  const right = r.right - parseFloat(cs.borderRightWidth) - parseFloat(cs.paddingRight);"
           "  const minus = input.parentElement.querySelector('.stepper-button-left').getBoundingClientRect();"
           "  const plus = input.parentElement.querySelector('.stepper-button-right').getBoundingClientRect();"
           "  const from = (left + right - text) / 2, to = (left + right + text) / 2;"
           "  if (from < minus.right - 0.5 || to > plus.left + 0.5 || text > right - left + 0.5)"
           "    cut.push(`${input.value}: ${from.toFixed(1)}..${to.toFixed(1)} between ${minus.right}..${plus.left}`);"
           "} return cut;";
}

// A page script asked until it answers true: the first ask starts counting frames, and the answer
// is true once the page has painted two (after a change of style, before a measure or a picture).
inline constexpr const char* two_frames_script =
    "if (window._frames === undefined) { window._frames = 0; "
    "requestAnimationFrame(() => requestAnimationFrame(() => { window._frames = 2; })); } "
    "if (window._frames === 2) { delete window._frames; return true; } return false";

}  // namespace webview_shell::testing
