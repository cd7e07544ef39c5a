/*
 * Lets one request at a time through to the window system, using a process-wide mark that stays
 * set across the await. The request then looks up the window recorded in the store, closes it or
 * gives way to its running split, and opens the new one. Once that succeeds, the id and handle are
 * recorded before the mark clears, so the next request finds this window.
 */
#include "ui/windows/multitrack/open_multitrack_window.hpp"

#include <utility>

#include "engine/state/notifications.hpp"
#include "reactive/component.hpp"
#include "ui/components/ui_names.hpp"
#include "ui/windows/frame/window_geometry.hpp"
#include "ui/windows/main/quit_state.hpp"
#include "ui/windows/multitrack/multitrack_window.hpp"

namespace tolvane::ui::windows::multitrack {

namespace {

// Holds the in-progress mark from a successful exchange to the end of the request, also when its
// task is dropped at an await.
class MarkHold {
public:
    // Takes over a mark that is already set; it doesn't set it itself.
    explicit MarkHold(std::atomic<bool>& mark) : mark_(&mark) {}
    // A copy would clear the mark when it went away, while the request was still running.
    MarkHold(const MarkHold&) = delete;
    ~MarkHold() { mark_->store(false); }

private:
    std::atomic<bool>* mark_;
};

constexpr frame::LogicalSize window_size{720, 520};
constexpr frame::LogicalSize window_min_size{560, 360};

}  // namespace

std::atomic<bool>& multitrack_opening_mark() {
    static std::atomic<bool> mark{false};
    return mark;
}

runtime::Task<void> open_multitrack_window(state::AppStore* store, std::shared_ptr<frame::WindowSystem> windows,
                                           std::vector<std::filesystem::path> files,
                                           std::optional<std::string> target_cue, bool from_dezuvodo) {
    if (files.empty() || !windows) co_return;
    if (multitrack_opening_mark().exchange(true)) co_return;
    // Must come after the exchange: built earlier, it would clear another request's mark when this
    // one is dropped.
    MarkHold hold(multitrack_opening_mark());
    const auto handle = store->field(&state::GlobalStore::multitrack_window, state::StoreField::multitrack_window);
    if (auto open = handle.peek().lock()) {
        if (main::multitrack_busy().load()) {
            open->reveal();
            state::push_notification(*store, state::NotificationLevel::Warning,
                                     "A recording is being split; pick again once it's done.");
            co_return;
        }
        // Posted ahead of the new window, so the shell closes the old one first.
        open->close();
    }
    frame::WindowRequest request;
    // `target_cue` is moved into the props further down, so the title has to be chosen before
    // that.
    request.title = target_cue ? "Add Multitrack" : "Add Multitrack Cue";
    request.size = window_size;
    request.min_size = window_min_size;
    if (auto geometry = windows->geometry(frame::ReferenceWindow::main)) {
        request.position = frame::position_centred_on(*geometry, window_size);
    }
    request.root = reactive::component(
        multitrack_window, MultitrackWindowProps{store, std::move(files), std::move(target_cue), from_dezuvodo});
    auto opened = co_await windows->open(std::move(request), frame::ReferenceWindow::main);
    // On failure the store's handle is left as it was, and `hold` still clears the mark.
    if (!opened) co_return;
    main::secondary_window_ids().push_back(opened->id);
    handle.write(opened->handle);
}

}  // namespace tolvane::ui::windows::multitrack
