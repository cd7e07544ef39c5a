#pragma once
// Renaming an audio-link peer from the outputs panel: one `Rename` datagram straight to the
// peer's last known address, bypassing the output's session (a peer that is not playing can be
// renamed too). Called on the UI thread, once per edit of the name field; it opens, uses and
// closes its own socket within the call and waits for no answer. The peer registry's lock is
// held only to copy the address.
#include <optional>
#include <string_view>

#include "engine/link/peer_registry.hpp"
#include "orrinlink/link_message.hpp"

namespace tolvane::engine::link {

// The 16 bytes of a UUID, in text order, from one of its usual text forms: 32 hexadecimal
// digits, the hyphenated 8-4-4-4-12 form, that form in braces, or that form after "urn:uuid:".
// Digits may be of either case; anything else gives none.
std::optional<orrinlink::PeerId> parse_uuid_text(std::string_view text) noexcept;

// Tells the peer of a link output's device text (a peer id, optionally "Orrin Link-" first) to
// show `name` (already trimmed by the caller). Nothing happens, and nothing is logged, for a peer
// the registry does not know, a device text that is not a UUID or an empty name. The registry
// entry's address is used however old it is. A socket that cannot be opened, a missing address
// or a failed send is logged as the warning "Orrin Link rename not sent" with the fields `peer`
// (the device text), `addr` and `err`.
void send_link_rename(std::string_view device_text, std::string_view name,
                      LinkPeerRegistry& registry = link_peer_registry());

}  // namespace tolvane::engine::link
