/*
 * Turns announcements heard on a UDP socket into registry changes, closed outputs, device rescans
 * and notices. One coroutine binds the socket, then waits on whichever comes first, a datagram or
 * a one-second tick. Each accepted announcement goes through `apply_announce`, which changes the
 * registry under its mutex and returns an outcome; the coroutine carries that outcome out after
 * the lock is released. The tick does the periodic work: it runs postponed reopenings, removes
 * silent peers and sends the notices gathered since the last tick. The time is passed in to the
 * decision functions, so they never read a clock themselves.
 */
#include "engine/link/discovery.hpp"

#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <random>

#include "core/debug_quote.hpp"
#include "core/log.hpp"
#include "core/log_limit.hpp"
#include "engine/link/link_stats.hpp"
#include "runtime/engine.hpp"

namespace tolvane::engine::link {
namespace {

namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;
using asio::ip::udp;
using core::log::kv;

constexpr auto bind_retry = std::chrono::seconds(5);
constexpr auto housekeeping = std::chrono::seconds(1);
// Addresses a `VersionMemo` holds at once; an address beyond that gets neither a warning nor a
// notice.
constexpr std::size_t max_memo = 64;
// Bounds the names gathered for one "connected" notice. A peer past the bound is still registered
// and logged, just absent from that notice.
constexpr std::size_t max_names = 64;

asio::awaitable<void> sleep_for(Clock::duration d) {
    asio::steady_timer timer(co_await asio::this_coro::executor, d);
    co_await timer.async_wait(asio::use_awaitable);
}

// A `then` later than `now` counts as no time passed, so a timestamp slightly ahead reads as fresh
// instead of giving a negative duration.
Clock::duration since(TimePoint then, TimePoint now) { return now > then ? now - then : Clock::duration::zero(); }

}  // namespace

bool announce_acceptable(const orrinlink::Announce& a) noexcept {
    return (a.flags & 1) != 0 && a.channels >= 1 && a.channels <= 64 && a.sample_rate >= 8000 &&
           a.sample_rate <= 384'000;
}

// Holds the registry mutex throughout and does no logging, sending or closing; the caller does
// that from the outcome. The key, name and address are filled in before any return, so they are
// usable even when the announcement was ignored. An ignored one comes back with `changed` false.
AnnounceOutcome apply_announce(LinkPeerRegistry& registry, const orrinlink::Announce& a,
                               const orrinlink::LinkAddress& from, TimePoint now) {
    AnnounceOutcome out;
    out.key = peer_id_text(a.peer_id);
    out.addr = from.with_port(a.data_port);
    out.name = orrinlink::read_name_field(a.name);
    std::lock_guard lock(registry.mutex);
    auto found = registry.peers.find(out.key);
    if (found == registry.peers.end()) {
        if (registry.peers.size() >= max_link_peers) {
            // With the registry full, an unnamed newcomer is turned away before anything is
            // touched.
            if (!registry.named.contains(out.key)) return out;
            // Unnamed before named, then the one silent longest.
            const auto sooner_out = [&](const auto& x, const auto& y) {
                // `min_element` picks the peer that sorts first. An unnamed peer heard just now
                // goes before a named one silent for four seconds; `last_seen` only decides
                // between two of the same kind.
                const bool x_named = registry.named.contains(x.first);
                const bool y_named = registry.named.contains(y.first);
                if (x_named != y_named) return !x_named;
                return x.second.last_seen < y.second.last_seen;
            };
            const auto room = std::min_element(registry.peers.begin(), registry.peers.end(), sooner_out);
            // The flag is cleared before the entry goes, since whoever shares it can no longer
            // learn from the registry that the peer is gone. The name can be moved out because the
            // entry is erased next; the key is const in the map and is copied.
            if (room->second.alive) room->second.alive->store(false);
            out.evicted = RemovedPeer{room->first, std::move(room->second.name)};
            registry.peers.erase(room);
        }
        LinkPeer p;
        p.name = out.name;
        p.last_seen = p.last_announce = now;
        p.addr = out.addr;
        p.alive = std::make_shared<std::atomic<bool>>(true);
        p.instance = a.instance;
        p.sample_rate = a.sample_rate;
        p.channels = a.channels;
        p.return_channels = a.return_channels;
        p.mode = a.mode;
        registry.peers.emplace(out.key, std::move(p));
        out.changed = out.appeared = true;
        return out;
    }
    LinkPeer& r = found->second;
    // Measured before `last_seen` is overwritten below, because both `moved` and `appeared` depend
    // on the silence that came before this announcement.
    const auto since_seen = since(r.last_seen, now);
    // A ticking session vouches for the peer; else its announcements do.
    const bool fresh = (r.last_tick && since(*r.last_tick, now) < std::chrono::seconds(2)) ||
                       since(r.last_announce, now) < std::chrono::seconds(5);
    const orrinlink::LinkAddress& s = r.addr;
    // Duplicates are looked for only when both sides report mode 1 and the registered peer is
    // fresh. Otherwise a different instance falls through and is treated as the same peer
    // restarted, which replaces the registered one.
    if (r.mode == 1 && a.mode == 1 && fresh) {
        if (a.instance != r.instance) {
            // Another instance under the same id: remember it; the registered one decides.
            r.rival_addr = out.addr;
            // Returning here leaves `last_seen` and `last_announce` alone, so the rival's
            // datagrams cannot keep the registered peer looking present.
            r.rival_instance = a.instance;
            r.rival_seen = now;
            return out;
        }
        // The registered instance has spoken again from its own address, so both are running. A
        // rival heard at 0 s and the registered peer at 2 s gives a reassignment; at 4 s the rival
        // is too old. Clearing `rival_seen` means the rival must announce itself once more before
        // another `Reassign` is sent.
        if (out.addr == s) {
            if (r.rival_seen && since(*r.rival_seen, now) < std::chrono::seconds(3)) out.reassign = r.rival_addr;
            r.rival_seen.reset();
        }
    }
    // One peer may be heard at several addresses, and switching each time would keep reopening its
    // outputs. The same port on another IP is taken only once the registered address is neither
    // fresh nor loopback. Another port is taken at once from the same IP, and from a different IP
    // only when the peer is no longer fresh. Loopback always wins.
    if (!(out.addr == s)) {
        bool take = true;
        if (out.addr.is_loopback()) take = true;  // the same machine's copy is the one to keep
        else if (out.addr.port() == s.port()) take = !(fresh || s.is_loopback());
        else take = out.addr.same_ip(s) || !fresh;
        // A refused address updates no timestamp, so the registered address has to stay fresh by
        // its own announcements or ticks.
        if (!take) return out;
    }
    // Silence of `peer_lost_after` or more counts as a move even if nothing else differs. The
    // comparisons need the old values, so they come before the assignments below.
    const bool moved = since_seen >= peer_lost_after || !(out.addr == s) || a.channels != r.channels ||
                       a.sample_rate != r.sample_rate || a.instance != r.instance;
    if (moved) {
        // The old flag stays false for good and a new one is made. Setting the old one back to
        // true would revive sessions that still hold it with the previous address or format.
        r.alive->store(false);
        r.alive = std::make_shared<std::atomic<bool>>(true);
        out.changed = out.moved = true;
    } else {
        // A new name or return channel count is reported as a change but not as a move, so the
        // outputs stay open.
        out.changed = out.name != r.name || a.return_channels != r.return_channels;
    }
    r.return_channels = a.return_channels;
    r.name = out.name;
    r.addr = out.addr;
    r.channels = a.channels;
    r.sample_rate = a.sample_rate;
    // A rival was recorded against the previous instance, so it means nothing for the new one.
    if (a.instance != r.instance) {
        r.rival_seen.reset();
        r.instance = a.instance;
    }
    r.mode = a.mode;
    // The gap needs the previous `last_announce`, so it is taken before that field is updated.
    r.beacon_gap_max = std::max(r.beacon_gap_max, since(r.last_announce, now));
    r.last_announce = now;
    r.last_seen = now;
    // A peer back after a long silence, but not yet removed by the tick, is both moved and
    // appeared.
    out.appeared = since_seen >= peer_lost_after;
    return out;
}

// The stored time is that of the last warning, not of the last datagram. Datagrams at 0, 30 and 61
// s give a warning with a notice, nothing, then a warning alone.
VersionMemo::Verdict VersionMemo::check(const std::string& ip, TimePoint now) {
    auto found = last_warning_.find(ip);
    if (found != last_warning_.end()) {
        if (since(found->second, now) <= std::chrono::seconds(60)) return {};
        found->second = now;
        return {true, false};
    }
    if (last_warning_.size() >= max_memo) return {};
    last_warning_.emplace(ip, now);
    return {true, true};
}

// An address that keeps sending has its time renewed with each warning and so stays. One that has
// gone ten minutes without a warning is dropped, and its next datagram brings a notice again.
void VersionMemo::prune(TimePoint now) {
    std::erase_if(last_warning_, [&](const auto& e) { return since(e.second, now) >= std::chrono::seconds(600); });
}

// Moves at 0, 0.3 and 0.6 s reopen once at 0 and leave two pending, which `due` hands out together
// once the second has passed.
bool MoveCoalescer::moved(const std::string& key, TimePoint now) {
    auto found = peers_.find(key);
    if (found == peers_.end()) {
        // Registered peers are at most max_link_peers, and due() forgets a key a second after its
        // last reopening; past the bound a move is carried out at once rather than remembered.
        if (peers_.size() < 2 * max_link_peers) peers_.emplace(key, Entry{now, 0});
        return true;
    }
    Entry& entry = found->second;
    // With moves already pending, a new one joins them even after the window has passed; `due`
    // then reports them all in one reopening.
    if (entry.pending == 0 && since(entry.reopened, now) >= move_window) {
        entry.reopened = now;
        return true;
    }
    ++entry.pending;
    return false;
}

// Must be called regularly: it is the only place where pending moves are released and idle keys
// are forgotten.
std::vector<std::pair<std::string, std::size_t>> MoveCoalescer::due(TimePoint now) {
    std::vector<std::pair<std::string, std::size_t>> out;
    for (auto it = peers_.begin(); it != peers_.end();) {
        Entry& entry = it->second;
        if (since(entry.reopened, now) < move_window) {
            ++it;
        } else if (entry.pending > 0) {
            out.emplace_back(it->first, entry.pending);
            // Handing out the pending moves counts as a reopening, so a new window starts here.
            // The key is erased only after a full window without further moves.
            entry = Entry{now, 0};
            ++it;
        } else {
            it = peers_.erase(it);
        }
    }
    return out;
}

// Only collects keys. The lock is released before the caller removes them, so a peer may announce
// itself in between; the caller therefore skips a key for which `remove_stale_peer` returns
// nothing.
std::vector<std::string> stale_peer_keys(LinkPeerRegistry& registry, TimePoint now) {
    std::vector<std::string> keys;
    std::lock_guard lock(registry.mutex);
    for (const auto& [key, peer] : registry.peers)
        if (!is_present(peer.last_seen, now)) keys.push_back(key);
    return keys;
}

// Each thread seeds its own generator once, so calls from different threads share no state and
// need no lock.
orrinlink::PeerId fresh_peer_id() {
    static thread_local std::mt19937_64 engine{std::random_device{}()};
    orrinlink::PeerId id;
    for (std::size_t i = 0; i < id.size(); i += 8) {
        const std::uint64_t v = engine();
        // Splits each 64-bit draw into eight bytes, lowest first; the id's size has to be a
        // multiple of eight for this to stay in bounds.
        for (std::size_t b = 0; b < 8; ++b) id[i + b] = static_cast<std::uint8_t>(v >> (8 * b));
    }
    // Only the high four bits are replaced: 0xAB becomes 0x4B. In the variant byte below, the top
    // two bits are: 0xFF becomes 0xBF.
    id[6] = static_cast<std::uint8_t>((id[6] & 0x0F) | 0x40);  // version 4
    id[8] = static_cast<std::uint8_t>((id[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return id;
}

// The locals below belong to this one coroutine and need no lock; the registry is shared and is
// reached through functions that work on it. A closed service channel is noticed at the next
// wake-up, which while listening is at most about a second away.
asio::awaitable<void> run_peer_discovery(LinkServiceSender service, DiscoveryConfig config) {
    auto ex = co_await asio::this_coro::executor;
    bool bind_failure_reported = false;
    std::optional<udp::socket> socket;
    while (!socket) {
        auto opened = orrinlink::open_link_socket(config.port);
        if (opened) {
            udp::socket s(ex);
            boost::system::error_code ec;
            // `opened` keeps ownership of the descriptor until the assignment has succeeded, so a
            // failure here leaves it to be closed by `opened`. Without the release after success,
            // both objects would close the same descriptor.
            s.assign(udp::v4(), opened->fd(), ec);
            if (!ec) {
                (void)opened->release();  // the descriptor belongs to the Asio socket now
                socket.emplace(std::move(s));
                break;
            }
        }
        if (service.is_closed()) co_return;
        if (!bind_failure_reported) {
            // Only the first failure is logged and sent as a notice; later attempts retry quietly.
            bind_failure_reported = true;
            const std::string err = opened ? std::string("cannot register") : opened.error().message();
            TLOG_WARN(link_log_target, "Orrin Link discovery port unavailable, retrying", kv("err", err));
            service.send(LinkNotice{1, fmt::format("Orrin Link discovery port {} is in use: Orrin Link outputs "
                                                   "unavailable until it is free",
                                                   config.port)});
        }
        co_await sleep_for(bind_retry);
    }
    TLOG_INFO(link_log_target, "listening for Orrin Link peers", kv("port", config.port));
    if (config.listening) config.listening(socket->local_endpoint().port());

    std::vector<std::uint8_t> buffer(orrinlink::link_receive_buffer_size);
    VersionMemo memo;
    // Where peers the outputs name were heard (address -> key): another version's datagram from
    // there is theirs.
    std::map<std::string, std::string> named_ips;
    // Peers no output names: counted, in one limited line, and never a notice, so that strangers
    // on the network cannot fill the bell or the log.
    struct Strangers {
        std::uint64_t appeared = 0;
        std::uint64_t lost = 0;
        std::uint64_t other_version = 0;
        bool operator==(const Strangers&) const = default;
    };
    // The totals run from the start of listening; the second copy holds what was last handed to
    // the log, so an unchanged total writes no line.
    Strangers strangers, strangers_logged;
    std::vector<std::string> appeared_names;
    bool registry_changed = false;
    bool receive_failure_reported = false;
    auto next_tick = Clock::now() + housekeeping;
    asio::steady_timer timer(ex);
    std::vector<std::uint8_t> reassign_bytes;
    MoveCoalescer moves;
    // A moved peer's outputs close so the device manager opens them again at the peer's new
    // address and format, which it reads from the registry then: the latest state is the one used.
    const auto reopen = [&](const std::string& key, std::size_t moves_made, TimePoint now) {
        // The peer may have vanished between its move and a postponed reopening; the outputs are
        // closed and the rescan requested all the same.
        const auto peer = recent_link_peer(*config.registry, key, now);
        TLOG_INFO_LIMITED(link_log_target, "Orrin Link peer moved, reopening", kv("id", key),
                          kv("addr", peer ? peer->addr.text() : std::string("gone")), kv("moves", moves_made));
        if (config.close_devices) config.close_devices(link_device_name(key));
        if (config.rescan) config.rescan();
    };

    while (!service.is_closed()) {
        udp::endpoint sender;
        // An absolute deadline, so a steady stream of datagrams does not push the tick back. The
        // `||` cancels whichever wait is still running when the other finishes, and `as_tuple`
        // delivers errors as values instead of exceptions.
        timer.expires_at(next_tick);
        auto outcome = co_await (socket->async_receive_from(asio::buffer(buffer), sender,
                                                            asio::experimental::as_tuple(asio::use_awaitable)) ||
                                 timer.async_wait(asio::experimental::as_tuple(asio::use_awaitable)));
        const auto now = Clock::now();
        if (outcome.index() == 0) {
            const auto [ec, size] = std::get<0>(outcome);
            if (ec) {
                // On a UDP socket these two report that an earlier send, such as a `Reassign`,
                // reached a port nobody listens on; receiving can go on at once.
                if (ec != asio::error::connection_reset && ec != asio::error::connection_refused) {
                    if (!receive_failure_reported)
                        TLOG_WARN(link_log_target, "Orrin Link discovery receive failed", kv("err", ec.message()));
                    receive_failure_reported = true;
                    // The pause keeps a lasting error from spinning the loop.
                    co_await sleep_for(std::chrono::milliseconds(250));
                }
            } else {
                receive_failure_reported = false;
                const auto from = orrinlink::LinkAddress::from_sockaddr(sender.data(), static_cast<socklen_t>(sender.size()));
                const auto bytes = std::span<const std::uint8_t>(buffer.data(), size);
                // The size test comes first because the magic comparison and `bytes[4]` read from
                // the datagram's start, and the buffer may still hold bytes of a longer, earlier
                // one.
                const bool other_version = size >= 6 &&
                                           std::equal(orrinlink::link_magic.begin(), orrinlink::link_magic.end(),
                                                      bytes.begin()) &&
                                           bytes[4] != orrinlink::link_version;
                if (other_version && !named_ips.contains(from.ip_text())) {
                    // Another version's datagram tells no id we could read: a stranger, unless it
                    // comes from where a peer the outputs name was heard.
                    ++strangers.other_version;
                } else if (other_version) {
                    const auto verdict = memo.check(from.ip_text(), now);
                    if (verdict.warn)
                        TLOG_WARN_LIMITED(link_log_target, "Orrin Link peer on another protocol version, ignored",
                                          kv("from", from.text()), kv("version", bytes[4]), kv("ours", 1));
                    if (verdict.notify)
                        service.send(LinkNotice{1, fmt::format("Orrin Link peer at {} speaks protocol v{}, this app "
                                                               "needs v{}: update one of them",
                                                               from.ip_text(), bytes[4], 1)});
                }
                const auto message = orrinlink::decode_link_packet(bytes);
                // Each step yields null when the one before failed or holds another kind, so
                // anything but an `Announce` ends up as a null pointer.
                const auto* control = message ? std::get_if<orrinlink::LinkControl>(&*message) : nullptr;
                const auto* announce = control ? std::get_if<orrinlink::Announce>(control) : nullptr;
                if (announce != nullptr && announce_acceptable(*announce)) {
                    const auto result = apply_announce(*config.registry, *announce, from, now);
                    if (result.changed) registry_changed = true;
                    const bool named = output_names_peer(*config.registry, result.key);
                    if (named && named_ips.size() < max_link_peers) named_ips[result.addr.ip_text()] = result.key;
                    if (result.reassign) {
                        TLOG_WARN_LIMITED(link_log_target, "duplicate Orrin Link plugin, reassigning its id",
                                          kv("id", result.key), kv("rival", result.reassign->text()));
                        orrinlink::encode_link_packet(orrinlink::Reassign{announce->peer_id, fresh_peer_id()},
                                                      reassign_bytes);
                        // Best effort: a lost `Reassign` is not retried here. If the duplicate
                        // goes on announcing the old id, the registry reports it again.
                        boost::system::error_code ignored;
                        (void)socket->send_to(asio::buffer(reassign_bytes),
                                              udp::endpoint(asio::ip::make_address(result.reassign->ip_text()),
                                                            result.reassign->port()),
                                              0, ignored);
                    }
                    if (result.evicted) {
                        TLOG_INFO_LIMITED(link_log_target, "Orrin Link peer dropped for one a show output names",
                                          kv("id", result.evicted->key),
                                          kv("name", core::log_excerpt(result.evicted->name)), kv("for", result.key));
                        // `apply_announce` already cleared the evicted peer's flag; this closes
                        // the outputs still open under its device name.
                        if (config.close_devices) config.close_devices(link_device_name(result.evicted->key));
                    }
                    // Tested before `moved`, as a returning peer can be both; it then gets a
                    // rescan and not a reopening through the coalescer.
                    if (result.changed && result.appeared) {
                        if (named) {
                            TLOG_INFO_LIMITED(link_log_target, "Orrin Link peer appeared", kv("id", result.key),
                                              kv("name", core::log_excerpt(result.name)),
                                              kv("channels", announce->channels), kv("rate", announce->sample_rate),
                                              kv("addr", result.addr.text()));
                            if (appeared_names.size() < max_names) appeared_names.push_back(result.name);
                        } else {
                            // A stranger's arrival still wakes the device manager and leads to
                            // `PeersChanged`; only the notice and its own log line are withheld.
                            ++strangers.appeared;
                        }
                        if (config.rescan) config.rescan();
                    } else if (result.moved && moves.moved(result.key, now)) {
                        reopen(result.key, 1, now);
                    }
                }
            }
        }
        // Reads the clock again, since the work above may have taken a while, the 250 ms pause
        // included. Before the deadline, the loop goes straight back to receiving.
        if (Clock::now() < next_tick) continue;
        next_tick = Clock::now() + housekeeping;
        memo.prune(now);
        for (const auto& [key, moves_made] : moves.due(now)) reopen(key, moves_made, now);
        std::vector<std::string> lost_names;
        for (const auto& key : stale_peer_keys(*config.registry, now)) {
            auto removed = remove_stale_peer(*config.registry, key);
            if (!removed) continue;
            if (config.close_devices) config.close_devices(link_device_name(removed->key));
            registry_changed = true;
            if (!output_names_peer(*config.registry, removed->key)) {
                ++strangers.lost;
                continue;
            }
            TLOG_INFO_LIMITED(link_log_target, "Orrin Link peer lost", kv("id", removed->key),
                              kv("name", core::log_excerpt(removed->name)));
            lost_names.push_back(removed->name);
        }
        // Forgets an address once no output names its peer any more, so another version heard
        // there counts as a stranger again.
        std::erase_if(named_ips, [&](const auto& entry) { return !output_names_peer(*config.registry, entry.second); });
        if (strangers != strangers_logged) {
            strangers_logged = strangers;
            TLOG_INFO_LIMITED_EVERY(link_log_target, 1, std::chrono::seconds(60),
                                    "Orrin Link peers no show output names, since listening",
                                    kv("appeared", strangers.appeared), kv("lost", strangers.lost),
                                    kv("other_version", strangers.other_version));
        }
        // Everything gathered during the past second goes out together, so twenty arrivals cause
        // one `PeersChanged` and one "connected" notice.
        if (registry_changed || !lost_names.empty()) {
            registry_changed = false;
            service.send(PeersChanged{});
            if (auto text = peer_list_text("Orrin Link connected", appeared_names)) service.send(LinkNotice{0, *text});
            if (auto text = peer_list_text("Orrin Link lost", lost_names)) service.send(LinkNotice{1, *text});
            if (config.rescan) config.rescan();
        }
        // A name is added only together with `registry_changed`, so the block above has already
        // handled those cleared here.
        appeared_names.clear();
    }
}

// Nothing waits for the detached task; it ends itself when the service channel closes. Its
// arguments are moved into the coroutine, so the caller need not keep them alive.
void spawn_peer_discovery(runtime::EngineExecutor& engine, LinkServiceSender service, DiscoveryConfig config) {
    runtime::spawn_on_strand(engine, run_peer_discovery(std::move(service), std::move(config)), asio::detached);
}

}  // namespace tolvane::engine::link
