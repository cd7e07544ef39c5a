#include "ui/windows/multitrack/multitrack_window.hpp"

#include "reactive/component.hpp"
#include "reactive/hooks.hpp"
#include "ui/windows/frame/window_frame.hpp"
#include "ui/windows/main/quit_state.hpp"

namespace tolvane::ui::windows::multitrack {

reactive::Element multitrack_window(const MultitrackWindowProps& props) {
    // Made once: the frame compares its body by identity.
    const auto& body =
        reactive::use_hook([&] { return reactive::Element(reactive::component(multitrack_body, props)); });
    frame::WindowFrameProps frame_props;
    frame_props.store = props.store;
    frame_props.body = body;
    // The close button waits for a running split; closing otherwise stops it.
    frame_props.busy_flag = &main::multitrack_busy();
    return reactive::Element(reactive::component(frame::window_frame, std::move(frame_props)));
}

}  // namespace tolvane::ui::windows::multitrack
