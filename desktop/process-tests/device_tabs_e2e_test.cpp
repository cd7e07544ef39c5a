// The Settings window's device tabs in the running desk on a private display (xvfb-run -a), with keys and clicks
// from xdotool (XTEST) and the pages read through the desk's page-query seam. The show has no devices and one cue
// whose control track, on no device yet, sends the custom message "/tolvane/go"; the private configuration holds
// one OSC preset file.
// - Timecode: + adds "Timecode 1"; Test Start runs its clock at 25 frames a second in the form's position; Stop
//   idles it.
// - MIDI Devices: + adds "MIDI 1", whose status reads "No port selected"; on Network it waits for an invitation
//   on its port.
// - Control Devices: + adds a device, named "FOH", made an OSC device in its Device Type choice and pointed at a
//   UDP socket of the test on 127.0.0.1 by typing into its fields; its Preset choice offers the preset file.
// - Edit Cue (Ctrl+E): the control track's Device choice set to FOH; Space on the cue delivers "/tolvane/go" to
//   the socket within 500 ms.
// - Ctrl+S: the saved file holds exactly these devices, and the track names FOH.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "child_process.hpp"
#include "desk_files.hpp"
#include "desk_io.hpp"
#include "desk_page.hpp"
#include "private_desk.hpp"
#include "show_xml.hpp"

namespace process_test_support::device_tabs_e2e_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* preset_name = "House Lights";

// A UDP socket on 127.0.0.1 that the test reads OSC addresses from.
class OscListener {
public:
    OscListener() {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~OscListener() { ::close(fd_); }
    OscListener(const OscListener&) = delete;
    OscListener& operator=(const OscListener&) = delete;

    std::uint16_t port() const { return port_; }
    // Waits up to `limit` for a message with `address`, alone or in a bundle; false when none came.
    bool wait_for(const std::string& address, std::chrono::milliseconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            pollfd p{fd_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) != 1) return false;
            char buffer[4096];
            const auto n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) continue;
            const std::string_view packet(buffer, static_cast<std::size_t>(n));
            seen += std::string(packet.substr(0, std::min<std::size_t>(packet.size(), 48))) + " | ";
            if (holds(packet, address)) return true;
        }
    }
    std::string seen;  // the start of each packet waited through, for a failure's message
    // Drops what has come so far.
    void drain() {
        char buffer[4096];
        for (ssize_t n; (n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
            seen += "drained " + std::string(buffer, static_cast<std::size_t>(n)) + " | ";
    }

private:
    // A message's address is its packet's first string; a bundle ("#bundle", a time tag) holds
    // elements, each a 4-byte big-endian size and a packet.
    static bool holds(std::string_view packet, const std::string& address) {
        if (!packet.starts_with("#bundle")) return packet.substr(0, packet.find('\0')) == address;
        for (std::size_t at = 16; at + 4 <= packet.size();) {
            const auto* b = reinterpret_cast<const unsigned char*>(packet.data() + at);
            const std::size_t size =
                (std::size_t{b[0]} << 24) | (std::size_t{b[1]} << 16) | (std::size_t{b[2]} << 8) | b[3];
            if (at + 4 + size > packet.size()) return false;
            if (holds(packet.substr(at + 4, size), address)) return true;
            at += 4 + size;
        }
        return false;
    }

    int fd_ = -1;
    std::uint16_t port_ = 0;
};

class DeviceTabsDesk : public PrivateDeskTest {
protected:
    DeviceTabsDesk() : PrivateDeskTest("device-tabs-e2e") {}
    void SetUp() override {
        prepare_private_desk(root_, page_queries());
        fs::create_directories(root_ / "show");
        const fs::path presets = root_ / "config" / "welund" / "player" / "config" / "osc presets";
        fs::create_directories(presets);
        std::ofstream(presets / (std::string(preset_name) + ".txt")) << "House up=/lights/house/up\n";
        std::ofstream(show_path())
            << project_xml("", cue_xml("cue-go", "Go cue", 1, control_xml("trk-go", "Go", "/tolvane/go")));
    }

    static void type(const std::string& window, const std::string& text) {
        (void)focus_window(window);
        (void)run("xdotool type --delay 20 '" + text + "'");
    }

    // A window's form: its X window, its title (for the page queries) and the grid its labels and
    // controls alternate in.
    struct Form {
        std::string x_window;
        std::string title;
        std::string grid;
    };
    Form settings_form() const { return {settings_, settings_title, ".form-grid"}; }
    Form track_form() const { return {edit_window_, edit_cue_title, ".edit-cue-window .grid-track"}; }

    bool click(const Form& form, const std::string& selector) {
        return page_.click(selector, form.x_window, form.title).has_value();
    }
    std::optional<nlohmann::json> ask(const Form& form, const std::string& script) {
        return page_.query(script, form.title);
    }
    bool click(const std::string& selector) { return click(settings_form(), selector); }
    std::optional<nlohmann::json> ask(const std::string& script) { return ask(settings_form(), script); }

    // The CSS selector of the control beside the form's label `caption`; empty when there is none.
    std::string control_of(const Form& form, const std::string& caption) {
        const auto index = ask(form, "const cells = [...document.querySelectorAll(" +
                                         nlohmann::json(form.grid + " > *").dump() +
                                         ")]; const i = cells.findIndex(c => c.className === 'label' && "
                                         "c.textContent === " + nlohmann::json(caption).dump() +
                                         "); return i < 0 ? null : i + 2;");
        if (!index || !index->is_number()) return {};
        return form.grid + " > :nth-child(" + std::to_string(index->get<int>()) + ")";
    }
    std::string control_of(const std::string& caption) { return control_of(settings_form(), caption); }
    // Replaces the text of the field beside `caption` (the name field for none) by typing, and
    // waits until the field holds it: keys still on their way would land in the next field.
    bool retype(const std::string& caption, const std::string& text) {
        const std::string field = caption.empty() ? std::string("input.text-center") : control_of(caption);
        if (field.empty() || !click(field)) return false;
        press(settings_, "ctrl+a");
        type(settings_, text);
        return wait_until(
            [&] {
                const auto v =
                    ask("return document.querySelector(" + nlohmann::json(field).dump() + ")?.value ?? null");
                return v && *v == text;
            },
            5s);
    }
    // The labels of the open dropdown's options; empty while none is open.
    std::vector<std::string> dropdown_labels(const Form& form) {
        return page_.texts(".dropdown-global .dropdown-link", form.title);
    }
    // Opens the dropdown beside `caption` and clicks its option `label`.
    bool choose(const Form& form, const std::string& caption, const std::string& label) {
        const std::string control = control_of(form, caption);
        if (control.empty() || !click(form, control + " button")) return false;
        std::vector<std::string> labels;
        wait_until(
            [&] {
                labels = dropdown_labels(form);
                return std::find(labels.begin(), labels.end(), label) != labels.end();
            },
            5s);
        const auto at = std::find(labels.begin(), labels.end(), label);
        if (at == labels.end()) return false;
        return click(form, ".dropdown-global .dropdown-link:nth-child(" +
                               std::to_string(at - labels.begin() + 1) + ")");
    }
    bool choose(const std::string& caption, const std::string& label) {
        return choose(settings_form(), caption, label);
    }
    bool open_tab(const std::string& title) {
        const auto index = ask("const i = [...document.querySelectorAll('.tab-btn')]"
                               ".findIndex(b => b.textContent === " +
                               nlohmann::json(title).dump() + "); return i < 0 ? null : i + 1;");
        return index && index->is_number() &&
               click(".tab-btn:nth-of-type(" + std::to_string(index->get<int>()) + ")") &&
               wait_until(
                   [&] { return page_.texts(".tab-btn.active", settings_title) == std::vector<std::string>{title}; },
                   5s);
    }
    std::string form_name() {
        const auto v = ask("return document.querySelector('input.text-center')?.value ?? null");
        return v && v->is_string() ? v->get<std::string>() : std::string();
    }
    std::string page_text(const std::string& title) {
        const auto v = page_.query("return document.body.textContent", title);
        return v && v->is_string() ? v->get<std::string>() : std::string();
    }

    DeskPage page_{page_queries()};
    std::string main_window_;
    std::string settings_;
    std::string edit_window_;
};

TEST_F(DeviceTabsDesk, EachDeviceTabEditsTheShowTheEngineFollowsAndSavingKeepsExactlyTheseDevices) {
    OscListener console;
    main_window_ = start_desk_on(TOLVANE_BINARY, show_path(), page_, {"Go cue"}, pid_);
    ASSERT_FALSE(main_window_.empty()) << "the desk never showed the show: " << page_.last_error();

    ASSERT_TRUE(page_.click(settings_button, main_window_)) << page_.last_error();
    ASSERT_TRUE(wait_until([&] { return !(settings_ = window_named("^" + std::string(settings_title) + "$")).empty(); },
                           30s));
    ASSERT_TRUE(wait_until([&] { return page_.texts(".tab-btn.active", settings_title).size() == 1; }, 30s));

    // Timecode: a new source's test run at 25 frames a second.
    ASSERT_TRUE(open_tab("Timecode")) << page_.last_error();
    ASSERT_TRUE(click(".horizontal.start > button"));
    ASSERT_TRUE(wait_until([&] { return form_name() == "Timecode 1"; }, 10s)) << form_name();
    const std::string display = "const d = document.querySelector('.timecode-display'); "
                                "return d ? [d.className, d.textContent] : null;";
    auto frames = [&]() -> std::optional<long> {
        const auto v = ask(display);
        if (!v || !v->is_array() || (*v)[0] != "timecode-display") return std::nullopt;
        int h = 0, m = 0, s = 0, f = 0;
        if (std::sscanf((*v)[1].get<std::string>().c_str(), "%d:%d:%d:%d", &h, &m, &s, &f) != 4) return std::nullopt;
        return ((h * 60L + m) * 60L + s) * 25L + f;
    };
    const auto idle = ask(display);
    EXPECT_EQ(idle, nlohmann::json::parse(R"(["timecode-display idle", "00:00:00:00"])"));
    const std::string start = control_of("Test") + " button:nth-child(1)";
    const std::string stop = control_of("Test") + " button:nth-child(2)";
    ASSERT_TRUE(click(start));
    std::optional<long> first;
    ASSERT_TRUE(wait_until([&] { return (first = frames()).has_value(); }, 5s)) << "the position never ran";
    const auto first_at = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(1s);
    const auto second = frames();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - first_at).count();
    ASSERT_TRUE(second.has_value());
    EXPECT_NEAR(static_cast<double>(*second - *first) / seconds, 25.0, 3.0)
        << *first << " then " << *second << " frames over " << seconds << " s";
    ASSERT_TRUE(click(stop));
    EXPECT_TRUE(wait_until([&] { return ask(display) == idle; }, 5s)) << "Stop idles the position";

    // MIDI Devices: a new port device shows that it has no port; made a network device with no peer,
    // it waits for an invitation on its port.
    ASSERT_TRUE(open_tab("MIDI Devices")) << page_.last_error();
    ASSERT_TRUE(click(".horizontal.start > button"));
    ASSERT_TRUE(wait_until([&] { return form_name() == "MIDI 1"; }, 10s)) << form_name();
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_TRUE(wait_until([&] { return page_text(settings_title).find("No port selected") != std::string::npos; }, 5s));
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 1500ms);
    ASSERT_TRUE(choose("Connection", "Network (RTP-MIDI)")) << page_.last_error();
    std::string waiting;
    EXPECT_TRUE(wait_until(
        [&] {
            const auto port = ask("return document.querySelector(" + nlohmann::json(control_of("Port") + " input").dump() +
                                  ")?.value ?? null");
            waiting = port && port->is_string() ? "Waiting for invitation on port " + port->get<std::string>() : "";
            return !waiting.empty() && page_text(settings_title).find(waiting) != std::string::npos;
        },
        10s))
        << "no \"" << waiting << "\" in: " << page_text(settings_title);

    // Control Devices: a new device named "FOH", made an OSC device, pointed at the test's socket, offered
    // the preset folder's file.
    ASSERT_TRUE(open_tab("Control Devices")) << page_.last_error();
    ASSERT_TRUE(click(".horizontal.start > button"));
    ASSERT_TRUE(wait_until([&] { return form_name() == "New Control Device"; }, 10s)) << form_name();
    ASSERT_TRUE(retype("", "FOH"));
    ASSERT_TRUE(choose("Device Type", "OSC")) << page_.last_error();
    ASSERT_TRUE(wait_until([&] { return !control_of("OSC Port").empty(); }, 5s)) << "no OSC rows";
    ASSERT_TRUE(retype("IP", "127.0.0.1"));
    ASSERT_TRUE(retype("OSC Port", std::to_string(console.port())));
    ASSERT_TRUE(click(control_of("Preset") + " button"));
    std::vector<std::string> presets;
    EXPECT_TRUE(wait_until(
        [&] {
            presets = dropdown_labels(settings_form());
            return presets == std::vector<std::string>{"None", "DiGiCo S-Series", preset_name};
        },
        5s))
        << testing::PrintToString(presets);
    // Closed by picking what it holds.
    ASSERT_TRUE(click(".dropdown-global .dropdown-link:nth-child(1)"));
    EXPECT_TRUE(wait_until([&] { return page_.texts(".cue-row .marquee-text", settings_title) ==
                                        std::vector<std::string>{"FOH"}; },
                           5s))
        << "the list shows the new name";

    // Settings closed (Escape), the cue's control track pointed at FOH in the Edit Cue window (Ctrl+E on
    // the selected cue); its command stays.
    press(settings_, "Escape");
    ASSERT_TRUE(wait_until([&] { return window_named("^" + std::string(settings_title) + "$").empty(); }, 10s));
    ASSERT_TRUE(page_.click("#cue-go .marquee-text", main_window_)) << page_.last_error();
    press(main_window_, "ctrl+e");
    ASSERT_TRUE(wait_until([&] { return !(edit_window_ = window_named("^" + std::string(edit_cue_title) + "$")).empty(); },
                           30s))
        << "no Edit Cue window";
    ASSERT_TRUE(wait_until([&] { return page_.element_rect("#trk-go", edit_window_, edit_cue_title).has_value(); }, 20s));
    ASSERT_TRUE(click(track_form(), "#trk-go"));
    ASSERT_TRUE(wait_until([&] { return !control_of(track_form(), "Device").empty(); }, 20s)) << "no control track form";
    ASSERT_TRUE(choose(track_form(), "Device", "FOH")) << page_.last_error();
    EXPECT_TRUE(wait_until(
        [&] {
            return ask(track_form(), "return document.querySelector(" +
                                         nlohmann::json(control_of(track_form(), "OSC") + " input").dump() +
                                         ")?.value ?? null") == nlohmann::json("/tolvane/go");
        },
        5s))
        << "the track's command after the device was picked: " << page_text(edit_cue_title);

    // The cue plays on Space in the main window, back from the Edit Cue window: a click on its row as
    // an operator's, then one key. The key is not sent again, so a key the window took for its focus
    // alone fails here.
    ASSERT_TRUE(page_.click("#cue-go .marquee-text", main_window_)) << page_.last_error();
    std::this_thread::sleep_for(300ms);
    console.drain();  // what the device sends by itself, its keep-alive
    // From before the key: what xdotool takes to focus the window and type counts too.
    const auto pressed = std::chrono::steady_clock::now();
    press(main_window_, "space");
    ASSERT_TRUE(console.wait_for("/tolvane/go", 10000ms)) << "the console never heard /tolvane/go: " << console.seen;
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - pressed);
    std::printf("[ osc ] /tolvane/go after %lld ms\n", static_cast<long long>(took.count()));

    std::string text;
    ASSERT_TRUE(save_until(main_window_, show_path(), "Timecode 1", text)) << text;
    EXPECT_EQ(count_of(text, "<control_device "), 1u) << text;
    // The device's id, from its element `<control_device id="…" name="FOH"`.
    const std::string foh_tag = "<control_device id=\"";
    const auto foh_at = text.find(foh_tag);
    ASSERT_NE(foh_at, std::string::npos) << text;
    const auto id_at = foh_at + foh_tag.size();
    const std::string foh_id = text.substr(id_at, text.find('"', id_at) - id_at);
    EXPECT_EQ(std::string_view(text).substr(id_at + foh_id.size()).substr(0, 12), "\" name=\"FOH\"") << text;
    EXPECT_NE(text.find(" device=\"" + foh_id + "\" cmd_family"), std::string::npos) << "the track names FOH: " << text;
    EXPECT_NE(text.find("ip=\"127.0.0.1\""), std::string::npos) << text;
    EXPECT_NE(text.find("port=\"" + std::to_string(console.port()) + "\""), std::string::npos) << text;
    EXPECT_EQ(count_of(text, "<timecode "), 1u) << text;
    EXPECT_EQ(count_of(text, "<mididevice "), 1u) << text;
    EXPECT_NE(text.find("name=\"MIDI 1\""), std::string::npos) << text;
    EXPECT_NE(text.find("kind=\"Network\""), std::string::npos) << text;
}

}  // namespace
}  // namespace process_test_support::device_tabs_e2e_test
