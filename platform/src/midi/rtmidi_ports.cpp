/*
 * Lists and opens ALSA MIDI ports through RtMidi. A Client pairs an RtMidi object with the sink
 * that notes its errors, so a call's outcome is read right after it. Listing reuses two long-lived
 * clients under a mutex, while every opened connection owns a client of its own. A machine without
 * a sequencer yields empty lists and failed opens, not exceptions.
 */
#include <rtmidi/RtMidi.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <mutex>
#include <optional>
#include <utility>

#include "core/log.hpp"
#include "platform/midi_ports.hpp"

namespace platform {

namespace {

constexpr std::string_view rtmidi_ports_log_target = "Tolvane::platform::midi";

// RtMidi throws on a missing sequencer; the desk then simply has no ports. Said once per process.
void warn_no_sequencer(const std::string& why) {
    static std::atomic<bool> said{false};
    // The exchange lets exactly one caller through, even when several threads fail at the same
    // moment.
    if (!said.exchange(true)) TLOG_WARN(rtmidi_ports_log_target, "midi: no ALSA sequencer, no MIDI ports: {}", why);
}

// With an error callback RtMidi neither throws nor writes to stderr: failures of a call are
// read from here after it.
struct ErrorSink {
    bool failed = false;
    static void record(RtMidiError::Type type, const std::string&, void* self) {
        // Warnings do not count as failures, so a call that only warned still succeeds.
        if (type != RtMidiError::WARNING && type != RtMidiError::DEBUG_WARNING)
            static_cast<ErrorSink*>(self)->failed = true;
    }
};

template <class Rt>
struct Client {
    // RtMidi keeps the raw address of this sink, so it lives on the heap and stays put when the
    // Client is moved. It is declared before `rt` so that it is destroyed after it.
    std::unique_ptr<ErrorSink> errors = std::make_unique<ErrorSink>();
    std::unique_ptr<Rt> rt;
    // Reading clears the flag; otherwise one failure would be blamed on the next call as well.
    bool failed() { return std::exchange(errors->failed, false); }
};

// Without the sequencer device RtMidi would fail (and ALSA write to stderr) on every attempt:
// the hub lists ports every second.
bool sequencer_present() {
    // Needs both read and write access, so a device the user may not open counts as missing too.
    if (::access("/dev/snd/seq", R_OK | W_OK) == 0) return true;
    warn_no_sequencer("/dev/snd/seq is missing or not accessible");
    return false;
}

template <class Rt>
std::optional<Client<Rt>> make_client(const char* client_name) {
    if (!sequencer_present()) return std::nullopt;
    try {
        Client<Rt> client;
        // No error callback is installed yet, so a failing constructor throws; the catch below
        // turns that into an empty result.
        client.rt = std::make_unique<Rt>(RtMidi::LINUX_ALSA, client_name);
        client.rt->setErrorCallback(&ErrorSink::record, client.errors.get());
        return client;
    } catch (const RtMidiError& e) {
        warn_no_sequencer(e.getMessage());
        return std::nullopt;
    }
}

template <class Rt>
std::vector<MidiPortInfo> list_ports(Client<Rt>& client) {
    std::vector<MidiPortInfo> ports;
    const unsigned count = client.rt->getPortCount();
    for (unsigned i = 0; i < count; ++i) {
        const std::string full = client.rt->getPortName(i);
        // A port can go away between the count and this query; it is then left out instead of
        // listed without a name.
        if (client.failed() || full.empty()) continue;
        // Keeps both forms: the name without its trailing numbers, which find_port compares, and
        // the full one.
        ports.push_back(MidiPortInfo{strip_alsa_port_numbers(full), full});
    }
    return ports;
}

// The index of the first port with this name now.
template <class Rt>
std::optional<unsigned> find_port(Client<Rt>& client, const MidiPortInfo& port) {
    const auto ports = list_ports(client);
    for (unsigned i = 0; i < ports.size(); ++i)
        if (ports[i].name == port.name) return i;
    return std::nullopt;
}

class AlsaInput final : public MidiInputConnection {
public:
    AlsaInput(Client<RtMidiIn> client, MidiReceive receive) : client_(std::move(client)), receive_(std::move(receive)) {}
    // Members are destroyed in reverse order, receive_ before client_, so the port is closed and
    // the callback removed here while receive_ still exists.
    ~AlsaInput() override {
        client_.rt->closePort();
        client_.rt->cancelCallback();
    }
    // Called by RtMidi with the AlsaInput as `self`. The span views RtMidi's own buffer, so a
    // receiver that needs the bytes later must copy them.
    static void on_message(double, std::vector<unsigned char>* message, void* self) {
        if (message && !message->empty())
            static_cast<AlsaInput*>(self)->receive_(std::span<const std::uint8_t>(message->data(), message->size()));
    }
    Client<RtMidiIn>& client() { return client_; }

private:
    Client<RtMidiIn> client_;
    MidiReceive receive_;
};

class AlsaOutput final : public MidiOutputConnection {
public:
    explicit AlsaOutput(Client<RtMidiOut> client) : client_(std::move(client)) {}
    ~AlsaOutput() override {
        // What the Windows service does on reset: every note off, on every channel.
        for (std::uint8_t channel = 0; channel < 16; ++channel) {
            // Control change 123 with value 0, the channel in the low four bits: channel index 2
            // gives B2 7B 00. Failures are ignored, as the port closes next anyway.
            const std::uint8_t all_notes_off[3] = {static_cast<std::uint8_t>(0xB0 | channel), 0x7B, 0x00};
            (void)send(all_notes_off);
        }
        client_.rt->closePort();
    }
    core::expected<void, std::string> send(std::span<const std::uint8_t> message) override {
        // Also guards message[0] below, since an empty message is refused here.
        if (auto refusal = midi_send_refusal(message); !refusal.empty()) return core::unexpected(std::move(refusal));
        client_.rt->sendMessage(message.data(), message.size());
        if (client_.failed())
            return core::unexpected(std::string(message[0] == 0xF0 ? "sending sysex message failed"
                                                                   : "sending non-sysex message failed"));
        return {};
    }

private:
    Client<RtMidiOut> client_;
};

class AlsaMidiPorts final : public MidiPortLibrary {
public:
    std::vector<MidiPortInfo> list_inputs() override {
        const std::scoped_lock lock(mutex_);
        // Created on first use and kept. If that fails the optional stays empty, so the next
        // listing tries again and picks up a sequencer that appears later.
        if (!inputs_) inputs_ = make_client<RtMidiIn>("Tolvane list");
        return inputs_ ? list_ports(*inputs_) : std::vector<MidiPortInfo>{};
    }
    std::vector<MidiPortInfo> list_outputs() override {
        const std::scoped_lock lock(mutex_);
        if (!outputs_) outputs_ = make_client<RtMidiOut>("Tolvane list");
        return outputs_ ? list_ports(*outputs_) : std::vector<MidiPortInfo>{};
    }
    core::expected<std::unique_ptr<MidiInputConnection>, std::string> open_input(const MidiPortInfo& port,
                                                                                MidiReceive receive) override {
        // A separate client for each connection, so opening needs no lock and closing does not
        // disturb the listing.
        auto client = make_client<RtMidiIn>("Tolvane");
        if (!client) return core::unexpected(std::string("invalid port"));
        const auto index = find_port(*client, port);
        if (!index) return core::unexpected(std::string("invalid port"));
        // Built before the port is opened, because the callback needs the object's final address;
        // moving the unique_ptr later does not change it.
        auto input = std::make_unique<AlsaInput>(std::move(*client), std::move(receive));
        // SysEx and timing (clock, timecode) pass; Active Sensing is dropped.
        auto& rt = *input->client().rt;
        rt.ignoreTypes(false, false, true);
        rt.setCallback(&AlsaInput::on_message, input.get());
        rt.openPort(*index, "Tolvane in");
        // Checks the recorded error as well as the port state. On failure `input` goes out of
        // scope, and its destructor closes the port and removes the callback.
        if (input->client().failed() || !rt.isPortOpen())
            return core::unexpected(std::string("could not create Windows MM MIDI input port"));
        return std::unique_ptr<MidiInputConnection>(std::move(input));
    }
    core::expected<std::unique_ptr<MidiOutputConnection>, std::string> open_output(const MidiPortInfo& port) override {
        auto client = make_client<RtMidiOut>("Tolvane");
        if (!client) return core::unexpected(std::string("invalid port"));
        const auto index = find_port(*client, port);
        if (!index) return core::unexpected(std::string("invalid port"));
        client->rt->openPort(*index, "Tolvane out");
        if (client->failed() || !client->rt->isPortOpen())
            return core::unexpected(std::string("could not create Windows MM MIDI output port"));
        // Wrapped only once the port is open, so a failed open does not run the destructor that
        // sends the note-offs.
        return std::unique_ptr<MidiOutputConnection>(std::make_unique<AlsaOutput>(std::move(*client)));
    }

private:
    std::mutex mutex_;  // the listing clients are kept between passes
    std::optional<Client<RtMidiIn>> inputs_;
    std::optional<Client<RtMidiOut>> outputs_;
};

}  // namespace

// Works backwards from the end: digits, a colon, digits, a space. If any part is missing the name
// comes back unchanged.
std::string strip_alsa_port_numbers(std::string name) {
    // A trailing " <digits>:<digits>".
    std::size_t end = name.size();
    std::size_t i = end;
    const auto digits_before = [&](std::size_t at) {
        std::size_t j = at;
        while (j > 0 && std::isdigit(static_cast<unsigned char>(name[j - 1]))) --j;
        return j;
    };
    i = digits_before(i);
    // No digits at the end, nothing in front of them, or no colon there.
    if (i == end || i == 0 || name[i - 1] != ':') return name;
    const std::size_t colon = i - 1;
    i = digits_before(colon);
    if (i == colon || i == 0 || name[i - 1] != ' ') return name;
    // Cuts the space too: in "Synth 20:0" the colon is at 8 and the first digit at 6, so resizing
    // to 5 leaves "Synth".
    name.resize(i - 1);
    return name;
}

// An empty result means the message may be sent. Only the first byte and the length are examined:
// F0 allows any length, other messages at most 3 bytes.
std::string midi_send_refusal(std::span<const std::uint8_t> message) {
    if (message.empty()) return "message to be sent must not be empty";
    if (message[0] != 0xF0 && message.size() > 3) return "non-sysex message must not be longer than 3 bytes";
    return {};
}

std::unique_ptr<MidiPortLibrary> make_alsa_midi_ports() { return std::make_unique<AlsaMidiPorts>(); }

}  // namespace platform
