/*
 * Sends a single rename datagram to a peer found by the device text of its output. The text is
 * reduced to a key, the key is parsed into the 16-byte id the packet carries, and the address is
 * copied out of the registry under its lock. Encoding and sending come after the lock is released,
 * so a slow send does not hold up other users of the registry.
 */
#include "engine/link/link_rename.hpp"

#include <string>
#include <vector>

#include "core/log.hpp"
#include "engine/link/link_stats.hpp"
#include "orrinlink/link_socket.hpp"
#include "orrinlink/name_field.hpp"

namespace tolvane::engine::link {
namespace {

int hex_value(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// 32 digits, with hyphens exactly at the four places of the 8-4-4-4-12 form when `hyphenated`.
std::optional<orrinlink::PeerId> read_digits(std::string_view text, bool hyphenated) noexcept {
    orrinlink::PeerId id{};
    std::size_t digit = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (hyphenated && (i == 8 || i == 13 || i == 18 || i == 23)) {
            if (text[i] != '-') return std::nullopt;
            continue;
        }
        const int value = hex_value(text[i]);
        // A hyphen in a wrong place fails here too, since hex_value gives -1 for it; the digit
        // limit keeps the write below inside the 16 bytes.
        if (value < 0 || digit >= 32) return std::nullopt;
        // The first digit of a pair fills the high half and clears the rest, the second is merged
        // in: for "a7", a gives 0xa0 and 7 then makes 0xa7.
        id[digit / 2] = static_cast<std::uint8_t>(digit % 2 == 0 ? value << 4 : id[digit / 2] | value);
        ++digit;
    }
    if (digit != 32) return std::nullopt;
    return id;
}

}  // namespace

std::optional<orrinlink::PeerId> parse_uuid_text(std::string_view text) noexcept {
    constexpr std::string_view urn = "urn:uuid:";
    if (text.size() == 32) return read_digits(text, false);
    if (text.size() == 36) return read_digits(text, true);
    if (text.size() == 38 && text.front() == '{' && text.back() == '}')
        return read_digits(text.substr(1, 36), true);
    // The prefix has 9 characters, so this form is 45 long; the prefix is matched in lower case
    // only.
    if (text.size() == urn.size() + 36 && text.starts_with(urn)) return read_digits(text.substr(urn.size()), true);
    return std::nullopt;
}

void send_link_rename(std::string_view device_text, std::string_view name, LinkPeerRegistry& registry) {
    const std::string_view key = peer_key_of_device(device_text);
    const auto id = parse_uuid_text(key);

    std::optional<orrinlink::LinkAddress> address;
    {
        std::lock_guard lock(registry.mutex);
        auto found = registry.peers.find(key);
        // The registry writes ids in lower-case hyphenated form; an id typed in capitals, braces
        // or as a URN names the same peer.
        if (found == registry.peers.end() && id) found = registry.peers.find(peer_id_text(*id));
        if (found != registry.peers.end()) address = found->second.addr;
    }
    if (!address || !id || name.empty()) return;

    // Declared after the check above, so the address it reads is present, though it may still be
    // invalid.
    const auto warn = [&](std::string_view error) {
        TLOG_WARN(link_log_target, "Orrin Link rename not sent", core::log::kv("peer", device_text),
                  core::log::kv("addr", address->valid() ? address->text() : std::string("none")),
                  core::log::kv("err", error));
    };

    std::vector<std::uint8_t> datagram;
    orrinlink::encode_link_packet(orrinlink::Rename{*id, orrinlink::write_name_field(name)}, datagram);
    auto socket = orrinlink::open_link_socket(0);
    if (!socket) return warn(socket.error().message());
    if (!address->valid()) return warn("no addresses to send data to");
    if (const auto error = socket->send_to(datagram, *address)) warn(error.message());
}

}  // namespace tolvane::engine::link
