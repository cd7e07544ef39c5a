/*
 * Renders a cue's text and has the page size it to the room it gets. cue_text makes two element
 * ids, renders nested elements that carry them, and evaluates the fit script once they are
 * mounted; a guard evaluates the dispose script when the view goes. The two scripts meet in one
 * entry on `window` whose key ends in the wrap id, so both must be built from the same id. After
 * mounting, the page works by itself: observers in the script fit again when the wrap changes size
 * or the text changes.
 */
#include "components/cue_text/cue_text.hpp"

#include <fmt/format.h>

#include <memory>

#include "core/record_id.hpp"
#include "reactive/component_hooks.hpp"
#include "reactive/hooks.hpp"
#include "reactive/mounted_element.hpp"
#include "utility/cue_text_format.hpp"
#include "utility/script_template.hpp"
#include "utility/shown_text.hpp"

namespace shared_ui::components {
namespace {

// {0} wrap id and {1} body id as single-quoted strings, {2} the scroll behaviour as given.
// Fitting bisects whole pixel sizes between 6 and the "--cue-text-max-font-size" of the wrap
// (72 when unset); the text stays hidden until it has been laid out at the chosen size. Every
// new fit raises the epoch, so frames scheduled by an older one do nothing.
constexpr std::string_view fit_script = R"JS(const wrapId = {0};
const bodyId = {1};
const behavior = '{2}';
const stateKey = '_cueTextState_' + wrapId;
const roKey = '_cueTextRO_' + wrapId;
const moKey = '_cueTextMO_' + wrapId;
if (window[stateKey]) window[stateKey].dispose();
const wrap = document.getElementById(wrapId);
const body = document.getElementById(bodyId);
if (!wrap || !body) return;
let alive = true;
let rafPrimary = 0, rafRetry = 0, revealOuter = 0, revealInner = 0;
let fitEpoch = 0;
const num = (v) => { const n = parseFloat(v); return Number.isFinite(n) ? n : 0; };
const cancelScheduled = () => {
  if (rafPrimary !== 0) { cancelAnimationFrame(rafPrimary); rafPrimary = 0; }
  if (rafRetry !== 0) { cancelAnimationFrame(rafRetry); rafRetry = 0; }
  if (revealOuter !== 0) { cancelAnimationFrame(revealOuter); revealOuter = 0; }
  if (revealInner !== 0) { cancelAnimationFrame(revealInner); revealInner = 0; }
};
const dispose = () => {
  alive = false;
  fitEpoch++;
  cancelScheduled();
  const mo = window[moKey];
  if (mo) { mo.disconnect(); delete window[moKey]; }
  const ro = window[roKey];
  if (ro) { ro.disconnect(); delete window[roKey]; }
  delete window[stateKey];
};
// The list, the row the view is for and the rows' pitch; the pitch is 0 when there is no list or row.
const listRow = () => {
  const pos = parseInt(wrap.dataset.cueScrollPos, 10);
  const list = document.getElementById('cue-list-scroll');
  let pitch = 0;
  if (list && Number.isFinite(pos)) {
    const ls = getComputedStyle(list);
    pitch = num(ls.getPropertyValue('--element-height')) + num(ls.getPropertyValue('--padding')) +
      num(ls.getPropertyValue('--border-width')) + 2 * num(ls.getPropertyValue('--separator-spacing'));
  }
  return { list, pos, pitch };
};
// Lifts the row above the panel when the panel now covers it.
const liftCoveredRow = () => {
  const { list, pos, pitch } = listRow();
  if (pitch === 0) return;
  const viewEnd = list.scrollTop + list.clientHeight;
  const rowEnd = (pos + 1) * pitch;
  const covered = wrap.getBoundingClientRect().height + pitch;
  if (rowEnd > viewEnd && rowEnd - viewEnd <= covered) list.scrollTo({ top: rowEnd - list.clientHeight, behavior });
};
const runFit = () => {
  if (!alive || !wrap.isConnected || !body.isConnected) return false;
  const cs = getComputedStyle(wrap);
  const w = wrap.clientWidth - num(cs.paddingLeft) - num(cs.paddingRight);
  const h = wrap.clientHeight - num(cs.paddingTop) - num(cs.paddingBottom);
  if (!(w > 0) || !(h > 0)) return false;
  body.style.width = w + 'px';
  body.style.maxWidth = w + 'px';
  const maxVar = parseFloat(cs.getPropertyValue('--cue-text-max-font-size'));
  const largest = Number.isFinite(maxVar) ? Math.max(6, Math.floor(maxVar)) : 72;
  let low = 6, high = largest, best = 6;
  while (low <= high) {
    const mid = Math.floor((low + high) / 2);
    body.style.fontSize = mid + 'px';
    if (!alive) return false;
    if (body.scrollHeight <= h + 1 && body.scrollWidth <= w + 1) { best = mid; low = mid + 1; } else { high = mid - 1; }
  }
  body.style.fontSize = best + 'px';
  return true;
};
const revealWhenLaidOut = (epoch) => {
  void body.offsetHeight;
  revealOuter = requestAnimationFrame(() => {
    revealOuter = 0;
    if (!alive || epoch !== fitEpoch) return;
    void body.offsetHeight;
    revealInner = requestAnimationFrame(() => {
      revealInner = 0;
      if (!alive || epoch !== fitEpoch || !wrap.isConnected) return;
      wrap.classList.add('cue-text-ready');
      body.style.removeProperty('opacity');
      if (wrap.dataset.scrollAfterFit === '1') {
        const { list, pos, pitch } = listRow();
        if (pitch !== 0) list.scrollTo({ top: pos * pitch + pitch / 2 - list.clientHeight / 2, behavior });
        window.dispatchEvent(new CustomEvent('cueTextDidScroll', { detail: pos }));
      } else {
        liftCoveredRow();
      }
    });
  });
};
const scheduleFit = () => {
  if (!alive) return;
  const epoch = ++fitEpoch;
  cancelScheduled();
  wrap.classList.remove('cue-text-ready');
  body.style.opacity = '0';
  rafPrimary = requestAnimationFrame(() => {
    rafPrimary = 0;
    if (!alive || epoch !== fitEpoch || !wrap.isConnected) return;
    if (runFit()) { revealWhenLaidOut(epoch); return; }
    rafRetry = requestAnimationFrame(() => {
      rafRetry = 0;
      if (!alive || epoch !== fitEpoch || !wrap.isConnected) return;
      if (runFit()) revealWhenLaidOut(epoch);
    });
  });
};
window[stateKey] = { dispose };
const ro = new ResizeObserver(() => { if (alive && wrap.isConnected) scheduleFit(); });
ro.observe(wrap);
window[roKey] = ro;
const mo = new MutationObserver(() => { if (alive && body.isConnected) scheduleFit(); });
mo.observe(body, { characterData: true, childList: true, subtree: true });
window[moKey] = mo;
// The view takes its room only now, and a panel that has just taken it from the list lifts the
// row it covers in the same step, not after the fit's frames: the operator just clicked that row,
// and no frame may show it under the panel, where a click meant for one of its buttons would miss.
// The view comes in without height (see cuetext.css) because this script arrives after it, and a
// frame can be painted in between.
wrap.parentElement.classList.add('cue-text-placed');
if (wrap.dataset.scrollAfterFit !== '1') liftCoveredRow();
scheduleFit();
)JS";

// The key prefix must match `stateKey` in the fit script, or the observers and pending frames
// would outlive the view. Without an entry, as when the fit script found no elements, this does
// nothing. The enclosing function keeps `state` out of the page's globals.
constexpr std::string_view dispose_script =
    "(function () { const state = window['_cueTextState_' + {0}]; if (state) state.dispose(); })();";

struct CueTextIds {
    std::string wrap;
    std::string body;
};

}  // namespace

// Running the script again for the same wrap id first disposes of the earlier run, so observers do
// not pile up. If 20 px is the largest size that fits and the limit is 72, the bisection tries 39,
// 22, 13, 17, 19, 20 and 21 and keeps 20; if nothing fits, the size stays at 6. A fit that finds
// no room is retried one frame later, and after that waits for an observer. The script uses
// `return` at its top level, so it has to be evaluated as a function body.
std::string cue_text_fit_script(std::string_view wrap_id, std::string_view body_id, std::string_view behavior) {
    // The order of the values is that of {0}, {1} and {2}. The ids arrive with their quotes, while
    // the behaviour goes between quotes already in the template, so it must be a plain word such
    // as "smooth", without quotes or backslashes. fmt::format would not do here, because it would
    // read the script's own braces as fields.
    return utility::fill_script(
        fit_script, {reactive::script_single_quoted(wrap_id), reactive::script_single_quoted(body_id), behavior});
}

std::string cue_text_dispose_script(std::string_view wrap_id) {
    return utility::fill_script(dispose_script, {reactive::script_single_quoted(wrap_id)});
}

// The hooks run unconditionally and in the same order on every render, and must stay that way,
// because hook state is matched to its call by position.
reactive::Element cue_text(const CueTextProps& props) {
    using namespace reactive;
    // Made on the first render and kept, because the elements, the page's state key and the guard
    // must agree on the ids for the whole life of the view. The UUID keeps several views on one
    // page apart.
    const CueTextIds& ids = use_hook([] {
        const std::string uuid = core::random_uuid();
        return CueTextIds{"cue-txt-w-" + uuid, "cue-txt-b-" + uuid};
    });
    // The page state outlives nothing of ours: the view's removal disposes of it. The document is
    // held here because no scope is current while a removed scope's hooks are destroyed.
    DocumentHandle* document = try_use_context<DocumentHandle>();
    use_hook([&] {
        // Held by a shared pointer, so copies of the hook value share one guard. The wrap id is
        // captured by copy, so the callback does not depend on the ids hook still being alive.
        return std::make_shared<DropGuard>([doc = document ? *document : DocumentHandle(), wrap = ids.wrap] {
            // Without a document in the context the handle is empty and nothing is evaluated.
            if (doc) (void)doc->eval(cue_text_dispose_script(wrap));
        });
    });
    // Waits for the mounted event because the script looks both elements up by id and gives up
    // when either is missing.
    EventHandler on_mounted = use_event_handler([wrap = ids.wrap, body = ids.body, behavior = props.scroll_behavior](
                                                    Event&) { (void)eval(cue_text_fit_script(wrap, body, behavior)); });
    // The script adds "cue-text-placed" to the wrap's parent, so the outer div must stay its
    // direct parent. It reads the two data attributes when it scrolls, not when it is built. With
    // "1" it centres the row after the fit: row 10 at a pitch of 50 in a list 400 high scrolls to
    // 10 x 50 + 25 - 200 = 325. Otherwise it only lifts a row the panel covers. The span starts
    // transparent and the script clears that once the size is settled. Its mutation observer
    // ignores attributes, so the font sizes it writes itself do not start another fit.
    return el("div")
        .static_attr("class", "cue-text")
        .child(el("div")
                   .static_attr("class", "cue-text-content")
                   .attr("id", ids.wrap)
                   .attr("data-cue-scroll-pos", std::to_string(props.scroll_row))
                   .attr("data-scroll-after-fit", props.scroll_after_fit ? "1" : "0")
                   .on("mounted", on_mounted)
                   .child(el("span")
                              .static_attr("class", "cue-text-body")
                              .static_attr("style", "opacity: 0;")
                              .attr("id", ids.body)
                              .inner_html(utility::cue_text_display_html(utility::shown_cue_text(props.text)))));
}

}  // namespace shared_ui::components
