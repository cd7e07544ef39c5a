#pragma once
// The grid of pads: a list of rows laid out as large buttons, one `cue_pad` per row, either page
// by page in a fixed grid of columns x rows with a pager below (paged mode), or all at once in a
// strip whose column count follows the grid's measured width or a given number of rows (fill
// mode). It owns the one interaction that spans pads and the whole window: dragging a pad's time
// bar with the command key held seeks it, carries on outside the pad and ends wherever the
// pointer is released. Rows are known only by their id text, which finds the dragged row again
// at the release, so a seek lands on the right row even when rows moved meanwhile. Firing,
// stopping, seeking and paging go to the owner through the handlers.
//
// Generic over the record type (pad_traits.hpp): the desk shows its cues, the web remote its
// remote cues. Each grid installs the window input bridge under its own listener key and tells
// its element apart by a process-wide serial number ("pad-grid-{n}"). UI thread.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "components/pad_grid/cue_pad.hpp"
#include "reactive/callback.hpp"
#include "reactive/element.hpp"
#include "reactive/store.hpp"
#include "runtime/task.hpp"

namespace shared_ui::components {

// The owner's seek: (row position in `items`, fraction 0..1) -> the seek's completion. The grid
// keeps showing the released position on the pad until the completion ends, so the bar does not
// jump back before the seek has happened. Like reactive::Callback it compares by identity and
// `repoint` swaps the target of every copy; without a target a seek completes at once.
class SeekHandler {
public:
    using Function = std::function<runtime::Task<void>(std::size_t, double)>;

    SeekHandler() = default;
    template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, SeekHandler> && std::is_invocable_r_v<runtime::Task<void>, F&, std::size_t, double>)
        SeekHandler(F&& f)  // NOLINT: implicit, like reactive::Callback
        : cell_(std::make_shared<Cell>(Cell{std::make_shared<Function>(std::forward<F>(f))})) {}

    runtime::Task<void> operator()(std::size_t position, double fraction) const {
        std::shared_ptr<Function> target = cell_ ? cell_->target : nullptr;
        if (!target || !*target) return done();
        return (*target)(position, fraction);
    }
    void repoint(Function f) {
        if (!cell_) cell_ = std::make_shared<Cell>();
        cell_->target = std::make_shared<Function>(std::move(f));
    }
    friend bool operator==(const SeekHandler& a, const SeekHandler& b) { return a.cell_ == b.cell_; }

private:
    static runtime::Task<void> done() { co_return; }
    struct Cell {
        std::shared_ptr<Function> target;
    };
    std::shared_ptr<Cell> cell_;
};

template <PadTraits Traits>
struct PadGridProps {
    using Record = typename Traits::Record;

    reactive::Lens<std::vector<Record>> items;  // required: the whole row list
    std::vector<std::size_t> indices{};  // positions in `items` of the rows to show, in display order
    std::optional<std::vector<GroupEntry>> groups{};  // the badges' colours; none: no badges
    reactive::Element leading{};  // fill mode only: placed in the first cell (none when not ok())
    reactive::Callback<std::size_t> on_page{};   // asked to show this page
    reactive::Callback<std::size_t> on_play{};   // the row at this position in `items`
    reactive::Callback<std::size_t> on_stop{};
    SeekHandler on_seek{};
    std::size_t page = 0;  // clamped to the last page
    std::size_t columns = 4;  // paged mode; in fill mode with 2 or more rows, the fewest columns
    std::size_t rows = 4;
    std::size_t fill_rows = 1;  // fill mode; 0 counts as 1
    bool fill = false;

    friend bool operator==(const PadGridProps&, const PadGridProps&) = default;
};

template <PadTraits Traits>
reactive::Element pad_grid(const PadGridProps<Traits>& props);

// The pad view as the desk and the web remote show it: `grid` page by page in 4 x 4 pads, or for
// the pinned strip (`pinned`) every pad in one filled row inside a "pinned-strip" box. The
// caller sets the rows, handlers and page.
template <PadTraits Traits>
reactive::Element pad_view_grid(PadGridProps<Traits> grid, bool pinned);

}  // namespace shared_ui::components

#include "components/pad_grid/pad_grid_impl.hpp"
