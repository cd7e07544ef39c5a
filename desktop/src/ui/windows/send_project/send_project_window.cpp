/*
 * Puts the send body into the shared window frame with dropdown lists turned off, and hands the
 * body the listener options from the context when an override is provided there.
 */
#include "ui/windows/send_project/send_project_window.hpp"

#include "reactive/component.hpp"
#include "reactive/hooks.hpp"
#include "ui/windows/frame/window_frame.hpp"
#include "ui/windows/send_project/send_project_body.hpp"

namespace tolvane::ui::windows::send_project {

reactive::Element send_project_window(const StoreWindowProps& props) {
    const auto* override_options = reactive::try_use_context<SendDiscoveryOverride>();
    // Made once: the frame compares its body by identity, so the root's renders keep the body's state.
    const auto& body = reactive::use_hook([&] {
        // Evaluated once with the body, so an override has to be in place before the first render.
        // Without one the pointer is null, and the listener falls back to its default options.
        SendProjectBodyProps body_props{props.store, override_options ? override_options->options : nullptr};
        return reactive::Element(reactive::component(send_project_body, std::move(body_props)));
    });
    frame::WindowFrameProps frame_props;
    frame_props.store = props.store;
    frame_props.body = body;
    frame_props.dropdowns = false;
    return reactive::Element(reactive::component(frame::window_frame, std::move(frame_props)));
}

}  // namespace tolvane::ui::windows::send_project
