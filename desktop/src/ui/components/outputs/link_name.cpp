#include "ui/components/outputs/link_name.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

#include "components/text_input/text_input.hpp"
#include "engine/link/link_rename.hpp"
#include "engine/link/peer_registry.hpp"
#include "engine/text.hpp"
#include "reactive/component.hpp"
#include "reactive/component_hooks.hpp"
#include "reactive/hooks.hpp"
#include "runtime/time.hpp"
#include "ui/components/ui_names.hpp"

namespace tolvane::ui::components::outputs {
namespace {

namespace link = engine::link;
using namespace std::chrono_literals;

constexpr auto refresh_period = 250ms;
// How long after an edit the field keeps what the operator typed over what the peer announces.
constexpr auto quiet_after_edit = 2s;

struct NameRow {
    std::string device;  // of the latest render
    // The name last taken from the peer or last sent to it.
    std::string known_name;
    std::optional<runtime::TimePoint> last_edit;
    reactive::Signal<std::string> field;  // what the field shows
};

std::optional<std::string> announced_name(std::string_view device, runtime::TimePoint now) {
    auto peer = link::recent_link_peer(link::link_peer_registry(), link::peer_key_of_device(device), now);
    if (!peer) return std::nullopt;
    return std::move(peer->name);
}

bool quiet(const NameRow& row, runtime::TimePoint now) {
    // An edit stamped later than now is not old enough.
    return !row.last_edit || (*row.last_edit < now && now - *row.last_edit > quiet_after_edit);
}

runtime::Task<void> follow_peer_name(std::shared_ptr<NameRow> row) {
    const runtime::Clock& clock = runtime::UiExecutor::current().clock();
    for (;;) {
        co_await runtime::sleep(refresh_period);
        const runtime::TimePoint now = clock.now();
        if (!quiet(*row, now)) continue;
        const auto name = announced_name(row->device, now);
        if (!name || name->empty() || *name == row->known_name) continue;
        row->known_name = *name;
        row->field.write(*name);
    }
}

}  // namespace

reactive::Element link_name(const LinkNameProps& props) {
    const runtime::Clock* clock = &reactive::current_scope().executor().clock();
    const auto& row = reactive::use_hook([&] {
        const std::string initial = announced_name(props.device, clock->now()).value_or("");
        auto made = std::make_shared<NameRow>(NameRow{props.device, initial, std::nullopt, reactive::Signal(initial)});
        reactive::spawn(follow_peer_name(made));
        return made;
    });
    row->device = props.device;

    const auto on_input = reactive::use_callback<std::string>([row, clock](std::string text) {
        row->last_edit = clock->now();
        // Sent at every keystroke, without the blanks around it; the field keeps them.
        const std::string_view name = engine::trim_unicode_space(text);
        link::send_link_rename(row->device, name);
        if (!name.empty()) row->known_name = std::string(name);
        row->field.write(std::move(text));
    });

    controls::TextInputProps field;
    field.value = row->field.read();
    field.on_input = on_input;
    // The peer's name must not jump into the field under the operator's fingers.
    field.hold_while_typing = true;
    return reactive::el("div")
        .style("display", "contents")
        .child(reactive::el("div").cls("label").text("Name"))
        .child(reactive::component(controls::text_input, std::move(field)));
}

}  // namespace tolvane::ui::components::outputs
