#pragma once
// The real desk for browser tests and benchmarks, started as a user starts it:
// in temporary per-user folders (XDG) whose settings choose free ports for the
// remote server and the OSC input, with a show of tone cues on a sink of its
// own when the private PulseAudio daemon is there. Going, it kills the desk,
// unloads its sink and removes its folders (kept when `keep` is set).
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "desk_io.hpp"

namespace remote_browser_test {

struct HttpReply {
    int status = 0;                              // 0: nothing answered
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;                            // as sent (still compressed when the server compressed it)
};

// One HTTP/1.1 exchange with 127.0.0.1:`port`, bounded by a few seconds.
HttpReply http(std::uint16_t port, const std::string& method, const std::string& target, const std::string& body = {},
               const std::map<std::string, std::string>& headers = {});

using process_test_support::Heard;

struct ShowCue {
    std::string key;  // the cue is "cue-<key>", its track plays "<audio>.flac"
    std::string name;
    std::string audio;
};

class RemoteDesk {
public:
    // `with_sink`: a null sink of the desk's own on the private PulseAudio
    // daemon.
    explicit RemoteDesk(bool with_sink);
    ~RemoteDesk();
    RemoteDesk(const RemoteDesk&) = delete;
    RemoteDesk& operator=(const RemoteDesk&) = delete;

    // A 20 s sine tone "<name>.flac" in the show's audio folder.
    bool make_tone(int frequency, const std::string& name);
    void write_show(const std::vector<ShowCue>& cues);
    // A show of the test's own (show_xml.hpp builds one).
    void write_show(const std::string& project_xml);
    // The settings the desk starts with; `more` adds fields ("remote_password:
    // \"x\"").
    void write_settings(const std::string& more = {});
    bool start();
    // The cue ids the remote lists, once it lists `n` (empty when it did not in
    // time).
    std::vector<std::string> wait_for_cues(std::size_t n, std::chrono::seconds limit = std::chrono::seconds{120});
    std::optional<nlohmann::json> state();
    bool cue_playing(const std::string& id);
    int action(const nlohmann::json& body);
    // Waits until the desk has analysed the show's audio, plays the cue by the API
    // until the desk accepts, then stops everything: afterwards a play of it starts
    // at once.
    bool settle(const std::string& id);
    // Sends an OSC message without arguments until `done`, or false past `limit`. It is sent once
    // the desk's OSC input listens (it opens its port a moment after the show is up), and again
    // whenever the desk drops it as stale: a trigger that waited more than 2 s for a main window
    // stalled by a busy machine is not carried out at all, so sending it again moves nothing twice.
    bool send_osc_until(const std::string& address, const std::function<bool()>& done,
                        std::chrono::seconds limit = std::chrono::seconds{30});
    Heard listen(std::chrono::milliseconds length);
    std::string log_text() const;

    std::string url(const std::string& path = "/") const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    std::uint16_t port() const { return port_; }
    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path uploads() const { return root_ / "uploads"; }
    std::filesystem::path show_path() const { return root_ / "show" / "show.tvproject"; }
    // Sent with every request of this fixture once set (the desk guards its API
    // with it).
    std::string password;
    bool keep = false;

private:
    bool analysed_show_audio() const;
    std::filesystem::path config_dir() const;
    std::filesystem::path root_;
    std::string sink_;
    std::string module_;
    std::uint16_t port_ = 0;
    std::uint16_t osc_port_ = 0;
    pid_t pid_ = 0;
};

// Waits, polling every 100 ms, until `done` or the limit; whether it came.
template <class Done>
bool wait_until(Done done, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds{100});
    }
    return done();
}

}  // namespace remote_browser_test
