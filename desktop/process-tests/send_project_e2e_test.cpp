// Send Project end to end between two running desks on a private display (xvfb-run -a), in a
// network namespace of their own (or, where none can be made, under a CTest lock on the
// discovery port). The receiving desk has its own configuration folder, remote server port,
// password and DeZuVodo folder; the test announces it to UDP 127.0.0.1:27412 as its broadcast
// would. In the sending desk, File > Send Project to… is chosen by keys alone, the desk's row is
// clicked and its password typed with real keys, and Send stores the show and its audio in the
// receiving desk's DeZuVodo folder, the audio byte for byte. A wrong password is refused by the
// receiving desk and the sending desk says so in a notification.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../tests/support/private_network.hpp"
#include "child_process.hpp"
#include "desk_files.hpp"
#include "desk_io.hpp"
#include "desk_page.hpp"
#include "private_desk.hpp"
#include "show_xml.hpp"

namespace process_test_support::send_project_e2e_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* send_title = "Tolvane - Send Project";
constexpr const char* receiver_name = "Stage desk";
constexpr const char* password = "stage-pw";

// Announces the receiving desk to 127.0.0.1:27412 twice a second, as its remote server's
// broadcast would, until dropped.
class Announcer {
public:
    explicit Announcer(std::uint16_t server_port)
        : thread_([this, server_port] {
              const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
              const std::string ping = std::string(R"({"name":")") + receiver_name + R"(","port":)" +
                                       std::to_string(server_port) + R"(,"version":"2026.11.28-1954"})";
              sockaddr_in to{};
              to.sin_family = AF_INET;
              to.sin_port = htons(27412);
              to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
              while (!stop_) {
                  (void)::sendto(fd, ping.data(), ping.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
                  std::this_thread::sleep_for(500ms);
              }
              ::close(fd);
          }) {}
    ~Announcer() {
        stop_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class SendProjectDesks : public testing::Test {
protected:
    void TearDown() override {
        end_tested_desks({sender_, receiver_}, {}, root_, HasFailure());
    }

    // The receiving desk: its remote server on `port` with the password, uploads into its
    // DeZuVodo folder, nothing broadcast (the test announces it).
    void start_receiver(std::uint16_t port) {
        const fs::path desk = root_ / "receiver";
        prepare_private_desk(desk, desk / "page-queries");
        fs::create_directories(dezuvodo());
        std::ofstream(desk / "config/welund/player/config/settings.ron")
            << "(server_enabled: true, server_port: " << port << ", remote_password: \"" << password
            << "\", dezuvodo_dir: \"" << dezuvodo().string() << "\", osc_enabled: false, broadcast_discovery: false)\n";
        receiver_ = spawn_program(TOLVANE_BINARY, {});
    }
    // The sending desk with a show of one audio cue.
    void start_sender() {
        const fs::path desk = root_ / "sender";
        prepare_private_desk(desk, desk / "page-queries");
        fs::create_directories(desk / "show/audio");
        write_quiet_tone(wav(), 24000);
        std::ofstream(show_path()) << project_xml(
            output_xml("out-1", "Main", "wasapi:none"),
            cue_xml("cue-a", "Walk-in", 1,
                    audio_xml({.id = "cue-a-audio", .name = "Walk-in", .path = wav().string(),
                               .relpath = "audio/tone.wav"})),
            "out-1");
        sender_ = spawn_program(TOLVANE_BINARY, {show_path().string()});
    }

    fs::path dezuvodo() const { return root_ / "receiver" / "dezuvodo"; }
    fs::path wav() const { return root_ / "sender" / "show" / "audio" / "tone.wav"; }
    fs::path show_path() const { return root_ / "sender" / "show" / "Gala.tvproject"; }
    std::string sender_log() const { return desk_log(root_ / "sender/config/welund/player/config"); }
    // Every regular file under the receiving desk's DeZuVodo folder.
    std::vector<fs::path> received() const {
        std::vector<fs::path> out;
        std::error_code ec;
        for (fs::recursive_directory_iterator it(dezuvodo(), ec), end; !ec && it != end; it.increment(ec))
            if (it->is_regular_file() && it->path().filename().string().front() != '.') out.push_back(it->path());
        return out;
    }

    // File > Send Project to… by keys alone on the sending desk's main window, the pointer away from
    // where the menu opens; the Send Project window's X id once it shows the announced desk.
    std::string open_send_window() {
        DeskPage::move_pointer_away();
        press(main_window_, "--delay 100 F10 Up Up Up Up Up Up Up Return");
        std::string window;
        EXPECT_TRUE(wait_until([&] { return !(window = window_named("^Tolvane - Send Project$")).empty(); },
                               30s))
            << "no Send Project window";
        EXPECT_TRUE(wait_until([&] {
            return page_.texts(".pick-list .cue-row", send_title) == std::vector<std::string>{std::string(receiver_name) + "127.0.0.1"};
        }, 30s)) << "the announced desk is not listed: " << page_.last_error();
        return window;
    }
    // The row clicked, `text` typed into the emptied password field with real keys, then Send.
    void send_with(const std::string& window, const std::string& text) {
        ASSERT_TRUE(page_.click(".pick-list .cue-row", window, send_title));
        ASSERT_TRUE(page_.click(".path-row input", window, send_title));
        press(window, "ctrl+a BackSpace");
        (void)run("xdotool type --delay 30 '" + text + "'");
        ASSERT_TRUE(wait_until([&] {
            return page_.query("return document.querySelector('.path-row input').value", send_title) == nlohmann::json(text);
        }, 15s)) << "the typed password did not arrive";
        ASSERT_EQ(page_.texts(".alert-button-submit button", send_title), std::vector<std::string>{"Send to Stage desk"});
        ASSERT_TRUE(page_.click(".alert-button-submit button", window, send_title));
        ASSERT_TRUE(wait_until([&] { return window_named("^Tolvane - Send Project$").empty(); }, 30s))
            << "Send did not close the window";
    }

    fs::path root_ = fs::temp_directory_path() / ("send-project-e2e-" + std::to_string(::getpid()));
    pid_t sender_ = 0;
    pid_t receiver_ = 0;
    DeskPage page_{root_ / "sender" / "page-queries"};
    std::string main_window_;
};

TEST_F(SendProjectDesks, TheClickedDeskWithItsPasswordReceivesTheShowAndAWrongPasswordIsReported) {
    if (!test_support::run_in_private_network()) return;
    fs::remove_all(root_);
    const std::uint16_t port = free_port(SOCK_STREAM);
    start_receiver(port);
    ASSERT_NE(receiver_, 0);
    ASSERT_TRUE(wait_until([&] { return http_exchange(port, "GET", "/").has_value(); }, 60s))
        << "the receiving desk's remote server never answered";
    start_sender();
    ASSERT_NE(sender_, 0);
    ASSERT_TRUE(wait_until(
        [&] {
            main_window_ = run("xdotool search --onlyvisible --pid " + std::to_string(sender_) +
                               " --name '^Tolvane - Gala' 2>/dev/null | head -n 1");
            return !main_window_.empty() && page_.texts(".cue-list .cue-row .marquee-text").size() == 1;
        },
        60s))
        << "the sending desk never showed its show: " << page_.last_error();
    const Announcer announcer(port);

    const std::string window = open_send_window();
    ASSERT_FALSE(window.empty());
    send_with(window, password);
    std::vector<fs::path> files;
    ASSERT_TRUE(wait_until([&] {
        files = received();
        // The show's file goes last, once its audio is stored.
        return files.size() == 2 && std::any_of(files.begin(), files.end(), [](const fs::path& p) {
                   return p.extension() == ".tvproject" && read_file(p).find("</project>") != std::string::npos;
               });
    }, 60s)) << sender_log();
    const auto audio = std::find_if(files.begin(), files.end(), [](const fs::path& p) { return p.filename() == "tone.wav"; });
    const auto show = std::find_if(files.begin(), files.end(), [](const fs::path& p) { return p.extension() == ".tvproject"; });
    ASSERT_NE(audio, files.end());
    ASSERT_NE(show, files.end());
    EXPECT_EQ(read_file(*audio), read_file(wav())) << "the audio arrives byte for byte";
    EXPECT_EQ(show->parent_path(), audio->parent_path().parent_path()) << "the audio sits in the show's folder";
    const std::string project = read_file(*show);
    EXPECT_NE(project.find("name=\"Walk-in\""), std::string::npos) << project;
    EXPECT_NE(project.find("tone.wav"), std::string::npos) << project;

    // The window offers the password it remembers for the desk; a wrong one is refused there.
    const std::string again = open_send_window();
    ASSERT_FALSE(again.empty());
    EXPECT_EQ(page_.query("return document.querySelector('.path-row input').value", send_title), nlohmann::json(password));
    send_with(again, "wrong-pw");
    ASSERT_TRUE(wait_until([&] {
        const auto text = page_.query("return document.body.textContent");
        return text && text->is_string() && text->get<std::string>().find("Sending to Stage desk failed") != std::string::npos;
    }, 60s)) << "no failure notification\n" << sender_log();
    EXPECT_EQ(received().size(), 2u) << "nothing more was stored";
}

}  // namespace
}  // namespace process_test_support::send_project_e2e_test
