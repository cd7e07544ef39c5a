/*
 * Opens the main window's secondary windows and allows one opening of a kind at a time. Menu ids
 * go through menu_window_opener to open_menu_window; the other openers are callbacks that
 * window_openers builds from the roots it is given. An opener looks at the kind's stored handle,
 * takes its in-progress mark, builds a request and awaits open_and_keep, which stores the new
 * handle. The mark covers the wait, when the handle does not yet show the coming window.
 */
#include "ui/windows/main/window_openers.hpp"

#include <chrono>
#include <utility>

#include "core/log.hpp"
#include "engine/state/cue_list.hpp"
#include "reactive/component.hpp"
#include "ui/components/ui_names.hpp"
#include "ui/windows/main/log_target.hpp"
#include "ui/windows/main/quit_state.hpp"
#include "ui/windows/multitrack/open_multitrack_window.hpp"

namespace tolvane::ui::windows::main {

using frame::LogicalSize;
using frame::ReferenceWindow;

namespace {

// Holds a kind's in-progress mark from a successful exchange until it goes out of scope, which
// also happens when the opener's task is dropped at an await.
class OpeningMark {
public:
    // The exchange tests and sets in one step. If the mark was already set, the caller gets
    // nothing and the holder's mark stays as it was.
    static std::optional<OpeningMark> take(std::atomic<bool>& mark) {
        if (mark.exchange(true)) return std::nullopt;
        return OpeningMark(mark);
    }
    // Returning the mark inside an optional moves it. The source is emptied so that its destructor
    // does not clear the flag while the new owner still needs it.
    OpeningMark(OpeningMark&& other) noexcept : mark_(std::exchange(other.mark_, nullptr)) {}
    OpeningMark& operator=(OpeningMark&&) = delete;
    ~OpeningMark() {
        if (mark_) mark_->store(false);
    }

private:
    explicit OpeningMark(std::atomic<bool>& mark) : mark_(&mark) {}
    std::atomic<bool>* mark_;
};

// The one place that ties a kind to its handle in the store. Openers peek through the lens to find
// a live window, and open_and_keep writes through it, so both use the same field.
reactive::Lens<state::WindowHandle> handle_field(state::AppStore& store, SecondaryWindow kind) {
    using state::GlobalStore;
    using state::StoreField;
    switch (kind) {
        case SecondaryWindow::send_project: return store.field(&GlobalStore::send_window, StoreField::send_window);
        case SecondaryWindow::batch_edit: return store.field(&GlobalStore::batch_edit_window, StoreField::batch_edit_window);
        case SecondaryWindow::clock: return store.field(&GlobalStore::clock_window, StoreField::clock_window);
        case SecondaryWindow::cue_text: return store.field(&GlobalStore::cue_text_window, StoreField::cue_text_window);
        case SecondaryWindow::edit_cue: return store.field(&GlobalStore::edit_cue_window, StoreField::edit_cue_window);
        case SecondaryWindow::edit_cue_text:
            return store.field(&GlobalStore::cue_text_editor_window, StoreField::cue_text_editor_window);
        case SecondaryWindow::import_cues: return store.field(&GlobalStore::import_window, StoreField::import_window);
    }
    return store.field(&GlobalStore::send_window, StoreField::send_window);
}

// Opens the window and, when the shell created it, lists it for the quit flow and keeps its
// handle; answers whether it was created.
runtime::Task<bool> open_and_keep(state::AppStore* store, Windows windows, SecondaryWindow kind,
                                  frame::WindowRequest request, std::optional<ReferenceWindow> centre_over) {
    auto opened = co_await windows->open(std::move(request), centre_over);
    // When creation fails, neither the id list nor the handle changes, and a later request can try
    // again.
    if (!opened) co_return false;
    secondary_window_ids().push_back(opened->id);
    // Written while the calling opener still holds its mark, so a second request meets either the
    // mark or the live handle, with no gap between them.
    handle_field(*store, kind).write(opened->handle);
    co_return true;
}

struct MenuWindowValues {
    const char* title;
    LogicalSize size;
    bool dialog;  // sized and centred against the main window, focused, brought forward when open
};

// The default branch serves the cue text window; open_menu_window turns away the kinds that have
// no menu entry before it calls this.
MenuWindowValues menu_window_values(SecondaryWindow kind) {
    switch (kind) {
        case SecondaryWindow::send_project: return {"Send Project", {560, 420}, true};
        case SecondaryWindow::batch_edit: return {"Batch Edit Cues", {900, 600}, true};
        case SecondaryWindow::clock: return {"Clock", {500, 166}, false};
        default: return {"Cue Text", {500, 166}, false};
    }
}

}  // namespace

// Builds a request that fits and centres on the reference window. The size passed in also becomes
// the minimum size, and is not adjusted to the reference.
frame::WindowRequest centred_request(frame::WindowSystem& windows, ReferenceWindow reference, std::string title,
                                     LogicalSize size, reactive::VNode root) {
    frame::WindowRequest request;
    request.title = std::move(title);
    request.size = size;
    request.min_size = size;
    request.root = std::move(root);
    // Without geometry the request keeps the plain size and carries no position. With it, the size
    // is settled first, because the centred position is computed from the adjusted size.
    if (auto geometry = windows.geometry(reference)) {
        request.size = frame::size_from_reference(*geometry, size);
        request.position = frame::position_centred_on(*geometry, request.size);
    }
    return request;
}

// One flag per kind for the whole process, indexed by the enumerator's value. The seven entries
// match the seven kinds in handle_field; a further kind needs a larger array, or its index runs
// past the end.
std::atomic<bool>& opening_mark(SecondaryWindow kind) {
    static std::atomic<bool> marks[7];
    return marks[static_cast<std::size_t>(kind)];
}

// Maps the four menu ids that open a window. Any other id gives an empty result, which
// menu_window_opener ignores, so it can be handed ids of unrelated commands.
std::optional<SecondaryWindow> menu_window_of(std::string_view id) {
    if (id == "file_send") return SecondaryWindow::send_project;
    if (id == "file_batch_edit") return SecondaryWindow::batch_edit;
    if (id == "view_clock_window") return SecondaryWindow::clock;
    if (id == "view_cue_text_window") return SecondaryWindow::cue_text;
    return std::nullopt;
}

// Opens one of the four menu windows. `store` and `windows` are parameters and not captures, so
// they stay in the task's frame across the await.
runtime::Task<void> open_menu_window(SecondaryWindow kind, state::AppStore* store, Windows windows, StoreWindowRoot root) {
    if (kind != SecondaryWindow::send_project && kind != SecondaryWindow::batch_edit && kind != SecondaryWindow::clock &&
        kind != SecondaryWindow::cue_text)
        co_return;
    // The list may have emptied since the command looked.
    if (kind == SecondaryWindow::batch_edit && store->peek().project.cues.empty()) co_return;
    const MenuWindowValues values = menu_window_values(kind);
    // The handle is weak: a window that is gone fails to lock, and a new one is opened. Of the
    // live ones, only the dialogs are brought forward; an open clock or cue text window is left as
    // it is.
    if (auto open = handle_field(*store, kind).peek().lock()) {
        if (values.dialog) open->reveal();
        co_return;
    }
    // No await lies between the handle check and this line, so the task cannot be suspended
    // between the two.
    auto mark = OpeningMark::take(opening_mark(kind));
    if (!mark) co_return;
    auto body = reactive::component(root, StoreWindowProps{store});
    if (values.dialog) {
        auto request = centred_request(*windows, ReferenceWindow::main, values.title, values.size, std::move(body));
        co_await open_and_keep(store, windows, kind, std::move(request), ReferenceWindow::main);
    } else {
        // The clock and cue text windows are not measured against the main window: they open at
        // 500 by 166, which is also their minimum, with no position requested.
        frame::WindowRequest request;
        request.title = values.title;
        request.size = values.size;
        request.min_size = values.size;
        // Asks for no focus, so that opening a display window need not take the keyboard from the
        // window in use.
        request.focused = false;
        request.root = std::move(body);
        co_await open_and_keep(store, windows, kind, std::move(request), std::nullopt);
    }
}

// Opens the editor for the cue at a list position, replacing an editor that is open and idle. An
// editor with a running job is revealed instead, and the new request is dropped.
runtime::Task<void> open_edit_cue_window(state::AppStore* store, Windows windows, CueWindowRoot root,
                                         std::uint64_t index, std::shared_ptr<const MainWindowLinks> links) {
    // The position is turned into an id at once. The window keeps the id, which still names the
    // same cue after the list is reordered; a position without a cue opens nothing.
    auto id = state::cue_id_at(*store, index);
    if (!id) co_return;
    // Taken before the old window is closed, so a request that arrives during another opening
    // returns here and closes nothing.
    auto mark = OpeningMark::take(opening_mark(SecondaryWindow::edit_cue));
    if (!mark) co_return;
    if (auto open = handle_field(*store, SecondaryWindow::edit_cue).peek().lock()) {
        // A running job shows its progress there: the window stays and the request is dropped.
        if (edit_cue_busy().load()) {
            open->reveal();
            co_return;
        }
        // Posted ahead of the new window, so the shell closes the old one first.
        open->close();
    }
    const auto start = std::chrono::steady_clock::now();
    // The links travel in the component's props, which gives the window its own share of them.
    auto request = centred_request(*windows, ReferenceWindow::main, "Edit Cue", {1024, 640},
                                   reactive::component(root, CueWindowProps{*id, store, std::move(links)}));
    co_await open_and_keep(store, windows, SecondaryWindow::edit_cue, std::move(request), ReferenceWindow::main);
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    TLOG_INFO(log_target, "edit cue window created in {} ms", elapsed.count());
}

// Opens the text editor for one cue. The id is taken by value because the task may outlive the
// string it was called with.
runtime::Task<void> open_edit_cue_text_window(std::string cue_id, state::AppStore* store, Windows windows,
                                              CueWindowRoot root, bool from_main) {
    if (store->peek().project.cues.empty()) co_return;
    auto mark = OpeningMark::take(opening_mark(SecondaryWindow::edit_cue_text));
    if (!mark) co_return;
    // The open editor got its cue id in its props when it was created, so it is replaced rather
    // than pointed at another cue.
    if (auto open = handle_field(*store, SecondaryWindow::edit_cue_text).peek().lock()) open->close();
    // From the main window the editor centres on that window; from the Edit Cue window's link,
    // where `from_main` is false, it centres on the window that called.
    const ReferenceWindow reference = from_main ? ReferenceWindow::main : ReferenceWindow::caller;
    auto request = centred_request(*windows, reference, "Edit cue text", {800, 400},
                                   reactive::component(root, CueWindowProps{std::move(cue_id), store, nullptr}));
    co_await open_and_keep(store, windows, SecondaryWindow::edit_cue_text, std::move(request), reference);
}

// Shows the pending import. A window that is already open is revealed and not rebuilt, unlike the
// two cue editors, which close the old one.
runtime::Task<void> open_import_cues_window(state::AppStore* store, state::ImportLens imports, Windows windows,
                                            ImportWindowRoot root) {
    const auto& pending = imports.peek().imported;
    // Without a pending import there is neither a title nor anything to list, so no window is
    // opened.
    if (!pending) co_return;
    if (auto open = handle_field(*store, SecondaryWindow::import_cues).peek().lock()) {
        open->reveal();
        co_return;
    }
    auto mark = OpeningMark::take(opening_mark(SecondaryWindow::import_cues));
    if (!mark) co_return;
    auto request = centred_request(*windows, ReferenceWindow::main, "Import cues from " + pending->first.settings.name,
                                   {900, 600}, reactive::component(root, ImportWindowProps{store, imports}));
    co_await open_and_keep(store, windows, SecondaryWindow::import_cues, std::move(request), ReferenceWindow::main);
}

// Builds the callbacks for the roots that are set. A missing root leaves its callback empty, so
// callers must test a callback before they call it. The store and scope are held by address and
// must outlive the callbacks.
WindowOpeners window_openers(state::AppStore& store, state::ImportLens imports, reactive::Scope& scope, Windows windows,
                             const SecondaryWindowRoots& roots) {
    WindowOpeners openers;
    if (roots.edit_cue) {
        // One set of links is made here and shared by every Edit Cue window opened through this
        // callback.
        auto links = std::make_shared<MainWindowLinks>();
        // The same flag that open_edit_cue_window reads, so a job marked through the links keeps
        // its window from being replaced.
        links->busy = &edit_cue_busy();
        if (roots.edit_cue_text) {
            // Run by the Edit Cue window as its own task: it is measured against that window, and
            // its in-progress mark is released also when that window closes while it waits.
            links->open_cue_text = [store = &store, windows, root = roots.edit_cue_text](std::string cue_id) {
                return open_edit_cue_text_window(std::move(cue_id), store, windows, root, false);
            };
        }
        // Set only when an equaliser opener was supplied; otherwise the link stays empty.
        if (roots.open_eq) {
            links->open_eq = [store = &store, windows, open = roots.open_eq](components::eq_editor::EqTarget target) {
                return open(store, windows, std::move(target));
            };
        }
        // Run by the Edit Cue window as its own task, for files picked into its cue. The window
        // system is held weakly: the links live in the windows' requests.
        links->open_multitrack = [store = &store, system = std::weak_ptr<frame::WindowSystem>(windows)](
                                     std::vector<std::filesystem::path> files, std::string target_cue_id) {
            return multitrack::open_multitrack_window(store, system.lock(), std::move(files), std::move(target_cue_id),
                                                      false);
        };
        // The links become const here, once all of them are filled in. Assign any new link before
        // this point.
        openers.edit_cue = [store = &store, &scope, windows, root = roots.edit_cue,
                            links = std::shared_ptr<const MainWindowLinks>(std::move(links))](std::uint64_t index) {
            scope.spawn(open_edit_cue_window(store, windows, root, index, links));
        };
    }
    if (roots.edit_cue_text) {
        openers.edit_cue_text = [store = &store, &scope, windows, root = roots.edit_cue_text](const std::string& id) {
            // The id is copied into the task's parameter, so the caller's reference need not
            // outlast this call.
            scope.spawn(open_edit_cue_text_window(id, store, windows, root, true));
        };
    }
    if (roots.import_cues) {
        openers.import_cues = [store = &store, imports, windows, root = roots.import_cues] {
            // Returned to the caller and not spawned on the scope, so whoever asks for the import
            // window decides how the task runs.
            return open_import_cues_window(store, imports, windows, root);
        };
    }
    return openers;
}

std::function<void(const std::string& id)> menu_window_opener(state::AppStore& store, reactive::Scope& scope,
                                                              Windows windows, const SecondaryWindowRoots& roots) {
    // The roots are copied into the callback, so the caller's struct may go away; the store and
    // scope must stay.
    return [store = &store, &scope, windows, roots](const std::string& id) {
        const auto kind = menu_window_of(id);
        if (!kind) return;
        StoreWindowRoot root = nullptr;
        switch (*kind) {
            case SecondaryWindow::send_project: root = roots.send_project; break;
            case SecondaryWindow::batch_edit: root = roots.batch_edit; break;
            case SecondaryWindow::clock: root = roots.clock; break;
            case SecondaryWindow::cue_text: root = roots.cue_text; break;
            default: break;
        }
        // A kind without a root does nothing, so a menu entry can exist before its window is
        // supplied.
        if (root) scope.spawn(open_menu_window(*kind, store, windows, root));
    };
}

}  // namespace tolvane::ui::windows::main
