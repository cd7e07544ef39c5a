/*
 * Ties the audio link to the device manager: it reports which peers are present, routes device
 * opens by host and turns a session's counters into a status line. attach_link_devices installs
 * the callbacks in the context, and the registry's mutex guards the peer table and the named set
 * they work on.
 */
#include "engine/playback/link_devices.hpp"

#include <fmt/format.h>

#include "engine/playback/ltc_lists.hpp"
#include "orrinlink/link_clock.hpp"

namespace tolvane::engine::playback {
namespace {

// A session that heard no tick for this long is connected but not playing.
constexpr std::uint64_t quiet_after_ms = 2000;
// Set in a report's flags while the peer plays late: its late and missing counts and its margin
// are then meaningful.
constexpr std::uint16_t report_flag_late = 0x20;

}  // namespace

std::vector<std::string> RegistryLinkPeers::recent_peers() {
    std::vector<std::string> keys;
    const auto now = link::Clock::now();
    std::lock_guard lock(registry_.mutex);
    for (const auto& [key, peer] : registry_.peers)
        if (link::is_present(peer.last_seen, now)) keys.push_back(key);
    return keys;
}

void RegistryLinkPeers::keep_places_for(const std::vector<Output>& outputs) {
    // Built before the lock is taken, so the mutex is held only for the swap. The set is replaced
    // whole, so a peer whose last output is gone drops out.
    std::set<std::string, std::less<>> named;
    for (const Output& output : outputs)
        if (output.type == link::link_host_name && !output.device.empty())
            named.emplace(link::peer_key_of_device(output.device));
    std::lock_guard lock(registry_.mutex);
    registry_.named = std::move(named);
}

std::string link_status_text(std::uint64_t since_tick_ms, const std::optional<std::string>& peer_address,
                             const link::LinkSessionSnapshot& snapshot) {
    // Tested before the report, so a silent peer is not shown as late. Exactly 2000 ms still
    // counts as playing.
    if (since_tick_ms > quiet_after_ms)
        return fmt::format("Connected, but {} isn't playing audio", peer_address.value_or("the far end"));
    if (snapshot.report_present && (snapshot.report.flags & report_flag_late) != 0) {
        // The cast gives the margin its sign: -1500 shows as -1.5 ms and adds the Latency hint,
        // 2500 shows as 2.5 ms without it.
        const auto margin_us = static_cast<std::int32_t>(snapshot.report.value7);
        std::string text = fmt::format("Late {} · missing {} · margin {:.1f} ms", snapshot.report.value8,
                                       snapshot.report.value9, margin_us / 1000.0);
        if (margin_us < 0) text += ": late, raise the Latency";
        return text;
    }
    return "Connected";
}

std::string read_link_status(std::string_view device_key, const AudioMultiplex& multiplex,
                             link::LinkPeerRegistry& registry, std::uint64_t now_ms) {
    if (!multiplex.link_info) return {};
    const std::uint64_t last = multiplex.link_info->last_tick_unix_ms.load(std::memory_order_relaxed);
    // A tick stamped later than now_ms counts as zero elapsed; the unsigned subtraction would
    // otherwise wrap to a huge value and read as not playing.
    const std::uint64_t since = now_ms > last ? now_ms - last : 0;
    const auto key = link::peer_key_of_device(device_key);
    std::optional<std::string> address;
    if (const auto peer = link::recent_link_peer(registry, key, link::Clock::now())) address = peer->addr.ip_text();
    const auto state = link::link_output_stats(link::link_device_name(key));
    return link_status_text(since, address, link::link_session_snapshot(*state, link::RequestClock::now()));
}

void attach_link_devices(DeviceManagerContext& context, RegistryLinkPeers& peers, LinkSessionEnvironment env) {
    // Taken out before env is moved into the opener below, because the status callback needs it
    // too.
    link::LinkPeerRegistry* registry = env.registry;
    context.peers = &peers;
    // The previous opener is moved into the new one, which wraps it; with none set, other hosts
    // get a null reply.
    context.opening.opener = [others = std::move(context.opening.opener), link = link_device_opener(std::move(env))](
                                 const std::string& host, const std::string& device, std::uint32_t buffer_size,
                                 std::uint32_t rate) -> DeviceOpenReply {
        if (host == link::link_host_name) return link(host, device, buffer_size, rate);
        return others ? others(host, device, buffer_size, rate) : nullptr;
    };
    if (context.manager) context.send_ltc_inputs = hand_over_ltc_inputs(*context.manager);
    context.link_status = [registry](std::string_view key, const AudioMultiplex& multiplex) {
        return read_link_status(key, multiplex, *registry, orrinlink::unix_time_ms());
    };
}

void attach_link_devices(DeviceManagerContext& context) {
    // Static because the context keeps a pointer to it after this function returns.
    static RegistryLinkPeers desk_peers;
    attach_link_devices(context, desk_peers);
}

}  // namespace tolvane::engine::playback
