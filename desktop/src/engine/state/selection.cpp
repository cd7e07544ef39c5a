#include "engine/state/selection.hpp"

#include <algorithm>
#include <cstdlib>

#include <fmt/core.h>

#include "core/log.hpp"
#include "core/utf8.hpp"
#include "engine/track_edit.hpp"
#include "reactive/mounted_element.hpp"

namespace tolvane::engine::state {
namespace {

std::size_t cue_count(AppStore& store) { return store.cues().peek().size(); }

}  // namespace

bool cue_in_active_group(const Cue& cue, const std::string& active_group) { return cue.group == active_group; }

void clear_multi_selection(AppStore& store) {
    auto multi = store.multi_selection();
    if (!multi.peek().empty()) multi.write({});
}

void select_cue_at(AppStore& store, std::int64_t index, bool reveal) {
    clear_multi_selection(store);
    auto n = static_cast<std::int64_t>(cue_count(store));
    std::uint64_t target = n == 0 ? 0 : static_cast<std::uint64_t>(std::clamp<std::int64_t>(index, 0, n - 1));
    store.selected_index().write(target);
    auto fit = store.field(&GlobalStore::scroll_after_text_fit, StoreField::scroll_after_text_fit);
    if (!reveal) {
        fit.write(false);
        return;
    }
    std::uint64_t selected = store.selected_index().peek();
    const auto& cues = store.cues().peek();
    if (selected >= cues.size()) {
        fit.write(false);
        return;
    }
    if (!cues[selected].text.empty()) {
        // The cue-text panel changes the list's height; it scrolls once the text fits.
        fit.write(true);
        return;
    }
    fit.write(false);
    reveal_cue_row(store, selected, false, true);
}

void select_group(AppStore& store, std::string group_id) {
    clear_multi_selection(store);
    store.active_group().write(group_id);
    if (group_id.empty()) return;
    const auto& cues = store.cues().peek();
    std::uint64_t selected = store.selected_index().peek();
    if (selected < cues.size() && cue_in_active_group(cues[selected], group_id)) return;
    for (std::size_t i = 0; i < cues.size(); ++i) {
        if (cue_in_active_group(cues[i], group_id)) {
            select_cue_at(store, static_cast<std::int64_t>(i), true);
            return;
        }
    }
}

void move_selection(AppStore& store, std::int32_t offset) {
    const std::string& group = store.active_group().peek();
    auto selected = static_cast<std::int64_t>(store.selected_index().peek());
    if (group.empty()) {
        select_cue_at(store, selected + offset, true);
        return;
    }
    // In a group, each step goes to the group's next (or previous) cue; past its last (or first)
    // the selection stays on that one.
    const auto& cues = store.cues().peek();
    auto n = static_cast<std::int64_t>(cues.size());
    std::optional<std::int64_t> found;
    std::int64_t at = selected;
    for (std::int64_t steps = std::abs(std::int64_t{offset}); steps > 0; --steps) {
        std::optional<std::int64_t> step;
        if (offset > 0) {
            for (std::int64_t i = at + 1; i < n; ++i) {
                if (cue_in_active_group(cues[i], group)) {
                    step = i;
                    break;
                }
            }
        } else {
            for (std::int64_t i = std::min(at, n) - 1; i >= 0; --i) {
                if (cue_in_active_group(cues[i], group)) {
                    step = i;
                    break;
                }
            }
        }
        if (!step) break;
        found = at = *step;
    }
    if (found) select_cue_at(store, *found, true);
}

std::vector<std::uint64_t> effective_selection(AppStore& store, std::uint64_t row) {
    const auto& multi = store.multi_selection().peek();
    if (std::find(multi.begin(), multi.end(), row) != multi.end()) return multi;
    return {row};
}

std::uint64_t visible_row_index(AppStore& store, std::uint64_t cue_index) {
    const std::string& group = store.active_group().peek();
    if (group.empty()) return cue_index;
    const auto& cues = store.cues().peek();
    auto end = std::min<std::uint64_t>(cue_index, cues.size());
    return static_cast<std::uint64_t>(std::count_if(cues.begin(), cues.begin() + static_cast<std::ptrdiff_t>(end),
                                                     [&](const Cue& c) { return cue_in_active_group(c, group); }));
}

bool selection_visible(AppStore& store) {
    if (store.settings().peek().pad_view) return false;
    const std::string& group = store.active_group().peek();
    if (group.empty()) return true;
    const auto& cues = store.cues().peek();
    std::uint64_t selected = store.selected_index().peek();
    return selected < cues.size() && cue_in_active_group(cues[selected], group);
}

std::string_view reveal_row_script() {
    // Rows just added may not be laid out yet: wait up to 59 animation frames for the list to
    // be tall enough, then scroll regardless.
    //
    // A key that moves the selection sends this script at once, and the row's highlight comes in
    // the list's next edit a frame or two later: scrolled at once, the page painted the list moved
    // under the old highlight first. Given the selected row's id, the script scrolls in the step
    // that gives the row its highlight (a mutation observer runs before that step is painted), or
    // at once when the row has it already; after half a second regardless. A row not yet in the
    // page comes in that same edit (the list renders the selected row's window with it): scrolled
    // at once, the page showed a blank list until the rows of the new offset came back, which a
    // selection moved far on every frame never let them do.
    //
    // Reveals that wait are kept in order (up to four seconds' worth of frames): under a flood of
    // moves the scripts run ahead of the edits, and the edit that highlights an older one's row
    // comes before the newer one's; it scrolls to the row it highlights, and that reveal and the
    // older ones end there. A reveal whose row is highlighted at once ends every one waiting. The
    // half second's scroll ends none: a page that far behind still scrolls to each row as the
    // edit that highlights it comes. One whose highlight has not come in four seconds is dropped
    // (its row may be highlighted much later by a click, which must not scroll the list).
    //
    // One text for every row, its values in `args`: the page keeps each script text it compiles.
    return R"JS((() => {
  const row = args.row;
  const onlyIfNeeded = args.onlyIfNeeded;
  const selectedId = args.selectedId;
  const behavior = "instant";
  const list = document.getElementById("cue-list-scroll");
  if (!list) return;
  const style = getComputedStyle(list);
  const num = (name) => parseFloat(style.getPropertyValue(name)) || 0;
  const pitch = num("--element-height") + num("--padding") + num("--border-width") + 2 * num("--separator-spacing");
  let tries = 0;
  const go = () => {
    if (list.scrollHeight < (row + 0.5) * pitch && tries < 59) {
      tries += 1;
      requestAnimationFrame(go);
      return;
    }
    const top = row * pitch;
    let target = top + pitch / 2 - list.clientHeight / 2;
    if (onlyIfNeeded) {
      if (top < list.scrollTop) target = top;
      else if (top + pitch > list.scrollTop + list.clientHeight) target = top + pitch - list.clientHeight;
      else return;
    }
    list.scrollTo({ top: target, behavior });
  };
  const highlighted = () => {
    if (selectedId === null) return true;
    const e = document.getElementById(selectedId);
    return e !== null && e.classList.contains("selected");
  };
  const waiting = window._revealsWaiting || (window._revealsWaiting = { reveals: [], observer: null, timer: 0 });
  const stop = () => {
    if (waiting.observer) waiting.observer.disconnect();
    clearTimeout(waiting.timer);
    waiting.reveals = [];
    waiting.observer = null;
  };
  if (highlighted()) {
    stop();
    go();
    return;
  }
  waiting.reveals.push({ highlighted, go, at: performance.now() });
  if (waiting.reveals.length > 240) waiting.reveals.shift();
  clearTimeout(waiting.timer);
  waiting.timer = setTimeout(() => {
    const newest = waiting.reveals[waiting.reveals.length - 1];
    if (newest) newest.go();
  }, 500);
  if (waiting.observer) return;
  waiting.observer = new MutationObserver(() => {
    const now = performance.now();
    while (waiting.reveals.length > 0 && now - waiting.reveals[0].at > 4000) waiting.reveals.shift();
    if (waiting.reveals.length === 0) {
      stop();
      return;
    }
    for (let i = waiting.reveals.length - 1; i >= 0; i--) {
      const reveal = waiting.reveals[i];
      if (!reveal.highlighted()) continue;
      waiting.reveals.splice(0, i + 1);
      if (waiting.reveals.length === 0) stop();
      reveal.go();
      return;
    }
  });
  waiting.observer.observe(list, { subtree: true, childList: true, attributes: true, attributeFilter: ["class"] });
})();)JS";
}

std::string reveal_row_args(std::uint64_t row, bool only_if_needed, std::string_view selected_id) {
    const std::string id = selected_id.empty() || !core::is_valid_utf8(selected_id)
                               ? std::string("null")
                               : reactive::script_json_string(selected_id);
    return fmt::format(R"({{"row":{},"onlyIfNeeded":{},"selectedId":{}}})", row, only_if_needed ? "true" : "false", id);
}

bool eval_in_main_window(AppStore& store, std::string_view script, std::string args) {
    auto shell = store.peek().main_window_context.lock();
    if (!shell || !shell->document()) return false;
    (void)shell->document()->eval_with(std::string(script), std::move(args));
    return true;
}

void reveal_cue_row(AppStore& store, std::uint64_t cue_index, bool only_if_needed, bool with_highlight) {
    const auto& cues = store.cues().peek();
    const std::string_view id = with_highlight && cue_index < cues.size() ? std::string_view(cues[cue_index].id)
                                                                          : std::string_view();
    std::string args = reveal_row_args(visible_row_index(store, cue_index), only_if_needed, id);
    if (!eval_in_main_window(store, reveal_row_script(), args)) (void)reactive::eval_with(std::string(reveal_row_script()), std::move(args));
}

void move_cue(AppStore& store, std::uint64_t from, std::uint64_t to) {
    const auto& multi = store.multi_selection().peek();
    std::uint64_t count = cue_count(store);
    if (std::find(multi.begin(), multi.end(), from) == multi.end()) {
        if (from >= count || to >= count) return;
        clear_multi_selection(store);
        store.cues().update([&](std::vector<Cue>& cues) {
            Cue moved = std::move(cues[from]);
            cues.erase(cues.begin() + static_cast<std::ptrdiff_t>(from));
            cues.insert(cues.begin() + static_cast<std::ptrdiff_t>(to), std::move(moved));
        });
        std::uint64_t s = store.selected_index().peek();
        std::uint64_t fixed = s;
        if (s == from) fixed = to;
        else if (s > from && s <= to) fixed = s - 1;
        else if (s >= to && s < from) fixed = s + 1;
        if (fixed != s) store.selected_index().write(fixed);
        return;
    }
    std::vector<std::uint64_t> sorted = multi;
    std::sort(sorted.begin(), sorted.end());
    if (sorted.empty() || to >= count || sorted.back() >= count) return;
    SelectionMove m = selection_move_index(count, sorted, from, to, store.selected_index().peek());
    store.cues().update([&](std::vector<Cue>& cues) {
        std::vector<Cue> block;
        block.reserve(sorted.size());
        for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) {
            block.insert(block.begin(), std::move(cues[*it]));
            cues.erase(cues.begin() + static_cast<std::ptrdiff_t>(*it));
        }
        cues.insert(cues.begin() + static_cast<std::ptrdiff_t>(m.block_start), std::make_move_iterator(block.begin()),
                    std::make_move_iterator(block.end()));
    });
    std::vector<std::uint64_t> moved(sorted.size());
    for (std::size_t i = 0; i < moved.size(); ++i) moved[i] = m.block_start + i;
    store.multi_selection().write(std::move(moved));
    store.selected_index().write(m.new_index);
}

void select_cue_range(AppStore& store, std::uint64_t row, bool extend) {
    if (!extend) {
        select_cue_at(store, static_cast<std::int64_t>(std::min<std::uint64_t>(row, INT64_MAX)), false);
        return;
    }
    const auto& cues = store.cues().peek();
    const std::string& group = store.active_group().peek();
    std::vector<std::uint64_t> range;
    if (!cues.empty()) {
        std::uint64_t s = store.selected_index().peek();
        std::uint64_t last = cues.size() - 1;
        std::uint64_t lo = std::min(s, row);
        std::uint64_t hi = std::min(std::max(s, row), last);
        for (std::uint64_t i = lo; i <= hi && lo <= last; ++i) {
            if (group.empty() || cue_in_active_group(cues[i], group)) range.push_back(i);
        }
    }
    store.multi_selection().write(std::move(range));
}

void activate_group_tab(AppStore& store, std::string group_id) { select_group(store, std::move(group_id)); }

void select_group_cues(AppStore& store, std::optional<std::string> group_id) {
    if (!group_id) return;
    // "All" shows every group's cues, so it stays; another group's tab gives way to this one.
    const std::string& active = store.active_group().peek();
    if (!active.empty() && active != *group_id) select_group(store, *group_id);
    std::vector<std::uint64_t> members;
    const auto& cues = store.cues().peek();
    for (std::size_t i = 0; i < cues.size(); ++i) {
        if (cues[i].group == *group_id) members.push_back(i);
    }
    if (members.empty()) {
        clear_multi_selection(store);
        return;
    }
    std::uint64_t s = store.selected_index().peek();
    if (std::find(members.begin(), members.end(), s) == members.end()) store.selected_index().write(members.front());
    store.multi_selection().write(std::move(members));
}

}  // namespace tolvane::engine::state
