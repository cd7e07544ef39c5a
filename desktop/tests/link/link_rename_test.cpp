/*
 * Sends renames through a registry whose one real address is a loopback socket the test itself
 * reads, so every check is made on the bytes that arrived. The first test covers the id parser
 * alone; the rest call `send_link_rename` and look at the decoded datagrams, the recorded log, or
 * both. Sending and receiving share one thread: datagrams wait in the socket until `received()`
 * drains it.
 */
#include "engine/link/link_rename.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/recording_sink.hpp"

namespace tolvane::engine::link {
namespace {

// The same id as text and as bytes. Change both together, since the tests register and send under
// the text and compare what they parse or decode with the bytes.
constexpr std::string_view peer_key = "00112233-4455-6677-8899-aabbccddeeff";
constexpr orrinlink::PeerId peer_id{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                    0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};

// A loopback socket standing in for the peer, registered under `peer_key`.
struct FakePeer {
    // Port 0 lets the system choose a free port; the constructor reads it back to register the
    // address.
    orrinlink::LinkSocket socket = *orrinlink::open_link_socket(0);
    LinkPeerRegistry registry;

    // The timeout is what ends the loop in `received()`, which would otherwise wait on an empty
    // socket. Only the address is filled in, as a rename needs nothing else from the entry.
    FakePeer() {
        (void)socket.set_receive_timeout(200);
        registry.peers[std::string(peer_key)].addr = orrinlink::LinkAddress::loopback_v4(*socket.local_port());
    }

    struct Received {
        std::size_t length = 0;
        orrinlink::Rename rename;
    };
    // The datagrams that arrive within a short while, in order.
    std::vector<Received> received() {
        std::vector<Received> out;
        std::vector<std::uint8_t> buffer(orrinlink::link_receive_buffer_size);
        // Reads until a receive gives nothing, so each call ends with one full timeout, even when
        // no datagram came.
        while (auto got = orrinlink::recv_link_datagram(socket, buffer)) {
            const auto message = orrinlink::decode_link_packet(std::span(buffer).first(got->length));
            const auto* control = message ? std::get_if<orrinlink::LinkControl>(&*message) : nullptr;
            const auto* rename = control ? std::get_if<orrinlink::Rename>(control) : nullptr;
            // A datagram that is not a rename is still listed, with a default `Rename`, so it
            // upsets the count or the id check instead of vanishing.
            out.push_back({got->length, rename ? *rename : orrinlink::Rename{}});
        }
        return out;
    }
};

std::string name_of(const orrinlink::Rename& rename) { return orrinlink::read_name_field(rename.name); }

TEST(LinkRename, ReadsTheFourUuidFormsAndNothingElse) {
    const struct {
        std::string_view text;
        bool valid;
    } cases[] = {
        {"00112233-4455-6677-8899-aabbccddeeff", true},
        {"00112233445566778899AABBCCDDEEFF", true},
        {"{00112233-4455-6677-8899-AaBbCcDdEeFf}", true},
        {"urn:uuid:00112233-4455-6677-8899-aabbccddeeff", true},
        {"", false},
        {"00112233-4455-6677-8899-aabbccddeef", false},      // a digit short
        {"00112233-4455-6677-8899-aabbccddeeff0", false},    // a digit over
        {"0011223-34455-6677-8899-aabbccddeeff", false},     // a hyphen out of place
        {"00112233-4455-6677-8899-aabbccddeegf", false},     // not a hex digit
        {"{00112233-4455-6677-8899-aabbccddeeff", false},    // unclosed brace
        {"{00112233445566778899aabbccddeeff}", false},       // braces need the hyphens
        {"URN:UUID:00112233-4455-6677-8899-aabbccddeeff", false},
        {"+0112233-4455-6677-8899-aabbccddeeff", false},
    };
    for (const auto& c : cases) {
        const auto id = parse_uuid_text(c.text);
        EXPECT_EQ(id.has_value(), c.valid) << c.text;
        // The valid forms all spell one id, so case, braces and prefix must not alter the bytes.
        if (id) {
            EXPECT_EQ(*id, peer_id) << c.text;
        }
    }
}

TEST(LinkRename, EachRenameIsOneDatagramOfIdAndNameInOrder) {
    FakePeer peer;
    for (const char* name : {"M", "Ma", "Mai", "Main"}) send_link_rename(peer_key, name, peer.registry);
    // Any text form of the id, and the device name form, reach the same peer.
    send_link_rename("Orrin Link-00112233-4455-6677-8899-aabbccddeeff", "Stage", peer.registry);
    // The registry's key is lower case with hyphens and no braces, so this arrives only if the
    // lookup goes by the id and not by the text as given.
    send_link_rename("{00112233-4455-6677-8899-AABBCCDDEEFF}", "Foyer", peer.registry);

    const auto got = peer.received();
    // Stops the test on a wrong count, which keeps `names[i]` within its six entries below.
    ASSERT_EQ(got.size(), 6u);
    const char* names[] = {"M", "Ma", "Mai", "Main", "Stage", "Foyer"};
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].length, orrinlink::link_header_size + 80) << i;  // 16-byte id + 64-byte name
        EXPECT_EQ(got[i].rename.peer_id, peer_id) << i;
        EXPECT_EQ(name_of(got[i].rename), names[i]) << i;
    }
}

TEST(LinkRename, ALongNameIsCutOnACharacterBoundary) {
    FakePeer peer;
    // The 63 letters fill bytes 0 to 62 and "é" needs bytes 63 and 64, but the field ends at 63.
    // The whole character must go, and "tail" with it.
    const std::string name = std::string(63, 'a') + "\xC3\xA9" + "tail";  // "é" would straddle byte 64
    send_link_rename(peer_key, name, peer.registry);
    const auto got = peer.received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(name_of(got[0].rename), std::string(63, 'a'));
    // Checks the raw byte, where a stray first half (0xC3) would show whatever `read_name_field`
    // makes of it.
    EXPECT_EQ(got[0].rename.name[63], '\0');
}

TEST(LinkRename, SendsNothingAndLogsNothingWithoutPeerIdOrName) {
    FakePeer peer;
    // Gives the malformed key the socket's own address, so a rename wrongly sent to it would be
    // received here.
    peer.registry.peers["not-a-uuid"].addr = peer.registry.peers[std::string(peer_key)].addr;
    test_support::RecordedLog log;
    send_link_rename(peer_key, "", peer.registry);                                        // empty name
    send_link_rename("not-a-uuid", "Main", peer.registry);                                // known, but no UUID
    // This id has no address to send to, so the empty log is the telling check: an unknown peer is
    // passed over silently, unlike a known one without an address.
    send_link_rename("ffeeddcc-4455-6677-8899-aabbccddeeff", "Main", peer.registry);      // unknown peer
    EXPECT_TRUE(peer.received().empty());
    EXPECT_TRUE(log->lines().empty());
}

TEST(LinkRename, APeerWithoutAddressIsAWarning) {
    LinkPeerRegistry registry;
    // Indexing creates the entry, and setting only the name leaves its address empty.
    registry.peers[std::string(peer_key)].name = "Saltera";  // heard, but no address recorded
    test_support::RecordedLog log;
    send_link_rename(peer_key, "Main", registry);
    const auto lines = log->lines();
    // The size checks here and on the fields are ASSERTs because the lines after them index into
    // the vectors.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, core::log::Level::Warn);
    EXPECT_EQ(lines[0].target, "Tolvane::engine::link");
    EXPECT_EQ(lines[0].text, "Orrin Link rename not sent");
    ASSERT_EQ(lines[0].fields.size(), 3u);
    EXPECT_EQ(lines[0].fields[0].name, "peer");
    EXPECT_EQ(lines[0].fields[0].value, peer_key);
    EXPECT_EQ(lines[0].fields[1].name, "addr");
    EXPECT_EQ(lines[0].fields[1].value, "none");
    EXPECT_EQ(lines[0].fields[2].name, "err");
    EXPECT_EQ(lines[0].fields[2].value, "no addresses to send data to");
}

}  // namespace
}  // namespace tolvane::engine::link
