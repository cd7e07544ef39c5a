// The device and connection effects: which control devices get a connection and the address text
// each is given, when the output-device loop is woken, and how the OSC control input is restarted
// (a new input never opens its socket before the old one has let go of it).
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include <thread>

#include "engine/events/cue_numbers.hpp"
#include "engine/osc/osc_packet.hpp"
#include "engine/playback/control/environment.hpp"
#include "reactive/effect.hpp"
#include "runtime/engine.hpp"
#include "state/state_harness.hpp"
#include "ui/windows/main/connections.hpp"
#include "ui/windows/main/settings_effects.hpp"

namespace tolvane::ui::windows::main {
namespace {

using engine::ControlDevice;
using engine::settings::Settings;
using engine::settings::SettingsKey;
namespace control = engine::playback::control;

// The id is copied, not moved, because the name is built from it as well; the kind is used once
// and can be moved.
ControlDevice device(std::string id, engine::ControlDeviceKind kind) { return {id, "Desk " + id, std::move(kind)}; }

TEST(ControlConnections, OnlyConsolesAndTargetsWithAnAddressAreConnectedInListOrder) {
    // Of six devices three remain. The grandMA2 is left out although it has an address, the OSC
    // target because its address is empty, and DeviceNone because there is nothing to connect to.
    const std::vector<ControlDevice> devices{
        device("ma2", engine::DeviceGrandMA2{"10.0.0.5", "user", "pass"}),
        device("ma3", engine::DeviceGrandMA3{"10.0.0.6", "8000"}),
        device("osc-empty", engine::DeviceOSC{"", "9000", engine::ConsoleModel::None, ""}),
        device("none", engine::DeviceNone{}),
        device("wing", engine::DeviceBehringerWing{"10.0.0.7", true}),
        device("sq-blank", engine::DeviceAllenHeathSQ{" ", false}),  // blanks are an address here
    };
    std::vector<std::string> ids;
    // Comparing the collected ids as a list checks the order as well as the choice: a result
    // sorted in another way would fail.
    for (const auto& spec : control_devices_to_connect(devices)) ids.push_back(spec.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"ma3", "wing", "sq-blank"}));
    EXPECT_TRUE(control_devices_to_connect({}).empty());
}

TEST(ControlConnections, EachConnectionIsGivenItsAddressAsText) {
    struct Case {
        engine::ControlDeviceKind kind;
        std::string address;
    };
    // An IPv6 address contains colons itself, so it is bracketed before the port is added: fe80::1
    // with 8000 becomes [fe80::1]:8000. An address that already has brackets must not get a second
    // pair. The Wing rows give no port, yet 2223 appears in the text.
    const Case cases[] = {
        {engine::DeviceGrandMA3{"10.0.0.6", "8000"}, "10.0.0.6:8000"},
        {engine::DeviceGrandMA3{"10.0.0.6", ""}, "10.0.0.6:"},  // no default port filled in
        {engine::DeviceOSC{"desk.local", "7000", engine::ConsoleModel::None, ""}, "desk.local:7000"},
        {engine::DeviceBehringerWing{"192.168.1.20", false}, "192.168.1.20:2223"},
        {engine::DeviceGrandMA3{"fe80::1", "8000"}, "[fe80::1]:8000"},
        {engine::DeviceOSC{"::1", "9000", engine::ConsoleModel::None, ""}, "[::1]:9000"},
        {engine::DeviceBehringerWing{"2001:db8::20", true}, "[2001:db8::20]:2223"},
        {engine::DeviceGrandMA3{"[fe80::1]", "8000"}, "[fe80::1]:8000"},  // already bracketed
        {engine::DeviceAllenHeathSQ{"10.0.0.9", true}, "10.0.0.9"},      // the link adds its own port
    };
    for (const auto& c : cases) {
        // Default settings are passed, so the expected text follows from the device alone.
        EXPECT_EQ(control::connection_address({"d", c.kind}, control::ControlSettings{}), c.address) << c.address;
    }
}

TEST(ControlConnections, ChangesOutsideTheConnectionSettingsRestartNothing) {
    state_test::Harness h;
    control::ControlConnectionRegistry registry;  // outlives the engine: ending tasks leave it
    // Locals are destroyed in reverse order: the connections go first, then the environment, then
    // the engine, and the registry last. Keep the declarations in this order, as the environment
    // holds a plain pointer to the registry.
    runtime::EngineExecutor engine(1);
    auto env = std::make_shared<control::ControlEnvironment>();
    env->executor = engine.executor();
    env->registry = &registry;
    auto [tx, rx] = runtime::mpsc::unbounded_channel<engine::MainWindowEvent>();
    control::ControlConnections connections(env, tx);
    // A view of the device list inside the store's project; writing through it changes what the
    // effect reads.
    auto list = h.store->project().field(&engine::project::Project::control_devices,
                                         engine::state::project_control_devices_step);
    struct Step {
        const char* name;
        std::function<void(std::vector<ControlDevice>&)> edit;
        bool restarted;
    };
    // The steps build on each other: from the second one on, d[0] is the grandMA2 and d[1] the OSC
    // target. Only changes to a device that gets a connection count, so the grandMA2's user
    // restarts nothing. The preset file does, although the address stays the same. Removing the
    // last connected device counts as a change too.
    const Step steps[] = {
        {"the window opens on an empty project", [](auto&) {}, false},
        {"a grandMA2 and a device without an address",
         [](auto& d) {
             d.push_back(device("ma2", engine::DeviceGrandMA2{"127.0.0.1", "", ""}));
             d.push_back(device("osc", engine::DeviceOSC{"", "9", engine::ConsoleModel::None, ""}));
         },
         false},
        {"the address entered", [](auto& d) { std::get<engine::DeviceOSC>(d[1].kind).ip = "127.0.0.1"; }, true},
        {"renamed", [](auto& d) { d[1].name = "Projection"; }, false},
        {"the grandMA2's settings", [](auto& d) { std::get<engine::DeviceGrandMA2>(d[0].kind).user = "op"; }, false},
        {"the preset file", [](auto& d) { std::get<engine::DeviceOSC>(d[1].kind).preset_file = "a.txt"; }, true},
        {"the same settings saved again", [](auto&) {}, false},
        {"the device removed", [](auto& d) { d.pop_back(); }, true},
    };
    // The list is copied, edited and written back even if the edit did nothing. That is how the
    // step that saves the same settings checks that a mere write is not taken for a change.
    for (const auto& step : steps) {
        auto devices = list.peek();
        step.edit(devices);
        list.write(devices);
        EXPECT_EQ(control_devices_effect(*h, connections), step.restarted) << step.name;
    }
}

TEST(OutputDevicesEffect, WakesTheDeviceLoopOnlyWhenATypeOrDeviceChanged) {
    state_test::Harness h;
    // Passed to every run of the effect, so that a run can compare the outputs with those of the
    // run before. A new one for each step would make unchanged outputs look new.
    OutputAssignment applied;
    runtime::Notify wake;
    auto outputs = h.store->project().field(&engine::project::Project::outputs, engine::state::project_outputs_step);
    // The name starts out equal to the id; the steps that test renaming and new ids rely on
    // neither being part of the comparison.
    const auto output = [](std::string id, std::string type, std::string dev) {
        engine::Output o;
        o.id = id;
        o.name = id;
        o.type = std::move(type);
        o.device = std::move(dev);
        return o;
    };
    struct Step {
        const char* name;
        std::function<void(std::vector<engine::Output>&)> edit;
        bool woken;
    };
    // What counts is the sequence of type and device pairs. After the type change it is WASAPI s1,
    // ASIO s3; the swap makes it ASIO s3, WASAPI s1 and wakes the loop, though no pair is new. The
    // last step gives the outputs new ids x and y over the same sequence and wakes nothing.
    const Step steps[] = {
        {"an empty project", [](auto&) {}, false},
        {"two outputs", [&](auto& o) { o = {output("a", "WASAPI", "s1"), output("b", "WASAPI", "s2")}; }, true},
        {"renamed, volume, backup", [](auto& o) { o[0].name = "Main"; o[0].volume = 0.5; o[1].backup = "a"; }, false},
        {"a device changed", [](auto& o) { o[1].device = "s3"; }, true},
        {"a type changed", [](auto& o) { o[1].type = "ASIO"; }, true},
        {"the same pairs in another order", [](auto& o) { std::swap(o[0], o[1]); }, true},
        {"a project with the same pairs in the same order", [&](auto& o) {
             // The new outputs are built completely from the old ones before the assignment
             // replaces the list, so reading o on the right is valid.
             o = {output("x", o[0].type, o[0].device), output("y", o[1].type, o[1].device)};
         }, false},
    };
    for (const auto& step : steps) {
        auto list = outputs.peek();
        step.edit(list);
        outputs.write(list);
        EXPECT_EQ(output_devices_effect(*h, applied, wake), step.woken) << step.name;
    }
}

// ---- OSC control input

struct StartedInput {
    // What the effect handed to one start call: its port, the token that stops it, the token of
    // the input before it, and the token that tells when it has ended itself.
    std::uint16_t port;
    runtime::CancellationToken stop, previous_ended, ended;
};

TEST(OscInputEffect, FollowsTheSettingsAtOnceAndChainsEachInputAfterTheLastOne) {
    // One run of the effect after the two settings were written. The expected ports are those
    // started by this run alone, not the total so far.
    struct Step {
        bool enabled;
        std::uint16_t port;
        std::vector<std::uint16_t> started;  // by this run
        bool previous_stopped;               // the input running before this run was cancelled
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // In the case 8000, 9000, 8000 the third run starts a third input, because only the last input
    // is compared and the first one is not taken up again. A port changed while the input is off
    // starts nothing; 9000 is used once the input is turned on.
    const Case cases[] = {
        {"off at start-up", {{false, 8000, {}, false}}},
        {"on at start-up", {{true, 8000, {8000}, false}}},
        {"8000, 9000, 8000", {{true, 8000, {8000}, false}, {true, 9000, {9000}, true}, {true, 8000, {8000}, true}}},
        {"turned off", {{true, 8000, {8000}, false}, {false, 8000, {}, true}}},
        {"off, then on", {{false, 8000, {}, false}, {true, 8000, {8000}, false}}},
        {"a run without a change", {{true, 8000, {8000}, false}, {true, 8000, {}, false}}},
        {"the port changed while off", {{false, 8000, {}, false}, {false, 9000, {}, false}, {true, 9000, {9000}, false}}},
    };
    for (const auto& c : cases) {
        state_test::Harness h;
        OscInputEffectState state;
        std::vector<StartedInput> inputs;
        // Records the call and opens no socket, so the cases need no real ports. It also never
        // cancels the ended token, and still a port change starts the next input in the same run:
        // the effect does not wait itself but leaves that to the new input.
        const OscInputStart start = [&](std::uint16_t port, runtime::CancellationToken stop,
                                        runtime::CancellationToken previous_ended, runtime::CancellationToken ended) {
            inputs.push_back({port, stop, previous_ended, ended});
        };
        for (const auto& step : c.steps) {
            settings_field(*h, &Settings::osc_enabled, SettingsKey::osc_enabled).write(step.enabled);
            settings_field(*h, &Settings::osc_port, SettingsKey::osc_port).write(step.port);
            // Inputs from this index on were started by the coming run; the one just before it is
            // the latest input of the earlier runs.
            const std::size_t before = inputs.size();
            osc_input_effect(*h, state, start);
            std::vector<std::uint16_t> started;
            for (std::size_t i = before; i < inputs.size(); ++i) started.push_back(inputs[i].port);
            EXPECT_EQ(started, step.started) << c.name;
            // Without an earlier input there is no token to look at, as in the first step or when
            // the input has been off so far.
            if (before > 0) {
                EXPECT_EQ(inputs[before - 1].stop.is_cancelled(), step.previous_stopped) << c.name;
            }
        }
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            // The first input gets a token that is already cancelled, so it can wait for its
            // predecessor like any other and goes on at once.
            if (i == 0) {
                EXPECT_TRUE(inputs[i].previous_ended.is_cancelled()) << c.name << ": nothing to wait for";
            } else {
                // It must be the very token of the input before, not merely one in the same state;
                // otherwise the new input would wait for the wrong end.
                EXPECT_EQ(inputs[i].previous_ended, inputs[i - 1].ended) << c.name << ": waits for the one before";
            }
        }
    }
}

// A UDP port the system had free a moment ago.
std::uint16_t free_udp_port() {
    boost::asio::io_context io;
    // Port 0 lets the system choose a free port. The socket closes when the function returns,
    // which leaves the port to the input under test.
    boost::asio::ip::udp::socket socket(io, boost::asio::ip::udp::endpoint(boost::asio::ip::udp::v4(), 0));
    return socket.local_endpoint().port();
}

TEST(OscInputEffect, ARestartOnTheSamePortListensAgainWithoutABusyPortError) {
    state_test::Harness h;
    runtime::EngineExecutor engine(2);
    auto [tx, rx] = runtime::mpsc::unbounded_channel<engine::MainWindowEvent>();
    auto bound = std::make_shared<std::atomic<std::uint16_t>>(0);
    const auto start = engine_osc_input_start(engine, tx, bound, std::chrono::milliseconds(0));
    OscInputEffectState state;
    const std::uint16_t port = free_udp_port();
    auto enabled = settings_field(*h, &Settings::osc_enabled, SettingsKey::osc_enabled);
    // The port is written before the input is first enabled, so the first run already starts on
    // the chosen port and not on the default.
    settings_field(*h, &Settings::osc_port, SettingsKey::osc_port).write(port);

    int goes = 0;
    std::vector<std::string> errors;
    // Takes what has arrived without waiting. Playback actions are only counted, and level 2
    // notices are kept as text, so a failure to open the port shows up in errors.
    const auto collect = [&] {
        while (auto event = rx.try_recv()) {
            if (std::holds_alternative<engine::PlaybackActionEvent>(*event)) ++goes;
            if (auto* notice = std::get_if<engine::NoticeEvent>(&*event); notice && notice->level == 2)
                errors.push_back(notice->text);
        }
    };
    // Sends /go until one more arrives (up to 10 s).
    const auto hear_go = [&] {
        // UDP drops a packet sent while nobody listens on the port, so one send is not enough
        // while the input is still starting. The loop repeats it up to 200 times, 50 ms apart, and
        // stops as soon as the count has risen.
        boost::asio::io_context io;
        boost::asio::ip::udp::socket socket(io, boost::asio::ip::udp::endpoint(boost::asio::ip::udp::v4(), 0));
        const auto go = *engine::osc::osc_message_from_text("/go", true);
        // Compared with the count at the start of this call, since goes keeps growing over the
        // rounds.
        const int before = goes;
        for (int i = 0; i < 200 && goes == before; ++i) {
            socket.send_to(boost::asio::buffer(go),
                           boost::asio::ip::udp::endpoint(boost::asio::ip::make_address_v4("127.0.0.1"), port));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            collect();
        }
        return goes > before;
    };

    enabled.write(true);
    osc_input_effect(*h, state, start);
    ASSERT_TRUE(hear_go());
    // Off and on follow each other without a pause, so the new input is started while the old one
    // may still hold the port. Opening it too early would give a busy port error, and three rounds
    // give that more chances to happen.
    for (int round = 0; round < 3; ++round) {
        enabled.write(false);
        osc_input_effect(*h, state, start);
        enabled.write(true);
        osc_input_effect(*h, state, start);
        EXPECT_TRUE(hear_go()) << "round " << round;
    }
    // The message is only evaluated when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(errors.empty()) << errors.front();

    enabled.write(false);
    osc_input_effect(*h, state, start);
    // Closing happens on the engine's threads, so the test polls for it: 400 times 5 ms, two
    // seconds at most. The check after the loop decides, whichever way the loop ended.
    for (int i = 0; i < 400 && !state.ended.is_cancelled(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(state.ended.is_cancelled()) << "turned off, the input closed its socket";
    engine.shutdown();
}

// The OSC input drops a command for a cue number the show does not have before it queues it:
// the numbers it checks follow the show through every change, a renumbering included.
TEST(CueNumbersEffect, TheInputChecksTheNumbersOfTheShowAsItIsNow) {
    state_test::Harness h;
    // The effect runs again when the store data it has read changes. It refers to the harness, so
    // it is declared after it and destroyed before it.
    reactive::Effect effect{[&h] { cue_numbers_effect(*h); }};
    const auto numbered = [](std::string id, std::uint32_t number) {
        auto cue = state_test::make_cue(std::move(id));
        cue.number = number;
        return cue;
    };
    h.set_cues({numbered("a", 1), numbered("b", 5)});
    // Changes to the store only mark the effect as due; the flush runs it. Without one after each
    // change the checks would see the numbers from before.
    reactive::flush_effects();
    EXPECT_TRUE(engine::show_has_cue_number(1));
    EXPECT_TRUE(engine::show_has_cue_number(5));
    EXPECT_FALSE(engine::show_has_cue_number(2));
    // Changes a number in place, from 5 to 2, while the list keeps its cues and length. An effect
    // that followed only the adding and removing of cues would still report 5.
    h.store->cues().update([](std::vector<engine::Cue>& cues) { cues[1].number = 2; });
    reactive::flush_effects();
    EXPECT_TRUE(engine::show_has_cue_number(2));
    EXPECT_FALSE(engine::show_has_cue_number(5));
    h.set_cues({});
    reactive::flush_effects();
    EXPECT_FALSE(engine::show_has_cue_number(1)) << "an empty show has no numbers at all";
    // The look-up takes no store, so the numbers live outside the harness. They are dropped here
    // to keep them from later tests in the same process.
    engine::forget_show_cue_numbers();
}

}  // namespace
}  // namespace tolvane::ui::windows::main
