/*
 * Builds the status bar from store fields read during the render and from two signals, the server
 * report and the address text, which a background loop refreshes. The loop is spawned from a hook
 * and alternates a quick read of the server's atomics with an interface listing on the blocking
 * pool. The warning flags and the cue count come through memos. The two buttons on the right act
 * on the store: one files a request to restart the discovery broadcast, the other restarts the
 * server, with clicks queued behind a shared mutex.
 */
#include "ui/components/bottom_bar/bottom_bar.hpp"

#include <chrono>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "assets/assets.hpp"
#include "components/button/button.hpp"
#include "components/error_icon/error_icon.hpp"
#include "components/tooltip/tooltip.hpp"
#include "engine/blocking_jobs.hpp"
#include "engine/state/remote_server.hpp"
#include "engine/state/selection.hpp"
#include "reactive/component.hpp"
#include "reactive/component_hooks.hpp"
#include "reactive/hooks.hpp"
#include "runtime/mutex.hpp"
#include "runtime/time.hpp"
#include "ui/components/bottom_bar/error_tally.hpp"
#include "ui/components/ui_names.hpp"

namespace tolvane::ui::components::bottom_bar {
namespace {

using shared_ui::components::ButtonProps;
using shared_ui::components::FlatStyle;
using shared_ui::components::IndicatorSeverity;
using shared_ui::components::RowIndicator;

// The pause between two rounds, not a fixed rate: the time of the listing comes on top, so a
// listing of 200 ms gives a round of about 1.2 s.
constexpr auto refresh_period = std::chrono::seconds(1);

// What the task reads of the remote server's thread. The broadcast counts as off while the
// server does not run, whatever its thread wrote last.
struct ServerReport {
    // These defaults are what the bar's first render shows, before the task has made its first
    // report.
    state::DiscoveryStatus broadcast = state::DiscoveryStatus::Off;
    bool port_needs_privilege = false;
    // set_if_different needs this comparison to recognise a report that says nothing new.
    friend bool operator==(const ServerReport&, const ServerReport&) = default;
};

// How many cues the list shows under the group tab (all of them without one).
std::uint64_t visible_cue_count(state::AppStore& store) {
    (void)store.active_group().read();
    // The read above drops its value but subscribes the memo to the group tab, so a change of tab
    // counts again. The total is used as a row index one past the last cue: the visible row it
    // maps to is the number of visible cues. With 10 cues of which 4 are in the group, the result
    // is 4.
    const std::uint64_t total = store.cues().with([](const std::vector<engine::Cue>& cues) { return cues.size(); });
    return state::visible_row_index(store, total);
}

// Only exactly one takes the singular, so an empty list reads "0 cues".
std::string cue_count_text(std::uint64_t count) { return count == 1 ? "1 cue" : fmt::format("{} cues", count); }

std::string analysis_text(std::uint64_t count) {
    return count == 1 ? "Analyzing 1 file\u2026" : fmt::format("Analyzing {} files\u2026", count);
}

// Runs in the task, outside a render, so it peeks at the store instead of subscribing. Changes
// reach the bar through the signal the report is written to.
ServerReport read_server_report(const state::AppStore& store) {
    const state::GlobalStore& now = store.peek();
    const auto& discovery = *now.discovery;
    ServerReport report;
    if (now.remote_server_running) report.broadcast = static_cast<state::DiscoveryStatus>(discovery.status.load());
    // Taken over even while the server is not running, as that is the only case in which
    // server_tooltip mentions it.
    report.port_needs_privilege = discovery.port_needs_privilege.load() != 0;
    return report;
}

// Runs on the blocking pool, so it works on its lister alone and touches neither the store nor the
// signals.
std::string list_with(const std::shared_ptr<const engine::timecode::InterfaceLister>& lister) {
    return collect_ipv4_addresses(*lister);
}

// Loops without an exit and is ended from outside, while it waits at one of its two co_awaits. The
// store is held by reference and has to outlive the task; the signals and the lister are held by
// value.
runtime::Task<void> list_network_addresses(state::AppStore& store, reactive::Signal<ServerReport> server,
                                           reactive::Signal<std::string> addresses,
                                           std::shared_ptr<const engine::timecode::InterfaceLister> lister) {
    for (;;) {
        // Written before the listing starts, so a slow interface query does not hold back the
        // state of the broadcast button.
        server.set_if_different(read_server_report(store));
        // The job owns its lister: a bar removed mid-listing drops the result, not the lister.
        // (A job built by bind_front: g++ 12 destroys a capturing lambda temporary of a co_await
        // expression twice.)
        std::optional<std::string> listed = co_await engine::run_blocking(std::bind_front(&list_with, lister));
        // A job that brings no result clears the text, as a failed listing does, so old addresses
        // do not stay on screen.
        addresses.set_if_different(listed.value_or(std::string()));
        co_await runtime::sleep(refresh_period);
    }
}

// A restart begun while another still waits for the old server would stop that same old server
// and start a second new one beside the first, which nothing would ever stop: each click waits for
// the one before.
runtime::Task<void> restart_in_turn(std::shared_ptr<runtime::Mutex> turn, state::AppStore& store) {
    // The lock is a local of the coroutine and so is held across the restart below until that has
    // finished. Taking the mutex as a shared pointer by value keeps it alive for as long as a
    // click still waits or holds it.
    auto held = co_await turn->lock();
    co_await state::restart_remote_server(store);
}

reactive::VNode error_icon(std::string_view icon, IndicatorSeverity severity, std::string_view text) {
    return reactive::component(shared_ui::components::error_icon,
                               RowIndicator{&shared_ui::asset(icon), severity, text});
}

reactive::VNode error_row(const ErrorFlags& flags, std::uint64_t analyzing) {
    // With nothing to warn of the whole row is left out, rather than placed as an empty box.
    if (!flags.files_missing && !flags.outputs_unavailable && !flags.outputs_on_backup && analyzing == 0) {
        return reactive::placeholder();
    }
    reactive::VNode output = reactive::placeholder();
    // Both output warnings share one slot and the error wins: with one cue lacking an output and
    // another on its backup, only the error shows. The backup warning appears once the first is
    // resolved.
    if (flags.outputs_unavailable) {
        output = error_icon("icons/volume-x.svg", IndicatorSeverity::Error, "Some output devices unavailable");
    } else if (flags.outputs_on_backup) {
        output = error_icon("icons/volume-x.svg", IndicatorSeverity::Warning,
                            "Some outputs playing through backup devices");
    }
    return reactive::el("div")
        .cls("error-icons-row inline")
        .child(flags.files_missing
                   ? error_icon("icons/file-x.svg", IndicatorSeverity::Error, "Some audio files not found")
                   : reactive::placeholder())
        .child(std::move(output))
        .child(analyzing > 0 ? error_icon("icons/telescope.svg", IndicatorSeverity::Warning, "Analyzing audio files")
                             : reactive::placeholder())
        .build();
}

// A running broadcast has the plain look and therefore no class.
std::string_view broadcast_class(state::DiscoveryStatus status) {
    switch (status) {
        case state::DiscoveryStatus::Failed: return "broadcast-failed";
        case state::DiscoveryStatus::Off: return "broadcast-off";
        case state::DiscoveryStatus::Running: break;
    }
    return "";
}

// Off is the one state whose text offers no click. It is also what the report holds whenever the
// server is not running.
std::string_view broadcast_tooltip(state::DiscoveryStatus status) {
    switch (status) {
        case state::DiscoveryStatus::Running: return "Discovery broadcast running, click to restart";
        case state::DiscoveryStatus::Failed: return "Discovery broadcast failed, click to restart";
        case state::DiscoveryStatus::Off: break;
    }
    return "Discovery broadcast off";
}

// Linux lets only privileged programs bind ports below 1024; the server reports that case so the
// operator learns why a click does not bring it back.
std::string server_tooltip(bool running, bool enabled, std::uint16_t port, bool needs_privilege) {
    // The first match wins, so the order matters: a privilege report left from an earlier attempt
    // is not shown for a running or a disabled server. Enabled but stopped on port 80 with the
    // report set gives "Port 80 needs privileges…".
    if (running) return fmt::format("Web server running at port {}", port);
    if (!enabled) return "Web server disabled in Settings > Remote";
    if (needs_privilege) return fmt::format("Port {} needs privileges: change Server Port in Settings > Remote", port);
    return "Click to restart web server";
}

reactive::VNode icon_button(std::string_view icon, std::string tooltip, reactive::EventHandler onclick) {
    ButtonProps button;
    button.flat = FlatStyle::FlatMini;
    button.icon = &shared_ui::asset(icon);
    button.tooltip = std::move(tooltip);
    button.onclick = std::move(onclick);
    return reactive::component(shared_ui::components::default_button, std::move(button));
}

}  // namespace

std::string collect_ipv4_addresses(const engine::timecode::InterfaceLister& list_interfaces) {
    const auto listed = list_interfaces();
    if (!listed) return {};
    std::string text;
    for (const engine::timecode::AdapterAddress& entry : *listed) {
        // The dot in the prefix keeps the match to the whole first number of the address.
        if (!entry.ipv4 || entry.address.starts_with("127.")) continue;
        // The separator goes in front of an entry once there is text, so skipped entries leave no
        // stray comma: loopback, A, an IPv6 address, B gives "A, B".
        if (!text.empty()) text += ", ";
        text += entry.address;
    }
    return text;
}

reactive::Element bottom_bar(const BottomBarProps& props) {
    // The store pointer defaults to null and is followed at once, so the caller must set it. The
    // memos and handlers keep this reference beyond the render, so the store must outlive the bar.
    state::AppStore& store = *props.store;
    auto addresses = reactive::use_signal(std::string());
    auto server = reactive::use_signal(ServerReport{});
    // The tally lives with the bar: a write to one cue re-examines that cue alone.
    const auto& tally = reactive::use_hook([] { return std::make_shared<ErrorTally>(); });
    // The memo captures the shared pointer, so the tally keeps its shares from one run to the next
    // while the bar sees only the three flags.
    auto flags = reactive::use_memo([&store, tally] { return tally->update(store); });
    auto cue_count = reactive::use_memo([&store] { return visible_cue_count(store); });
    // The initialiser runs at the first render only, which gives the bar a single task. A
    // different list_interfaces passed to a later render is not picked up.
    reactive::use_hook([&] {
        auto lister = props.list_interfaces;
        if (!lister) lister = std::make_shared<const engine::timecode::InterfaceLister>(engine::timecode::list_system_adapters);
        return reactive::spawn(list_network_addresses(store, server, addresses, std::move(lister)));
    });
    // The request is taken by the server thread at its next broadcast tick, whatever the state.
    const auto restart_broadcast = reactive::use_event_handler([&store](reactive::Event&) {
        state::request_discovery_restart(store);
    });
    // One mutex for the life of the bar. Made anew in each render, it would not make a click wait
    // for one taken before that render.
    const auto& restart_turn = reactive::use_hook([] { return std::make_shared<runtime::Mutex>(); });
    const auto restart_server = reactive::use_event_handler([&store, restart_turn](reactive::Event&) {
        // Looks up the setting at the moment of the click, not as last rendered. While the server
        // is disabled the click does nothing, in line with the tooltip.
        if (!store.settings().peek().server_enabled) return;
        reactive::spawn(restart_in_turn(restart_turn, store));
    });

    // These reads go through single fields, so the bar depends on those values and not on the
    // whole store.
    const std::uint64_t analyzing =
        store.field(&state::GlobalStore::analysis_count, state::StoreField::analysis_count).read();
    const bool running = store.field(&state::GlobalStore::remote_server_running, state::StoreField::remote_server_running).read();
    const std::uint16_t port = store.field(&state::GlobalStore::remote_server_port, state::StoreField::remote_server_port).read();
    // The member pointer and the key number have to name the same setting: the one picks the
    // value, the other the writes the bar listens for.
    const bool enabled = store.settings()
                             .field(&engine::settings::Settings::server_enabled,
                                    state::settings_key_step_offset +
                                        static_cast<std::uint32_t>(engine::settings::SettingsKey::server_enabled))
                             .read();
    const ServerReport report = server.read();
    const std::string address_text = addresses.read();

    // The icon in the error row and the label beside it test the same count, so they appear and go
    // together.
    return reactive::el("div")
        .cls("grid-3 bottom-bar")
        .child(reactive::el("div")
                   .cls("horizontal start")
                   .child(props.notifications)
                   .child(error_row(flags.read(), analyzing))
                   .child(analyzing > 0 ? reactive::el("div").cls("label").text(analysis_text(analyzing)).build()
                                        : reactive::placeholder())
                   .child(props.export_status))
        .child(reactive::el("div")
                   .cls("horizontal center")
                   .child(reactive::el("div").cls("label").text(cue_count_text(cue_count.read()))))
        .child(reactive::el("div")
                   .cls("horizontal end")
                   .child(reactive::component(shared_ui::components::hint_span,
                                              shared_ui::components::HintSpanProps{
                                                  address_text, "label ip-list",
                                                  reactive::Element(reactive::text(address_text))}))
                   .child(reactive::el("div")
                              .cls(std::string(broadcast_class(report.broadcast)))
                              .child(icon_button("icons/radio-tower.svg",
                                                 std::string(broadcast_tooltip(report.broadcast)), restart_broadcast)))
                   .child(icon_button(running ? "icons/wifi.svg" : "icons/wifi-off.svg",
                                      server_tooltip(running, enabled, port, report.port_needs_privilege),
                                      restart_server)))
        .build();
}

}  // namespace tolvane::ui::components::bottom_bar
