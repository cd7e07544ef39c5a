// The remote's output volumes: one shared slider per output of the show, sending the output's new
// volume to the desk. An output whose volume the desk cannot give (not a finite number) shows its
// slider disabled at zero and sends nothing. Each slider says its output's gain in dB.
//
// A drag reports many values; each output keeps at most one request on the way and, while it is,
// only the newest value, which follows when the answer comes. So a drag on a slow network ends on
// the value the finger left, without queueing a request per pixel at a desk that refuses a second
// waiting action.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "components/slider/slider.hpp"
#include "reactive/component.hpp"
#include "reactive/component_hooks.hpp"
#include "reactive/hooks.hpp"
#include "screen_actions.hpp"
#include "utility/number_text.hpp"
#include "web_remote_ui/screens.hpp"

namespace web_remote::ui {
namespace {

// One output's sending: whether a request is on the way, and the value to send after it.
struct VolumeSend {
    bool sending = false;
    std::optional<double> next;
};

runtime::Task<void> send_volumes(RemoteApp* app, std::shared_ptr<VolumeSend> pending, std::string id, double volume) {
    for (;;) {
        // Named first: g++ 12 mishandles the destruction of a braced temporary inside a co_await
        // expression (the frame frees a pointer it never allocated).
        remote_protocol::RemoteAction action = remote_protocol::SetOutputVolume{id, volume};
        co_await send_action(app, std::move(action));
        if (!pending->next) {
            pending->sending = false;
            co_return;
        }
        volume = *std::exchange(pending->next, std::nullopt);
    }
}

// The slider says its level in dB over its right end, as the desk's output faders do; an output
// without a volume says none.
reactive::VNode output_row(const RemoteOutput& output, reactive::Callback<double> on_change) {
    shared_ui::components::SliderProps slider;
    slider.value = output.volume.value_or(0.0);
    slider.on_change = std::move(on_change);
    auto labelled = reactive::el("div");
    labelled.cls("slider-labeled fill")
        .child(reactive::component(shared_ui::components::default_slider, std::move(slider)))
        .child(output.volume ? reactive::el("div")
                                   .cls("slider-overlay-label db")
                                   .text(shared_ui::utility::fader_db_text(*output.volume))
                                   .build()
                             : reactive::placeholder());
    return reactive::el("div")
        .cls(output.volume ? "horizontal row-height" : "horizontal row-height disabled")
        .child(reactive::el("div").cls("label nowrap-elipsis").text(output.name))
        .child(labelled.build())
        .build();
}

// One output's row, keyed by its id: its sending state lasts as long as the output.
struct OutputRowProps {
    RemoteOutput output;
    friend bool operator==(const OutputRowProps&, const OutputRowProps&) = default;
};

reactive::Element output_volume_row(const OutputRowProps& props) {
    RemoteApp* app = reactive::try_use_context<RemoteApp>();
    reactive::Scope* scope = &page_scope();
    // The task holds the state too: it runs in the page's scope and may outlive the row.
    const auto& pending = reactive::use_hook([] { return std::make_shared<VolumeSend>(); });
    const bool enabled = props.output.volume.has_value();
    auto on_change = reactive::use_callback<double>([app, scope, pending, enabled, id = props.output.id](double v) {
        if (app == nullptr || !enabled) return;
        if (pending->sending) {
            pending->next = v;
            return;
        }
        pending->sending = true;
        scope->spawn(send_volumes(app, pending, id, v));
    });
    return reactive::Element(output_row(props.output, on_change));
}

struct OutputsBodyProps {
    friend bool operator==(const OutputsBodyProps&, const OutputsBodyProps&) = default;
};

reactive::Element outputs_body(const OutputsBodyProps&) {
    RemoteApp* app = reactive::try_use_context<RemoteApp>();
    if (app == nullptr) return reactive::placeholder();
    const std::vector<RemoteOutput> outputs =
        app->snapshot.lens().field(&RemoteSnapshot::outputs, snapshot_field::outputs).read();
    auto list = reactive::el("div");
    list.cls("output-volumes vertical padding");
    for (const RemoteOutput& output : outputs)
        list.child(reactive::component(output_volume_row, OutputRowProps{output}, output.id));
    return reactive::Element(list.build());
}

}  // namespace

// A component of its own, so that its hooks are its own wherever the root places it.
reactive::Element output_volumes() { return reactive::Element(reactive::component(outputs_body, OutputsBodyProps{})); }

}  // namespace web_remote::ui
