#include "engine/playback/link_session.hpp"

#include <unistd.h>

#include <random>
#include <thread>
#include <vector>

#include "core/log.hpp"
#include "engine/link/endpoint.hpp"
#include "engine/link/link_stats.hpp"
#include "engine/link/output_state.hpp"
#include "engine/link_control/control_channel.hpp"
#include "engine/playback/link_sender.hpp"
#include "orrinlink/link_clock.hpp"
#include "orrinlink/link_message.hpp"
#include "orrinlink/pacing.hpp"
#include "runtime/worker_thread.hpp"

namespace tolvane::engine::playback {
namespace {

using core::log::kv;
using link::link_log_target;
using orrinlink::link_clock_ns;
using orrinlink::ms_ns;

const orrinlink::NameField& claim_name() {
    static const orrinlink::NameField name = [] {
        char host[256] = {};
        if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
        return claim_name_for(host);
    }();
    return name;
}

std::uint32_t draw_session_id() {
    static thread_local std::mt19937 engine{std::random_device{}()};
    return static_cast<std::uint32_t>(engine());
}

struct PeerCopy {
    orrinlink::LinkAddress addr;
    std::uint8_t channels = 0;
    std::uint32_t sample_rate = 0;
    std::shared_ptr<std::atomic<bool>> alive;
};

std::optional<PeerCopy> find_peer(link::LinkPeerRegistry& registry, std::string_view key) {
    std::lock_guard lock(registry.mutex);
    const auto found = registry.peers.find(key);
    if (found == registry.peers.end() || !link::is_present(found->second.last_seen, link::Clock::now()))
        return std::nullopt;
    return PeerCopy{found->second.addr, found->second.channels, found->second.sample_rate, found->second.alive};
}

// Receives datagrams from the peer's data address until `take` accepts one or `deadline` passes.
template <class Take>
bool receive_until(const orrinlink::LinkSocket& socket, const orrinlink::LinkAddress& peer, std::uint64_t deadline,
                   std::vector<std::uint8_t>& buffer, Take take, const std::function<void()>& each_pass = {}) {
    while (link_clock_ns() < deadline) {
        if (each_pass) each_pass();
        auto got = orrinlink::recv_link_datagram(socket, buffer);
        if (!got) {
            orrinlink::pause_after_receive_error(got.error());
            continue;
        }
        if (!(got->from == peer)) continue;
        const auto message = orrinlink::decode_link_packet(std::span(buffer).first(got->length));
        if (message && take(*message, got->arrival_ns)) return true;
    }
    return false;
}

}  // namespace

orrinlink::NameField claim_name_for(std::string_view host_name) {
    return orrinlink::write_name_field("Tolvane on " + std::string(host_name.empty() ? "this computer" : host_name));
}

std::unique_ptr<AudioMultiplex> open_link_session(const std::string& device_text, const LinkSessionEnvironment& env) {
    const std::string key(link::peer_key_of_device(device_text));
    const std::string device = link::link_device_name(key);

    // 1. The peer, present.
    const auto peer = find_peer(*env.registry, key);
    if (!peer) {
        TLOG_ERROR(link_log_target, "Orrin Link peer not in registry", kv("peer", device));
        return nullptr;
    }
    const std::string addr_text = peer->addr.text();

    // 2-5. Sockets.
    auto main_socket = orrinlink::open_link_socket(0);
    if (!main_socket) {
        TLOG_ERROR(link_log_target, "failed to open a Orrin Link socket", kv("err", main_socket.error().message()));
        return nullptr;
    }
    if (auto error = main_socket->set_receive_timeout(100)) {
        TLOG_ERROR(link_log_target, "failed to set the Orrin Link socket timeout", kv("err", error.message()));
        return nullptr;
    }
    const std::uint32_t session_id = draw_session_id();
    std::vector<std::uint8_t> send_buffer;
    send_buffer.reserve(1400);
    std::vector<std::uint8_t> receive_buffer(orrinlink::link_receive_buffer_size, 0);
    std::optional<orrinlink::LinkSocket> control_socket;
    if (auto opened = orrinlink::open_link_socket(0)) {
        if (!opened->set_receive_timeout(20)) control_socket = std::move(*opened);
    } else {
        TLOG_WARN(link_log_target, "Orrin Link: no control socket, Saltera can't command this session",
                  kv("err", opened.error().message()));
    }
    const std::uint16_t control_port = control_socket ? control_socket->local_port().value_or(0) : 0;

    // 6. Claim.
    std::optional<orrinlink::Accept> accept;
    std::optional<std::uint64_t> last_claim;
    const auto claim_once = [&] {
        const std::uint64_t now = link_clock_ns();
        if (last_claim && now - *last_claim < 250 * ms_ns) return;
        last_claim = now;
        orrinlink::encode_link_packet(orrinlink::Claim{session_id, 1, 0, claim_name(), 3, control_port}, send_buffer);
        (void)main_socket->send_to(send_buffer, peer->addr);
    };
    bool refused = false;
    receive_until(
        *main_socket, peer->addr, link_clock_ns() + 2'000 * ms_ns, receive_buffer,
        [&](const orrinlink::LinkMessage& message, std::uint64_t) {
            const auto* control = std::get_if<orrinlink::LinkControl>(&message);
            if (control == nullptr) return false;
            if (const auto* a = std::get_if<orrinlink::Accept>(control); a && a->session_id == session_id) {
                accept = *a;
                return true;
            }
            if (const auto* r = std::get_if<orrinlink::Refuse>(control); r && r->session_id == session_id) {
                TLOG_INFO(link_log_target, "Orrin Link peer refused the claim", kv("peer", device), kv("reason", r->reason));
                refused = true;
                return true;
            }
            return false;
        },
        claim_once);
    if (refused) return nullptr;
    if (!accept) {
        TLOG_ERROR(link_log_target, "Orrin Link handshake timed out", kv("peer", device), kv("addr", addr_text));
        return nullptr;
    }

    // 7. Format.
    const bool usable = accept->channels == peer->channels && accept->sample_rate == peer->sample_rate &&
                        accept->max_period >= 1 && accept->max_period <= 8192 && accept->channels >= 1 &&
                        accept->channels <= 64 && accept->sample_rate >= 8000 && accept->sample_rate <= 384'000;
    if (!usable) {
        TLOG_ERROR(link_log_target, "Orrin Link peer offered an unusable format", kv("peer", device),
                   kv("to_clock", accept->channels), kv("sample_rate", accept->sample_rate),
                   kv("max_period", accept->max_period));
        orrinlink::encode_link_packet(orrinlink::Close{session_id}, send_buffer);
        (void)main_socket->send_to(send_buffer, peer->addr);
        return nullptr;
    }

    // 8. From here on the endpoint promises the peer its `Close`.
    if (auto copy = main_socket->duplicate()) link::register_live_link_session({peer->addr, std::move(*copy), session_id});
    auto endpoint = std::make_unique<link::LinkEndpoint>(peer->addr, std::move(*main_socket), session_id);

    // 9. First tick.
    std::optional<orrinlink::Tick> first_tick;
    std::uint64_t first_arrival = 0;
    receive_until(endpoint->socket(), peer->addr, link_clock_ns() + 500 * ms_ns, receive_buffer,
                  [&](const orrinlink::LinkMessage& message, std::uint64_t arrival) {
                      const auto* t = std::get_if<orrinlink::Tick>(&message);
                      if (t == nullptr || t->session_id != session_id || t->period < 1 || t->period > accept->max_period ||
                          t->position > UINT64_MAX - t->period)
                          return false;
                      first_tick = *t;
                      first_arrival = arrival;
                      return true;
                  });
    if (!first_tick) {
        TLOG_INFO(link_log_target, "Orrin Link peer sends no ticks, output unavailable", kv("peer", device));
        return nullptr;
    }

    // 10-11. Pacing.
    orrinlink::PaceState pace(accept->sample_rate);
    pace.lead = std::min<std::uint64_t>(first_tick->lead, 2 * std::uint64_t{accept->sample_rate});
    orrinlink::pace_on_tick(pace, first_arrival, first_tick->position, first_tick->period);
    const std::uint64_t head = first_tick->position + first_tick->period;
    TLOG_INFO(link_log_target, "Orrin Link session established", kv("peer", device), kv("addr", addr_text),
              kv("channels", accept->channels), kv("samplerate", accept->sample_rate),
              kv("max_period", accept->max_period), kv("head", head));

    // 12. Cells, and the feeder.
    auto multiplex = std::make_unique<AudioMultiplex>();
    multiplex->sample_clock = std::make_shared<std::atomic<std::uint64_t>>(head);
    multiplex->stream_error = std::make_shared<std::atomic<bool>>(false);
    multiplex->last_callback_ms = std::make_shared<std::atomic<std::uint64_t>>(ms_since_start());
    multiplex->output_latency_ns = std::make_shared<std::atomic<std::uint64_t>>(0);
    multiplex->peak_meters = zeroed_channel_values(accept->channels);
    multiplex->largest_block = std::make_shared<std::atomic<std::uint64_t>>(0);
    multiplex->commands = std::make_shared<CommandQueue>(command_queue_capacity);
    multiplex->link_info = std::make_shared<LinkInfo>();
    multiplex->link_info->last_tick_unix_ms.store(orrinlink::unix_time_ms());
    multiplex->ltc_inputs = std::make_shared<LtcInputQueue>(1);
    auto feeder = env.spawn_feeder(device, accept->sample_rate);
    if (!feeder) return nullptr;
    multiplex->feeder_jobs = std::move(feeder->jobs);
    auto stats = std::make_shared<link::LinkStats>();
    auto stop = std::make_shared<std::atomic<bool>>(false);

    // The companions and the endpoint are handed over below, once they exist.
    LinkSenderArgs args{.companions = {},
                        .device = device,
                        .endpoint = nullptr,
                        .alive = peer->alive,
                        .render_head = multiplex->sample_clock,
                        .ended = multiplex->stream_error,
                        .last_tick_ms = multiplex->last_callback_ms,
                        .latency_ns = multiplex->output_latency_ns,
                        .largest_block = multiplex->largest_block,
                        .commands = multiplex->commands,
                        .meters = multiplex->peak_meters,
                        .retire = feeder->retire,
                        .stop = stop,
                        .stats = stats,
                        .request = link::link_output_stats(device),
                        .link_info = multiplex->link_info,
                        .ltc_inputs = multiplex->ltc_inputs,
                        .channels = accept->channels,
                        .sample_rate = accept->sample_rate,
                        .max_period = accept->max_period,
                        .last_tick_sequence = first_tick->sequence,
                        .last_tick_period = first_tick->period,
                        .return_channels = accept->return_channels,
                        .copies = env.copies};

    // 14-15. The companions end with the session; the sender joins them as it ends.
    if (accept->control_port != 0 && control_socket) {
        if (auto thread = link_control::spawn_link_control({std::move(*control_socket),
                                                           peer->addr.with_port(accept->control_port), session_id,
                                                           multiplex->stream_error}))
            args.companions.push_back(std::move(*thread));
    }
    control_socket.reset();
    try {
        link::LinkStatsThreadArgs stats_args{device, peer->addr, stats, env.stats_interval};
        args.companions.emplace_back(link::link_thread_name("lstat-", device),
                                     [stats_args = std::move(stats_args)]() mutable {
                                         link::link_stats_thread(std::move(stats_args));
                                     });
    } catch (const std::system_error& e) {
        TLOG_WARN(link_log_target, "failed to spawn the Orrin Link stats thread: its counts and log line stay unseen",
                  kv("err", e.what()));
    }
    stats.reset();

    // 13. The sender thread (started last, so that it alone owns what it was handed).
    args.endpoint = std::move(endpoint);
    std::thread sender;
    try {
        const std::string sender_name = link::link_thread_name("link-", device);
        sender = std::thread([args = std::move(args), pace, sender_name]() mutable {
            runtime::set_current_thread_name(sender_name);
            link_sender_thread(std::move(args), pace);
        });
    } catch (const std::system_error& e) {
        TLOG_ERROR(link_log_target, "failed to spawn the Orrin Link thread", kv("err", e.what()));
        return nullptr;
    }

    // 16.
    multiplex->device = device;
    multiplex->backend = LinkBackend{std::move(stop), std::move(sender)};
    multiplex->serial = next_multiplex_serial();
    multiplex->sample_rate = accept->sample_rate;
    multiplex->sample_format = platform::audio::SampleFormat::F32;
    multiplex->channels = accept->channels;
    return multiplex;
}

DeviceOpener link_device_opener(LinkSessionEnvironment env) {
    return [env = std::move(env)](const std::string&, const std::string& device, std::uint32_t, std::uint32_t) {
        return open_link_session(device, env);
    };
}

}  // namespace tolvane::engine::playback
