// The project's MIDI devices reach the MIDI engine 600 ms after the last edit, and the network
// sessions follow them: one per network device, restarted only when its peer changes.
#include <gtest/gtest.h>

#include "engine/midi/midi_devices.hpp"
#include "state/state_harness.hpp"
#include "ui/windows/main/network_midi.hpp"
#include "ui/windows/main/network_midi_sessions.hpp"

namespace tolvane::ui::windows::main {
namespace {

using engine::MidiDevice;
using engine::MidiDeviceKind;
using namespace std::chrono_literals;

// The name follows from the id, so two devices built from the same arguments compare equal, which
// the unchanged-list checks rely on.
MidiDevice network(std::string id, std::string host, std::uint16_t port) {
    MidiDevice d;
    d.id = id;
    d.name = "Device " + id;
    d.kind = MidiDeviceKind::Network;
    d.host = std::move(host);
    d.port = port;
    return d;
}

MidiDevice port_device(std::string id) {
    MidiDevice d;
    d.id = id;
    d.name = "Device " + id;
    d.input = "In";
    d.output = "Out";
    return d;
}

// An edit restarts the wait: with edits at 0 and 300 ms nothing is applied at 600, and the list of
// two devices arrives once, at 300 + 600 = 900 ms. In the third row the 700 ms edit comes after
// the first apply, so both lists are applied, at 600 and at 700 + 600 = 1300 ms.
TEST(NetworkMidiEffect, AppliesTheListThatStood600Ms) {
    struct Edit {
        int at_ms;
        std::vector<MidiDevice> devices;
    };
    struct Case {
        const char* name;
        std::vector<Edit> edits;                  // each followed by a run of the effect
        std::vector<std::pair<long, std::size_t>> applies;  // (ms, list size)
    };
    const std::vector<MidiDevice> one{port_device("p")};
    const std::vector<MidiDevice> two{port_device("p"), network("n", "", 5004)};
    const Case cases[] = {
        {"the window opens", {{0, {}}}, {{600, 0}}},
        {"two edits 300 ms apart", {{0, one}, {300, two}}, {{900, 2}}},
        {"an edit, then an undo after the delay", {{0, one}, {700, {}}}, {{600, 1}, {1300, 0}}},
    };
    for (const auto& c : cases) {
        state_test::Harness h;
        NetworkMidiEffectState state;
        const auto start = h.clock.now();
        std::vector<std::pair<long, std::size_t>> applies;
        MidiDevicesApply apply = [&](std::vector<MidiDevice> devices) {
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(h.clock.now() - start).count();
            applies.emplace_back(static_cast<long>(ms), devices.size());
            return true;
        };
        for (const auto& edit : c.edits) {
            // Edit times count from the row's start, so only the time still missing is run; in the
            // third row the apply due at 600 ms happens during this wait for 700 ms.
            h.settle(start + std::chrono::milliseconds(edit.at_ms) - h.clock.now());
            h.store->project()
                .field(&engine::project::Project::mididevices, engine::state::project_mididevices_step)
                .write(edit.devices);
            network_midi_effect(*h, state, h.executor, apply);
        }
        // Three more virtual seconds, well past the last expected apply at 1300 ms, so a surplus
        // apply would show up too.
        for (int i = 0; i < 30; ++i) h.settle(100ms);
        EXPECT_EQ(applies, c.applies) << c.name;
    }
}

// A spawner that records what it started and hands out handles whose tokens the test watches.
struct RecordingSpawner {
    std::vector<std::string> started;  // "id listen 5004" / "id invite host:port"
    std::map<std::string, runtime::CancellationToken> tokens;

    NetworkSessionSpawner spawner() {
        // The lambda keeps a pointer to this recorder, which must stay alive and in place as long
        // as the spawner is used.
        return [this](rtpmidi::SessionSettings settings, rtpmidi::SessionMode mode) {
            std::string text = settings.name + " ";
            if (auto* listen = std::get_if<rtpmidi::ListenMode>(&mode)) {
                text += "listen " + std::to_string(listen->port);
            } else {
                const auto& connect = std::get<rtpmidi::ConnectMode>(mode);
                text += "invite " + connect.host + ":" + std::to_string(connect.port);
            }
            started.push_back(text);
            rtpmidi::NetworkSessionHandle handle;
            // The copy is expected to see a cancellation made through the returned handle. The
            // next start overwrites it, so a test takes its own copy first.
            last_token = handle.token;
            return handle;
        };
    }
    runtime::CancellationToken last_token;
};

TEST(NetworkMidiSessions, ASessionRestartsOnlyWhenItsPeerChanges) {
    struct Case {
        const char* name;
        std::vector<MidiDevice> after;
        bool cancelled;                 // the session of "n" (invite 10.0.0.2:5004) ended
        std::vector<std::string> started;
    };
    const Case cases[] = {
        {"unchanged", {network("n", "10.0.0.2", 5004)}, false, {}},
        {"blanks around the host", {network("n", "  10.0.0.2\t", 5004)}, false, {}},
        {"renamed", {[] { auto d = network("n", "10.0.0.2", 5004); d.name = "Stage"; d.listen = true; return d; }()}, false, {}},
        {"another port", {network("n", "10.0.0.2", 5006)}, true, {"Tolvane invite 10.0.0.2:5006"}},
        {"another host", {network("n", "10.0.0.3", 5004)}, true, {"Tolvane invite 10.0.0.3:5004"}},
        {"host cleared: listens", {network("n", " ", 5004)}, true, {"Tolvane listen 5004"}},
        {"now a port device", {port_device("n")}, true, {}},
        {"removed", {}, true, {}},
        {"a second network device added",
         {network("n", "10.0.0.2", 5004), port_device("p"), network("m", "", 5010)}, false, {"Tolvane listen 5010"}},
    };
    for (const auto& c : cases) {
        rtpmidi::NetworkMidiSessions sessions;
        RecordingSpawner spawner;
        reconcile_network_sessions({network("n", "10.0.0.2", 5004)}, sessions, spawner.spawner());
        ASSERT_EQ(spawner.started, std::vector<std::string>{"Tolvane invite 10.0.0.2:5004"});
        const auto first = spawner.last_token;
        spawner.started.clear();

        reconcile_network_sessions(c.after, sessions, spawner.spawner());
        EXPECT_EQ(first.is_cancelled(), c.cancelled) << c.name;
        EXPECT_EQ(spawner.started, c.started) << c.name;
        std::size_t networks = 0;
        for (const auto& d : c.after) networks += d.kind == MidiDeviceKind::Network;
        EXPECT_EQ(sessions.entries.size(), networks) << c.name << ": one session per network device";
        for (const auto& d : c.after) {
            if (d.kind != MidiDeviceKind::Network) continue;
            // at() below would throw for a missing id, so the test stops here with the row's name
            // instead.
            ASSERT_TRUE(sessions.entries.contains(d.id)) << c.name;
            // The entry holds the trimmed host; kept with its blanks, the same peer could look
            // like another one at the next comparison.
            EXPECT_EQ(sessions.entries.at(d.id).host, std::string(trimmed_host(d.host))) << c.name;
            EXPECT_EQ(sessions.entries.at(d.id).port, d.port) << c.name;
        }
    }
}

TEST(NetworkMidiSessions, TheSessionSettingsAreTheDesksOwn) {
    // The name is expected to be the program's, not the device id passed in.
    const auto settings = network_session_settings("n");
    EXPECT_EQ(settings.name, "Tolvane");
    EXPECT_EQ(settings.clock_sync_interval, 5s);
    EXPECT_EQ(settings.peer_timeout, 15s);
    EXPECT_EQ(settings.invitation_wait, 1s);
    EXPECT_EQ(settings.retry_delay, 1s);
    EXPECT_FALSE(settings.bye_before_invite);
}

TEST(NetworkMidiSessions, AnApplyPublishesTheListDropsStaleStatusesAndAsksTheHubOnlyWhenTheListChanged) {
    namespace midi = engine::midi;
    rtpmidi::NetworkMidiSessions sessions;
    RecordingSpawner spawner;
    // The rescan flag, the device snapshot and the statuses are shared by the whole process, so
    // the flag is cleared before the first apply and the device list is emptied at the end.
    midi::midi_rescan_requested().store(false);
    const std::vector<MidiDevice> first{port_device("p"), network("n", "", 5004)};
    EXPECT_TRUE(apply_midi_device_list(first, sessions, spawner.spawner()));
    EXPECT_EQ(*midi::midi_device_snapshot(), first);
    // Reading with exchange also clears the flag, so the check after the second apply sees only
    // what that apply did.
    EXPECT_TRUE(midi::midi_rescan_requested().exchange(false));
    midi::set_midi_device_status("p", true, "Connected", false);
    midi::set_midi_device_status("n", false, "Waiting for invitation on port 5004", false);
    ASSERT_EQ(midi::midi_statuses().size(), 2u);

    EXPECT_FALSE(apply_midi_device_list(first, sessions, spawner.spawner())) << "the same list again";
    EXPECT_FALSE(midi::midi_rescan_requested().load());
    EXPECT_EQ(spawner.started.size(), 1u);

    // The lists differ, since p is gone and the host is a blank instead of empty, so the hub is
    // asked again and p's status is dropped. The session compares trimmed hosts, finds both empty
    // on port 5004 and keeps running.
    EXPECT_TRUE(apply_midi_device_list({network("n", " ", 5004)}, sessions, spawner.spawner()));
    EXPECT_TRUE(midi::midi_rescan_requested().load());
    const auto statuses = midi::midi_statuses();
    EXPECT_EQ(statuses.size(), 1u);
    EXPECT_TRUE(statuses.contains("n"));
    EXPECT_EQ(spawner.started.size(), 1u) << "blanks around an empty host change nothing for the session";
    midi::replace_midi_devices({});
}

}  // namespace
}  // namespace tolvane::ui::windows::main
