// The audio-link rows of the output form, over the process's peer registry and link states (each
// test uses peer ids of its own) and a loopback socket standing in for the peer.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <string>
#include <vector>

#include "../edit_cue_track_panel/form_dom.hpp"
#include "components/dropdown/dropdown.hpp"
#include "engine/link/output_state.hpp"
#include "engine/link/peer_registry.hpp"
#include "orrinlink/link_message.hpp"
#include "orrinlink/link_socket.hpp"
#include "reactive/component.hpp"
#include "reactive/event_data.hpp"
#include "reactive/test_renderer.hpp"
#include "ui/components/outputs/link_latency.hpp"
#include "ui/components/outputs/link_name.hpp"

namespace tolvane::ui::components::outputs {
namespace {

using namespace std::chrono_literals;
namespace link = engine::link;
namespace sc = shared_ui::components;
using Node = reactive::TestDom::Node;

using form_dom::text_of;

// A peer id no other test uses.
std::string fresh_peer_id() {
    static int next = 0;
    return fmt::format("5eed0000-0000-4000-8000-{:012x}", ++next);
}

// A peer in the process's registry, heard "from now on" (its last sign of life lies in the
// future, which counts as fresh), with a loopback socket at its address.
struct RegisteredPeer {
    std::string id = fresh_peer_id();
    orrinlink::LinkSocket socket = *orrinlink::open_link_socket(0);

    RegisteredPeer(std::string name, std::uint32_t rate) {
        (void)socket.set_receive_timeout(100);
        auto& registry = link::link_peer_registry();
        std::lock_guard lock(registry.mutex);
        auto& peer = registry.peers[id];
        peer.name = std::move(name);
        peer.sample_rate = rate;
        peer.last_seen = link::Clock::now() + 24h;
        peer.addr = orrinlink::LinkAddress::loopback_v4(*socket.local_port());
    }
    ~RegisteredPeer() {
        auto& registry = link::link_peer_registry();
        std::lock_guard lock(registry.mutex);
        registry.peers.erase(id);
    }
    void announce(std::string name) {
        auto& registry = link::link_peer_registry();
        std::lock_guard lock(registry.mutex);
        registry.peers[id].name = std::move(name);
    }
    // The names of the renames that arrived, in order.
    std::vector<std::string> renames() {
        std::vector<std::string> names;
        std::vector<std::uint8_t> buffer(orrinlink::link_receive_buffer_size);
        while (auto got = orrinlink::recv_link_datagram(socket, buffer)) {
            const auto message = orrinlink::decode_link_packet(std::span(buffer).first(got->length));
            const auto* control = message ? std::get_if<orrinlink::LinkControl>(&*message) : nullptr;
            if (const auto* rename = control ? std::get_if<orrinlink::Rename>(control) : nullptr)
                names.push_back(orrinlink::read_name_field(rename->name));
        }
        return names;
    }
};

// ---- Name ----

struct NameRow {
    RegisteredPeer peer{"Stage Left", 48000};
    reactive::TestRenderer r{reactive::component(link_name, LinkNameProps{nullptr, peer.id})};

    // What the row hands its field to show.
    std::string field() { return *r.dom().query("input")->attribute("value"); }
    void type(std::string text) {
        r.dispatch("input", "input", reactive::FormData{std::move(text), {}, std::nullopt});
        r.render();
    }
};

TEST(LinkNameRow, StartsFromTheAnnouncedNameAndRenamesAtEveryKeystroke) {
    NameRow row;
    EXPECT_EQ(text_of(*row.r.dom().query("div.label")), "Name");
    EXPECT_EQ(row.field(), "Stage Left");

    for (const char* typed : {"M", "Ma", "Mai", "Main"}) row.type(typed);
    row.type("  Main\u3000 ");  // blanks, Unicode ones too, travel to the peer trimmed
    EXPECT_EQ(row.field(), "  Main\u3000 ");
    row.type("   ");  // nothing to send
    EXPECT_EQ(row.field(), "   ");
    EXPECT_EQ(row.peer.renames(), (std::vector<std::string>{"M", "Ma", "Mai", "Main", "Main"}));
}

TEST(LinkNameRow, FollowsThePeerOnlyAfterMoreThanTwoQuietSeconds) {
    NameRow row;
    row.type(" Main ");
    // The peer took the name: what it announces equals what was sent, so the blanks stay.
    row.peer.announce("Main");
    row.r.advance(3s);
    EXPECT_EQ(row.field(), " Main ");

    row.type("Mainz");
    row.peer.announce("Other");  // renamed at the far end meanwhile
    for (int tick = 0; tick < 8; ++tick) row.r.advance(250ms);
    EXPECT_EQ(row.field(), "Mainz") << "2 s after the edit is not yet quiet";
    row.r.advance(250ms);
    EXPECT_EQ(row.field(), "Other");

    // A cleared field sends nothing and keeps the known name, so the same announcement changes nothing.
    row.type("");
    row.r.advance(3s);
    EXPECT_EQ(row.field(), "");
    row.peer.announce("Foyer");
    row.r.advance(250ms);
    EXPECT_EQ(row.field(), "Foyer");
}

// ---- Latency ----

// The peer's latency report: current, automatic now, host allowance, minimum, maximum, flags.
struct Report {
    std::uint32_t current = 96;
    std::uint32_t auto_now = 0;
    std::uint32_t allowance = 0;
    std::uint32_t min = 1;
    std::uint32_t max = 100000;
    std::uint16_t flags = 0;
};

struct LatencyRow {
    explicit LatencyRow(std::string peer_id = fresh_peer_id()) : id(std::move(peer_id)) {}

    std::string id;
    std::shared_ptr<link::LinkOutputState> state = link::link_output_stats(link::link_device_name(id));
    sc::DropdownSignal dropdown{std::optional<sc::OpenDropdown>{}};
    reactive::TestRenderer r{reactive::component(link_latency, LinkLatencyProps{nullptr, id}),
                             [this](reactive::VirtualDom& dom) { dom.provide_root_context(dropdown); }};

    runtime::TimePoint now() { return r.executor().clock().now(); }
    // A session that started `age` ago (and got the peer's report, when there is one).
    void session(std::optional<Report> report, runtime::Duration age = 10s) {
        link::claim_link_output_state(*state, 7, now() - age);
        std::lock_guard lock(state->mutex);
        if (!report) return;
        state->report_present = true;
        state->report.request_value = report->current;
        state->report.value1 = report->auto_now;
        state->report.value2 = report->allowance;
        state->report.value3 = report->min;
        state->report.value4 = report->max;
        state->report.flags = report->flags;
    }
    void finish(std::uint8_t outcome, std::uint8_t code = 0, float figure = 0) {
        std::lock_guard lock(state->mutex);
        link::finish_request(*state, outcome, code, std::bit_cast<std::uint32_t>(figure));
    }
    // "control | message", the message marked "(warning)" in the warning style, as the row shows
    // it after its next refresh.
    std::string shown() {
        r.advance(250ms);
        const Node& root = *r.dom().root().children.at(0);
        std::string out = text_of(*root.children.at(1));
        if (root.children.size() == 4) {
            const Node& message = *root.children.at(3);
            out += " | " + text_of(message);
            if (*message.attribute("class") == "label warning") out += " (warning)";
        }
        return out;
    }
    // The list as the page opens it.
    std::optional<sc::OpenDropdown> open() {
        r.advance(250ms);
        r.set_client_rect(".dropdown-container", {100, 100, 120, 30});
        r.click("button");
        auto opened = dropdown.peek();
        dropdown.write(std::nullopt);
        r.render();
        return opened;
    }
    // "value=label, ..." of the list.
    std::string options() {
        const auto opened = open();
        if (!opened) return "not open";
        std::vector<std::string> out;
        for (const auto& o : opened->options) out.push_back(o.value + "=" + o.label);
        return fmt::format("{}", fmt::join(out, ", "));
    }
    void pick(std::string value) {
        const auto opened = open();
        ASSERT_TRUE(opened);
        opened->on_select({std::move(value), ""});
        r.render();
    }
};

// A row for a peer heard at `rate`, or for one not heard at all (rate 0).
struct LatencyCase {
    explicit LatencyCase(std::uint32_t rate) {
        if (rate != 0) peer.emplace("Saltera", rate);
        row.emplace(peer ? peer->id : fresh_peer_id());
    }
    std::optional<RegisteredPeer> peer;
    std::optional<LatencyRow> row;
};

TEST(LinkLatencyRow, OffersTheLengthsWithinThePeersRange) {
    const struct {
        std::uint32_t rate;  // 0: the peer is not heard
        Report report;
        std::string options;
    } cases[] = {
        {48000, {}, "12=0.25 ms, 24=0.5 ms, 48=1 ms, 72=1.5 ms, 96=2 ms, 144=3 ms, 240=5 ms, 480=10 ms, 960=20 ms, "
                    "2400=50 ms, 4800=100 ms, 9600=200 ms"},
        {44100, {.current = 132, .min = 11, .max = 221},
         "11=0.25 ms, 22=0.5 ms, 44=1 ms, 66=1.5 ms, 88=2 ms, 132=2.99 ms, 221=5.01 ms"},
        // Not heard: worked out at 48 kHz; a current buffer that is no candidate is appended.
        {0, {.current = 100, .min = 20, .max = 200}, "24=0.5 ms, 48=1 ms, 72=1.5 ms, 96=2 ms, 144=3 ms, 100=2.08 ms"},
        // An empty range leaves the current buffer, and the automatic mode when offered.
        {48000, {.current = 300, .min = 500, .max = 400, .flags = 2}, "300=6.25 ms, auto=Auto (Wi-Fi)"},
        // Automatic mode on: the current buffer is not appended.
        {48000, {.current = 300, .min = 480, .max = 480, .flags = 1}, "480=10 ms, auto=Auto (Wi-Fi)"},
    };
    for (const auto& c : cases) {
        LatencyCase at(c.rate);
        at.row->session(c.report);
        EXPECT_EQ(at.row->options(), c.options) << c.rate << " Hz, current " << c.report.current;
    }
}

TEST(LinkLatencyRow, TellsWhatThePeerDoesAndWhyItRefused) {
    using link::outcome_no_answer;
    using link::outcome_not_applied;
    const struct {
        std::string what;
        std::uint32_t rate;
        std::optional<Report> report;     // none: no session at all
        runtime::Duration session_age;
        std::optional<std::uint8_t> outcome;
        std::uint8_t code;
        float figure;
        std::string shown;
    } cases[] = {
        {"idle", 48000, Report{}, 10s, {}, 0, 0, "2 ms"},
        {"figures", 48000, Report{.current = 96, .auto_now = 240, .allowance = 128, .flags = 1}, 10s, {}, 0, 0,
         "Auto (Wi-Fi) | Auto, now 5 ms, + 2.67 ms for the host's blocks"},
        {"allowance only", 48000, Report{.allowance = 128, .flags = 2}, 10s, {}, 0, 0,
         "2 ms | + 2.67 ms for the host's blocks"},
        {"no session", 48000, {}, 0s, {}, 0, 0, "— | Not connected"},
        {"no report yet", 48000, std::nullopt, 1s, {}, 0, 0, "— | Not connected"},
        {"older peer", 0, std::nullopt, 2s, {}, 0, 0, "— | Set on the far end: it runs an older version"},
        {"budget", 0, Report{}, 10s, outcome_not_applied, 3, 12345,
         "2 ms | Not changed: the far end's latency budget would need 12.35 ms: raise it there (warning)"},
        {"strips", 48000, Report{}, 10s, outcome_not_applied, 3, 0,
         "2 ms | Not changed: the strips it feeds on Saltera: would be late for its outputs: set them to Run late "
         "there (warning)"},
        {"range", 48000, Report{}, 10s, outcome_not_applied, 2, 0, "2 ms | Not changed: outside what it takes (warning)"},
        {"busy", 48000, Report{}, 10s, outcome_not_applied, 5, 0, "2 ms | Not changed: Saltera is busy: try again (warning)"},
        {"busy too", 48000, Report{}, 10s, outcome_not_applied, 7, 0, "2 ms | Not changed: Saltera is busy: try again (warning)"},
        {"locked", 48000, Report{}, 10s, outcome_not_applied, 6, 0, "2 ms | Not changed: it can't be set from here (warning)"},
        {"other", 0, Report{}, 10s, outcome_not_applied, 4, 0, "2 ms | Not changed: the far end didn't take it (warning)"},
        {"no answer", 0, Report{.flags = 1}, 10s, outcome_no_answer, 0, 0,
         "Auto (Wi-Fi) | the far end didn't answer (warning)"},
    };
    for (const auto& c : cases) {
        LatencyCase at(c.rate);
        EXPECT_EQ(text_of(*at.row->r.dom().query("div.label")), "Latency");
        if (c.report || c.session_age > 0s) at.row->session(c.report, c.session_age);
        if (c.outcome) at.row->finish(*c.outcome, c.code, c.figure);
        EXPECT_EQ(at.row->shown(), c.shown) << c.what;
    }
}

TEST(LinkLatencyRow, APickLeavesARequestForTheSessionAndShowsItPending) {
    LatencyCase at(48000);
    LatencyRow& row = *at.row;
    row.session(Report{.flags = 2});
    row.finish(link::outcome_no_answer);  // an earlier request went unanswered

    row.pick("240");
    {
        std::lock_guard lock(row.state->mutex);
        EXPECT_TRUE(row.state->pending);
        EXPECT_FALSE(row.state->last_sent);
        EXPECT_FALSE(row.state->request_start);
        EXPECT_EQ(row.state->request_sequence, 0u);
        EXPECT_EQ(row.state->request_value, 240u);
        EXPECT_EQ(row.state->request_byte, 0u);
        EXPECT_EQ(row.state->outcome, link::outcome_none);
    }
    EXPECT_EQ(row.shown(), "5 ms | Waiting for Saltera…");

    row.pick("auto");
    EXPECT_EQ(row.shown(), "Auto (Wi-Fi) | Waiting for Saltera…");
    {
        std::lock_guard lock(row.state->mutex);
        EXPECT_EQ(row.state->request_value, 0u);
        EXPECT_EQ(row.state->request_byte, 1u);
    }

    // Values the list never offers change nothing; a "+" before the digits is allowed.
    for (const char* value : {"", "+", "-5", "12a", "4294967296", " 48", "AUTO"}) {
        row.pick(value);
        std::lock_guard lock(row.state->mutex);
        EXPECT_EQ(row.state->request_byte, 1u) << value;
    }
    row.pick("+48");
    std::lock_guard lock(row.state->mutex);
    EXPECT_EQ(row.state->request_value, 48u);
    EXPECT_EQ(row.state->request_byte, 0u);
}

TEST(LinkLatencyRow, APendingRequestWithoutSessionWaitsForThePeer) {
    LatencyCase at(0);
    at.row->session(Report{});
    at.row->pick("480");
    link::release_link_output_state(*at.row->state, 7);  // the session ended; the request stays
    EXPECT_EQ(at.row->shown(), "— | Waiting for the far end…");
}

}  // namespace
}  // namespace tolvane::ui::components::outputs
