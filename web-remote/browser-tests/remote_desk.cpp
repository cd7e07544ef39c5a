/*
 * Runs a real desk as a child process in a temporary folder of its own and drives it over loopback
 * HTTP, OSC and its log file. The constructor prepares folders, an optional PulseAudio sink, ports
 * and settings; tones come next, then the show that refers to them, then start(). Starting does
 * not wait for the desk to answer, so callers go on with wait_for_cues() or settle(). State
 * queries and actions share the one-shot http() helper, and the destructor kills the process
 * before it removes what the process was using.
 */
#include "remote_desk.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "child_process.hpp"
#include "desk_files.hpp"
#include "desk_io.hpp"
#include "desk_page.hpp"

namespace remote_browser_test {

namespace fs = std::filesystem;
namespace beast = boost::beast;
namespace bhttp = beast::http;
using nlohmann::json;
using namespace std::chrono_literals;
using process_test_support::free_port;
using process_test_support::run;

// Sends one request on a new connection and reads the whole answer. A failed connect, write or
// read gives an empty reply rather than an exception, so callers can poll a desk that is not
// listening yet.
HttpReply http(std::uint16_t port, const std::string& method, const std::string& target, const std::string& body,
               const std::map<std::string, std::string>& headers) {
    boost::asio::io_context io;
    beast::tcp_stream stream(io);
    stream.expires_after(10s);
    beast::error_code ec;
    stream.connect(boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address_v4("127.0.0.1"), port), ec);
    if (ec) return {};
    bhttp::request<bhttp::string_body> request{bhttp::string_to_verb(method), target, 11};
    request.set(bhttp::field::host, "127.0.0.1:" + std::to_string(port));
    for (const auto& [name, value] : headers) request.set(name, value);
    if (!body.empty()) request.set(bhttp::field::content_type, "application/json");
    request.body() = body;
    // Sets the Content-Length from the body, so it has to come after the body is assigned.
    request.prepare_payload();
    bhttp::write(stream, request, ec);
    if (ec) return {};
    beast::flat_buffer buffer;
    bhttp::response_parser<bhttp::string_body> parser;
    // Raises the parser's own body limit to 256 MiB; a longer answer fails the read and comes back
    // as an empty reply.
    parser.body_limit(256u << 20);
    bhttp::read(stream, buffer, parser, ec);
    if (ec) return {};
    HttpReply reply;
    reply.status = static_cast<int>(parser.get().result_int());
    for (const auto& field : parser.get()) {
        std::string name(field.name_string());
        // Header names are case-insensitive in HTTP; lower case gives the map one spelling to look
        // up. When a name repeats, the last value stays.
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        reply.headers[name] = std::string(field.value());
    }
    reply.body = std::move(parser.get().body());
    return reply;
}

// Settings are written last because they hold both ports and the uploads folder.
RemoteDesk::RemoteDesk(bool with_sink) {
    static int serial = 0;
    // The process id separates test programs running at once, the serial separates desks within
    // one: the second desk of process 4321 gets remote-browser-4321-2 and the sink
    // tolvane_remote_4321_2.
    root_ = fs::temp_directory_path() / ("remote-browser-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
    // Process ids come round again, so a folder kept by an earlier run may have this name.
    fs::remove_all(root_);
    fs::create_directories(config_dir());
    fs::create_directories(root_ / "show" / "audio");
    fs::create_directories(uploads());
    process_test_support::point_desks_at(root_);
    if (with_sink) {
        sink_ = "tolvane_remote_" + std::to_string(::getpid()) + "_" + std::to_string(serial);
        // pactl prints the index of the module it loaded, which the destructor needs to unload it.
        // No output means no sink: the name is cleared, write_show() then names the device "none"
        // and listen() returns at once.
        module_ = run("pactl load-module module-null-sink sink_name=" + sink_ + " rate=48000 2>/dev/null");
        if (module_.empty()) sink_.clear();
    }
    port_ = free_port(SOCK_STREAM);
    osc_port_ = free_port(SOCK_DGRAM);
    write_settings();
}

RemoteDesk::~RemoteDesk() {
    // The check matters beyond a desk that never started: kill() with 0 or -1 would signal a whole
    // group of processes. Waiting reaps the child, so it is gone before its folder is removed.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (!module_.empty()) (void)run("pactl unload-module " + module_ + " 2>/dev/null");
    if (!keep) fs::remove_all(root_);
}

fs::path RemoteDesk::config_dir() const { return root_ / "config/welund/player/config"; }

// Replaces the whole settings file. `more` is pasted in as further fields without a leading comma:
// "a: 1" ends the record with ", a: 1)".
void RemoteDesk::write_settings(const std::string& more) {
    std::ofstream(config_dir() / "settings.ron")
        << "(server_port: " << port_ << ", osc_enabled: true, osc_port: " << osc_port_
        << ", broadcast_discovery: false, play_cue_min_interval_ms: 0, "
           "dezuvodo_dir: "
        << json(uploads().string()).dump() << (more.empty() ? "" : ", ") << more << ")\n";
}

// Makes a 20-second sine with the same signal in both channels. At 48000 Hz that is 960000 frames,
// the length write_show() states for each track.
bool RemoteDesk::make_tone(int frequency, const std::string& name) {
    const std::string command = "ffmpeg -loglevel error -f lavfi -i sine=frequency=" + std::to_string(frequency) +
                                ":sample_rate=48000:duration=20 -af 'pan=stereo|c0=c0|c1=c0' -y " +
                                (root_ / "show" / "audio" / (name + ".flac")).string();
    return std::system(command.c_str()) == 0;
}

// Call it after make_tone(), since it records the size of each audio file. A cue's key forms its
// ids and its place gives its number: key "c3" in third place becomes cue-c3 with track trk-c3 and
// number 3.
void RemoteDesk::write_show(const std::vector<ShowCue>& cues) {
    std::ofstream show(show_path());
    show << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<project "
            "version=\"1795892072\" versiondisplay=\"2026.11.28-1954\">\n"
            "<settings "
            "defaultoutput=\"out-1\"/><tags/><groups/>\n<outputs><output "
            "name=\"Main\" id=\"out-1\" editable=\"True\" "
            "type=\"WASAPI\" mix=\"Stereo\" offset=\"0\" device=\"wasapi:"
         << (sink_.empty() ? "none" : sink_)
         << "\" backup=\"\" "
            "volume=\"1\"/></outputs>\n<control_devices/><timecodes/"
            "><mididevices/>\n<cues>\n";
    for (std::size_t i = 0; i < cues.size(); ++i) {
        const ShowCue& cue = cues[i];
        const std::string file = cue.audio + ".flac";
        const fs::path path = root_ / "show" / "audio" / file;
        std::error_code ec;
        // With an error code a missing file does not throw; its size is written as 0.
        const auto size = fs::file_size(path, ec);
        show << "<cue name=\"" << cue.name << "\" id=\"cue-" << cue.key << "\" number=\"" << i + 1
             << "\" loop=\"False\" randomize=\"False\" locked=\"False\" "
                "autostart=\"False\" starttime=\"00:00:00\" "
                "endtime=\"00:00:00\" text=\"\" group=\"\"><tracks><audio name=\""
             << file << "\" id=\"trk-" << cue.key << "\" trigger=\"ImmediateWithDelay\" delay=\"00:00:00\" marker=\"0\" "
             << "checksum=\"00000000\" path=\"" << path.string() << "\" relpath=\"audio/" << file
             << "\" output=\"out-1\" outputname=\"Main\" loudness=\"-21\" "
                "truepeak=\"-18\" volume=\"1\" start=\"00:00:00\" "
                "end=\"00:00:00\" fadein=\"00:00:00\" fadeout=\"00:00:00\" "
                "fadeincurve=\"Linear\" fadeoutcurve=\"Linear\" "
                "syncmarker=\"0\" syncclick=\"\" syncbeats=\"4\" "
                "syncoffset=\"0\"><sourceinfo loudness=\"-21\" truepeakdb=\"-18\" "
                "channels=\"2\" samplerate=\"48000\" bitdepth=\"16\" codec=\"flac\" "
                "filesize=\""
             << (ec ? 0 : size)
             << "\" frames=\"960000\" soundstart=\"00:00:00\" soundend=\"00:00:20\" "
                "bpm=\"0\" key=\"\"/></audio></tracks></cue>\n";
    }
    show << "</cues>\n</project>\n";
}

void RemoteDesk::write_show(const std::string& project_xml) { std::ofstream(show_path()) << project_xml; }

bool RemoteDesk::start() {
    pid_ = process_test_support::spawn_program(TOLVANE_BINARY, {show_path().string()});
    return pid_ != 0;
}

// Gives nothing when the desk cannot be reached, answers with another status than 200 or sends
// text that is not JSON, so it can be polled during start-up.
std::optional<json> RemoteDesk::state() {
    std::map<std::string, std::string> headers;
    if (!password.empty()) headers["x-remote-password"] = password;
    const HttpReply reply = http(port_, "GET", "/api/state", {}, headers);
    if (reply.status != 200) return std::nullopt;
    // The false turns parse exceptions off; bad text yields a discarded value instead.
    auto parsed = json::parse(reply.body, nullptr, false);
    if (parsed.is_discarded()) return std::nullopt;
    return parsed;
}

std::vector<std::string> RemoteDesk::wait_for_cues(std::size_t n, std::chrono::seconds limit) {
    return process_test_support::wait_for_cue_ids([&] { return state(); }, n, limit);
}

bool RemoteDesk::cue_playing(const std::string& id) { return process_test_support::cue_plays(state(), id); }

// Returns the HTTP status; settle() takes 204 as the desk having accepted the action.
int RemoteDesk::action(const json& body) {
    std::map<std::string, std::string> headers;
    if (!password.empty()) headers["x-remote-password"] = password;
    return http(port_, "POST", "/api/action", body.dump(), headers).status;
}

// The desk refuses a cue while it analyses that cue's audio, which it does for every file of a
// freshly opened show (the show's stored analysis is not current): one content entry per file in
// its analysis cache says that all of it has been analysed.
bool RemoteDesk::analysed_show_audio() const {
    std::size_t files = 0;
    std::size_t entries = 0;
    std::error_code ec;
    // A folder that cannot be opened ends its loop with a count of 0. A cache not yet created
    // therefore reads as unfinished while there is audio, and a show without audio counts as
    // analysed.
    for (fs::directory_iterator it(root_ / "show" / "audio", ec), end; !ec && it != end; it.increment(ec)) ++files;
    for (fs::directory_iterator it(root_ / "data/welund/player/cache/analysis", ec), end; !ec && it != end;
         it.increment(ec))
        if (it->path().filename().string().starts_with("c-")) ++entries;
    return entries >= files;
}

// On success the cue has really played once and is stopped again, so the caller starts from a
// quiet desk.
bool RemoteDesk::settle(const std::string& id) {
    if (!wait_until([&] { return analysed_show_audio(); }, 120s)) return false;
    // The last result may still be on its way to the cue when the entry is written: a refused
    // play is tried again.
    const auto plays = [&] {
        // An accepted action is not enough: the state must also show the cue playing within 2
        // seconds. A refusal skips that wait and goes straight to the next try.
        return action({{"type", "play_cue"}, {"id", id}}) == 204 && wait_until([&] { return cue_playing(id); }, 2s);
    };
    if (!wait_until(plays, 30s)) return false;
    action({{"type", "stop_all"}});
    return wait_until([&] { return !cue_playing(id); }, 10s);
}

// Sends again only after the log shows a new stale drop. Silence is waited out instead, since a
// repeat could carry out a command twice.
bool RemoteDesk::send_osc_until(const std::string& address, const std::function<bool()>& done,
                                std::chrono::seconds limit) {
    // One deadline covers every wait below; each gets only the time that is left.
    const auto until = std::chrono::steady_clock::now() + limit;
    const auto left = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    };
    const auto logged = [&](const std::string& part) {
        return process_test_support::count_of(process_test_support::desk_log(config_dir()), part);
    };
    // UDP reports no delivery, so a datagram sent before the desk listens would be lost unnoticed.
    if (!wait_until([&] { return logged("osc: listening on udp") > 0; }, left())) return false;
    const std::string stale = "dropped as stale";
    while (left() > 0ms) {
        // Counted before sending, so that only a new drop ends the wait: with 2 such lines already
        // logged, it takes a third.
        const std::size_t dropped = logged(stale);
        process_test_support::send_osc(osc_port_, address);
        const bool answered = wait_until([&] { return done() || logged(stale) > dropped; }, left());
        if (done()) return true;
        // Neither the effect nor a drop was seen before the time ran out.
        if (!answered) return false;
    }
    return done();
}

Heard RemoteDesk::listen(std::chrono::milliseconds length) {
    if (sink_.empty()) return {};
    return process_test_support::listen(sink_, length);
}

// Keeps the end of a long log: of 50000 bytes, the last 20000.
std::string RemoteDesk::log_text() const {
    const std::string all = process_test_support::desk_log(config_dir());
    return all.size() > 20000 ? all.substr(all.size() - 20000) : all;
}

}  // namespace remote_browser_test
