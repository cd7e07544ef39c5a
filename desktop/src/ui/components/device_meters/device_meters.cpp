/*
 * Draws one block per listed meter device, with its heading, its channel meters and the faders of
 * the outputs that play into it, then a closing group for outputs that match no meter view. A
 * render first settles the instance's share of the viewer count, then reads the meter views and
 * the project's outputs through store lenses, filters the views into a list and builds keyed
 * children from it. Outputs and views are matched by comparing meter_device_id of the output with
 * the view's device_id.
 */
#include "ui/components/device_meters/device_meters.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "reactive/component.hpp"
#include "reactive/hooks.hpp"
#include "ui/components/device_meters/meter_channels.hpp"
#include "ui/components/device_meters/output_fader.hpp"
#include "ui/components/ui_names.hpp"

namespace tolvane::ui::components::device_meters {
namespace {

using engine::playback::MeterView;

// One instance's share of the level meters' viewer count; released with the instance.
class MeterSubscription {
public:
    MeterSubscription() = default;
    // A copy would carry subscribed_ along, and both destructors would then take one off the count
    // for a single share.
    MeterSubscription(const MeterSubscription&) = delete;
    MeterSubscription& operator=(const MeterSubscription&) = delete;
    ~MeterSubscription() {
        if (subscribed_) engine::playback::meter_controls().viewer_count.fetch_sub(1);
    }

    void follow(bool show_meters) {
        // Called on every render, so it acts on a change only: three renders in a row with meters
        // shown raise the count by one, not by three.
        if (show_meters == subscribed_) return;
        auto& controls = engine::playback::meter_controls();
        if (show_meters) {
            // The count goes up before the wake, so that meters woken by it already find the new
            // viewer.
            controls.viewer_count.fetch_add(1);
            // The meters would otherwise wait out a 500 ms tick before they start to move.
            controls.wake.notify();
        } else {
            controls.viewer_count.fetch_sub(1);
        }
        subscribed_ = show_meters;
    }

private:
    // Whether this instance is counted in viewer_count at present; it pairs each add with exactly
    // one subtract, here or in the destructor.
    bool subscribed_ = false;
};

bool named_by_any(const std::vector<engine::Output>& outputs, const std::string& device) {
    return std::any_of(outputs.begin(), outputs.end(),
                       [&](const engine::Output& o) { return meter_device_id(o) == device; });
}

// Gives a key to a node that is already built, such as a placeholder.
reactive::VNode keyed(reactive::VNode node, std::string key) {
    node.key = std::move(key);
    return node;
}

bool metered(const std::vector<MeterView>& views, const engine::Output& output) {
    const std::string device = meter_device_id(output);
    return std::any_of(views.begin(), views.end(), [&](const MeterView& v) { return v.device_id == device; });
}

}  // namespace

std::string meter_device_id(const engine::Output& output) {
    if (output.type == link_type) return std::string(link_meter_prefix) + output.device;
    return output.device;
}

reactive::Element device_meters(const DeviceMetersProps& props) {
    auto& subscription = reactive::use_hook([] { return std::make_shared<MeterSubscription>(); });
    // Runs ahead of the store check, so the count follows show_meters even on a render that ends
    // as a placeholder.
    subscription->follow(props.show_meters);
    if (!props.store) return reactive::placeholder();
    state::AppStore& store = *props.store;

    const auto views_lens = store.field(&state::GlobalStore::meter_views, state::StoreField::meter_views);
    const auto outputs_lens = store.project().field(&engine::project::Project::outputs, state::project_outputs_step);
    // The lambda's reference return type avoids copying the vector. The pointers gathered in
    // listed below point into this one, so it must stay unchanged until the render is done.
    const std::vector<MeterView>& views =
        views_lens.with([](const std::vector<MeterView>& v) -> const auto& { return v; });
    const std::vector<engine::Output>& outputs =
        outputs_lens.with([](const std::vector<engine::Output>& o) -> const auto& { return o; });

    // Both the lens and the key go by the output's position in the project's list: the output at
    // index 2 is "output-2" in whichever block it is drawn.
    const auto fader = [&](std::size_t index) {
        return reactive::component(output_fader, OutputFaderProps{&store, outputs_lens.at(index)},
                                   "output-" + std::to_string(index));
    };

    std::vector<const MeterView*> listed;
    for (const MeterView& view : views) {
        if (props.show_meters || named_by_any(outputs, view.device_id)) listed.push_back(&view);
    }

    // Every child keyed, so a device that comes or goes moves the other blocks instead of
    // rendering them all again.
    auto root = reactive::el("div").cls("output-meters vertical stretch-2");
    // The "empty" key is present in both branches, as the message or as a placeholder, so the root
    // keeps a child for it when the list fills or empties. The "meters" and "not-connected" keys
    // below work the same way.
    if (listed.empty()) {
        root.child(keyed(reactive::el("div")
                             .cls("horizontal")
                             .child(reactive::el("div").cls("label empty-state fill").text("No output devices"))
                             .child(props.children)
                             .build(),
                         "empty"));
    } else {
        root.child(keyed(reactive::placeholder(), "empty"));
    }

    for (std::size_t k = 0; k < listed.size(); ++k) {
        const MeterView& view = *listed[k];
        auto heading = reactive::el("div").cls("horizontal");
        // A flex item does not shrink below its content by default; min-width: 0 lifts that, so a
        // long device label can give way to what sits beside it.
        heading.child(reactive::el("div").cls("label fill").attr("style", "min-width: 0;").text(view.label));
        heading.child(k == 0 ? props.children.as_child() : reactive::placeholder());
        auto block = reactive::el("div").cls("meter-device").key("device-" + view.device_id);
        block.child(keyed(heading.build(), "heading"));
        block.child(props.show_meters ? reactive::component(meter_channels, MeterChannelsProps{view.channels}, "meters")
                                      : keyed(reactive::placeholder(), "meters"));
        if (props.show_faders) {
            for (std::size_t i = 0; i < outputs.size(); ++i) {
                // Several outputs may play into one device; each gets its own fader, in project
                // order.
                if (meter_device_id(outputs[i]) == view.device_id) block.child(fader(i));
            }
        }
        root.child(block);
    }

    // Tests against views rather than listed. For outputs this comes to the same, since a view
    // that an output names is listed in either mode, so an output missing from the blocks above is
    // one found here.
    if (props.show_faders &&
        std::any_of(outputs.begin(), outputs.end(), [&](const engine::Output& o) { return !metered(views, o); })) {
        auto block = reactive::el("div").cls("meter-device").key("not-connected");
        block.child(keyed(reactive::el("div").cls("label").text("Not connected").build(), "heading"));
        for (std::size_t i = 0; i < outputs.size(); ++i) {
            if (!metered(views, outputs[i])) block.child(fader(i));
        }
        root.child(block);
    } else {
        root.child(keyed(reactive::placeholder(), "not-connected"));
    }
    return root.build();
}

}  // namespace tolvane::ui::components::device_meters
