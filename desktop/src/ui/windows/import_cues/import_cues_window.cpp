#include "ui/windows/import_cues/import_cues_window.hpp"

#include <optional>
#include <string>
#include <utility>

#include "reactive/component.hpp"
#include "reactive/hooks.hpp"
#include "ui/components/ui_names.hpp"
#include "ui/windows/frame/window_frame.hpp"
#include "ui/windows/import_cues/import_cues_body.hpp"

namespace tolvane::ui::windows::import_cues {

reactive::Element import_cues_window(const ImportWindowProps& props) {
    const auto pending = props.imports.field(&state::ImportStore::imported, 0);
    // The body is keyed by the pending file, so another file starts with fresh picks and mappings.
    const std::optional<std::string> file = pending.with([](const auto& held) {
        return held ? std::optional(held->second.string()) : std::nullopt;
    });
    // Kept while the file stays: the frame compares its body by identity.
    struct Body {
        std::optional<std::string> file;
        reactive::Element element;
    };
    auto& body = reactive::use_hook([] { return Body{}; });
    if (!body.element.ok() || body.file != file) {
        body.file = file;
        body.element = file ? reactive::Element(reactive::component(
                                  import_cues_body, ImportCuesBodyProps{props.store, props.imports}, *file))
                            : reactive::Element(reactive::placeholder());
    }
    frame::WindowFrameProps frame_props;
    frame_props.store = props.store;
    frame_props.body = body.element;
    // The listeners are off the page by now; dropping the project lets the next import start.
    frame_props.on_teardown = [imports = props.imports] {
        imports.update([](state::ImportStore& held) { held.imported.reset(); });
    };
    return reactive::Element(reactive::component(frame::window_frame, std::move(frame_props)));
}

}  // namespace tolvane::ui::windows::import_cues
