#pragma once
// Page script helpers for the forms laid out as a grid of label and control cells, for the window
// tests that check such a form's layout. `form_grid::script(body)` is the body with these defined
// before it:
//   pairs(grid, from = 0)    the grid's children from `from` on, two at a time: {name, label,
//                            control, l, c}, the label's text, both cells and their boxes
//   trackGridBreaks(p, g)    where a pair breaks the track forms' four-column grid whose box is
//                            `g`: "NAME: label" for a label not in the first column, "NAME: control"
//                            for a control not spanning the other three columns to the right edge
//   offColumns(p, g)         whether a pair leaves a two-column grid: the label not at its left
//                            edge, or the control not from the label's right to its right edge
#include <string>
#include <string_view>

namespace form_grid {

inline constexpr std::string_view helpers = R"js(
const pairs = (grid, from = 0) => {
  const cells = [...grid.children].slice(from), out = [];
  for (let i = 0; i + 1 < cells.length; i += 2) {
    out.push({name: cells[i].textContent, label: cells[i], control: cells[i + 1],
              l: cells[i].getBoundingClientRect(), c: cells[i + 1].getBoundingClientRect()});
  }
  return out;
};
const trackGridBreaks = (p, g) => {
  const out = [];
  if (!p.label.classList.contains('label') || Math.abs(p.l.left - g.left) > 1) out.push(p.name + ': label');
  if (!p.control.classList.contains('grid-track-span-3') || p.c.left < p.l.right || Math.abs(p.c.right - g.right) > 1)
    out.push(p.name + ': control');
  return out;
};
const offColumns = (p, g) =>
  Math.abs(p.l.left - g.left) > 1 || p.c.left < p.l.right - 1 || Math.abs(p.c.right - g.right) > 1;
)js";

inline std::string script(std::string_view body) { return std::string(helpers) + std::string(body); }

}  // namespace form_grid
