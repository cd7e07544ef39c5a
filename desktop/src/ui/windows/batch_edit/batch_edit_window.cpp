/*
 * Builds the Batch Edit Cues form once, together with the callback that closes its window, then
 * passes the store and that same body to the shared window frame on every render.
 */
#include "ui/windows/batch_edit/batch_edit_window.hpp"

#include <memory>

#include "reactive/component.hpp"
#include "reactive/hooks.hpp"
#include "ui/windows/batch_edit/batch_edit_body.hpp"
#include "ui/windows/frame/window_frame.hpp"
#include "webview_shell/desktop_context.hpp"

namespace tolvane::ui::windows::batch_edit {

reactive::Element batch_edit_window_root(const StoreWindowProps& props) {
    // Made once: the frame compares its body by identity, so the root's renders keep the form.
    const auto& body = reactive::use_hook([&] {
        // The window is held weakly because this callback lives inside the window's own tree; a
        // strong handle there could keep the window alive. Once the window has gone, the call does
        // nothing.
        reactive::Callback<> close = [window = std::weak_ptr(webview_shell::current_window_context())] {
            if (auto live = window.lock()) live->post_window_close(live->window_id());
        };
        return reactive::Element(reactive::component(batch_edit_body, BatchEditBodyProps{props.store, close}));
    });
    frame::WindowFrameProps frame_props;
    frame_props.store = props.store;
    frame_props.body = body;
    return reactive::Element(reactive::component(frame::window_frame, std::move(frame_props)));
}

}  // namespace tolvane::ui::windows::batch_edit
