/*
 * Stands in for real MIDI hardware by keeping one mutex-guarded state block that the library
 * object and every connection it hands out hold through a shared pointer. A test first lists names
 * with set_ports, since an open of an unlisted name is refused, and then opens ports through the
 * MidiPortLibrary interface. Opening an input registers its callback under the port name, and play
 * looks callbacks up there. Output connections append to a log per port name, which the test reads
 * back as a copy. Destroying a connection is what closes it and updates the shared state.
 */
#pragma once
// A MIDI port library whose ports are scripted: tests list and unlist ports, make opens fail
// with the library's texts, play bytes into open inputs (Active Sensing is filtered as the real
// library does) and read what was sent to each output, reset included.
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/midi_ports.hpp"

namespace platform::testing {

class ScriptedMidiPorts final : public MidiPortLibrary {
public:
    // The script and the record, shared with the connections it hands out.
    struct Shared {
        // Guards every field below. It is not recursive, so code that holds it must not call a
        // method that locks it again, nor destroy a connection.
        std::mutex mutex;
        std::vector<std::string> inputs, outputs;             // listed names, system order
        std::map<std::string, std::string> input_failures;    // name → open error text
        std::map<std::string, std::string> output_failures;
        std::map<std::string, std::string> send_failures;     // name → send error text
        // Callbacks stand in opening order. A list emptied by closing stays in the map, so a
        // present key does not mean the port is open.
        std::map<std::string, std::vector<MidiReceive>> open_inputs;  // name → callbacks of open connections
        std::map<std::string, std::vector<std::vector<std::uint8_t>>> sent;
        std::map<std::string, int> input_opens, output_opens, output_closes;
    };

    ScriptedMidiPorts() : shared_(std::make_shared<Shared>()) {}

    // Replaces both lists but leaves open connections alone: play still reaches an input whose
    // name is no longer listed.
    void set_ports(std::vector<std::string> inputs, std::vector<std::string> outputs) {
        const std::scoped_lock lock(shared_->mutex);
        shared_->inputs = std::move(inputs);
        shared_->outputs = std::move(outputs);
    }
    void fail_input_open(const std::string& name, std::string text) {
        const std::scoped_lock lock(shared_->mutex);
        // An empty text lifts the scripted failure, so a test can make one open fail and the next
        // succeed.
        if (text.empty()) shared_->input_failures.erase(name);
        else shared_->input_failures[name] = std::move(text);
    }
    void fail_output_open(const std::string& name, std::string text) {
        const std::scoped_lock lock(shared_->mutex);
        if (text.empty()) shared_->output_failures.erase(name);
        else shared_->output_failures[name] = std::move(text);
    }
    // Looked up again at each send, so it also affects connections that are already open.
    void fail_send(const std::string& name, std::string text) {
        const std::scoped_lock lock(shared_->mutex);
        if (text.empty()) shared_->send_failures.erase(name);
        else shared_->send_failures[name] = std::move(text);
    }
    // Plays bytes into every open connection of an input port, as its driver thread would.
    void play(const std::string& name, std::vector<std::uint8_t> bytes) {
        std::vector<MidiReceive> receivers;
        {
            const std::scoped_lock lock(shared_->mutex);
            // Copied so that the callbacks run with the mutex released; a callback that sends or
            // queries this object would otherwise lock it twice.
            receivers = shared_->open_inputs[name];
        }
        // Removes the byte wherever it stands: {0x90, 0xFE, 0x3C} arrives as {0x90, 0x3C}, and a
        // lone {0xFE} calls nobody.
        std::erase(bytes, std::uint8_t{0xFE});
        if (bytes.empty()) return;
        for (auto& receive : receivers) receive(bytes);
    }
    bool input_open(const std::string& name) {
        const std::scoped_lock lock(shared_->mutex);
        auto it = shared_->open_inputs.find(name);
        return it != shared_->open_inputs.end() && !it->second.empty();
    }
    // Connections opened on the same name share one log, in the order of their sends and closes. A
    // name never used gives an empty list.
    std::vector<std::vector<std::uint8_t>> sent(const std::string& name) {
        const std::scoped_lock lock(shared_->mutex);
        return shared_->sent[name];
    }
    int input_opens(const std::string& name) {
        const std::scoped_lock lock(shared_->mutex);
        return shared_->input_opens[name];
    }
    int output_opens(const std::string& name) {
        const std::scoped_lock lock(shared_->mutex);
        return shared_->output_opens[name];
    }
    int output_closes(const std::string& name) {
        const std::scoped_lock lock(shared_->mutex);
        return shared_->output_closes[name];
    }

    // Only a reference is passed on here; the names are read inside list, after it has taken the
    // mutex.
    std::vector<MidiPortInfo> list_inputs() override { return list(shared_->inputs); }
    std::vector<MidiPortInfo> list_outputs() override { return list(shared_->outputs); }

    core::expected<std::unique_ptr<MidiInputConnection>, std::string> open_input(const MidiPortInfo& port,
                                                                                MidiReceive receive) override {
        const std::scoped_lock lock(shared_->mutex);
        // Matches by name alone, so a port listed before a set_ports call still opens if its name
        // is listed afterwards.
        if (std::find(shared_->inputs.begin(), shared_->inputs.end(), port.name) == shared_->inputs.end())
            return core::unexpected(std::string("invalid port"));
        if (auto it = shared_->input_failures.find(port.name); it != shared_->input_failures.end())
            return core::unexpected(it->second);
        // Reached only once both refusals are ruled out, so failed opens are not counted and
        // register no callback.
        ++shared_->input_opens[port.name];
        shared_->open_inputs[port.name].push_back(receive);
        // Built while the mutex is held, which works because the constructor does not lock; only
        // the destructor does.
        return std::unique_ptr<MidiInputConnection>(std::make_unique<Input>(shared_, port.name));
    }
    core::expected<std::unique_ptr<MidiOutputConnection>, std::string> open_output(const MidiPortInfo& port) override {
        const std::scoped_lock lock(shared_->mutex);
        if (std::find(shared_->outputs.begin(), shared_->outputs.end(), port.name) == shared_->outputs.end())
            return core::unexpected(std::string("invalid port"));
        // The listing check comes first: an unlisted port reports "invalid port" even when a
        // failure text is scripted for it.
        if (auto it = shared_->output_failures.find(port.name); it != shared_->output_failures.end())
            return core::unexpected(it->second);
        ++shared_->output_opens[port.name];
        return std::unique_ptr<MidiOutputConnection>(std::make_unique<Output>(shared_, port.name));
    }

private:
    std::vector<MidiPortInfo> list(const std::vector<std::string>& names) {
        const std::scoped_lock lock(shared_->mutex);
        std::vector<MidiPortInfo> out;
        // The second field comes from the list position, so two ports of the same name still
        // differ: "scripted:0" and "scripted:1". A new set_ports call renumbers them.
        for (std::size_t i = 0; i < names.size(); ++i) out.push_back({names[i], "scripted:" + std::to_string(i)});
        return out;
    }

    struct Input final : MidiInputConnection {
        Input(std::shared_ptr<Shared> s, std::string n) : shared(std::move(s)), name(std::move(n)) {}
        // Drops the oldest callback of the port: connections of one name close in opening order
        // in the tests that open one twice.
        ~Input() override {
            const std::scoped_lock lock(shared->mutex);
            auto& open = shared->open_inputs[name];
            if (!open.empty()) open.erase(open.begin());
        }
        std::shared_ptr<Shared> shared;
        std::string name;
    };
    struct Output final : MidiOutputConnection {
        Output(std::shared_ptr<Shared> s, std::string n) : shared(std::move(s)), name(std::move(n)) {}
        ~Output() override {
            const std::scoped_lock lock(shared->mutex);
            // Added at every close, even when nothing was sent: one message followed by closing
            // leaves two entries, the second empty.
            shared->sent[name].push_back({});  // an empty entry marks the reset at close
            ++shared->output_closes[name];
        }
        core::expected<void, std::string> send(std::span<const std::uint8_t> message) override {
            // Runs before the scripted failure, so a message refused here reports that refusal
            // even on a port told to fail. It needs no lock because it looks only at the message.
            if (auto refusal = midi_send_refusal(message); !refusal.empty()) return core::unexpected(std::move(refusal));
            const std::scoped_lock lock(shared->mutex);
            // Returns before the log is touched, so the log holds only messages whose send
            // succeeded, besides the close marks.
            if (auto it = shared->send_failures.find(name); it != shared->send_failures.end())
                return core::unexpected(it->second);
            shared->sent[name].emplace_back(message.begin(), message.end());
            return {};
        }
        std::shared_ptr<Shared> shared;
        std::string name;
    };

    // Shared ownership lets a connection outlive this object: its destructor still finds a valid
    // mutex and maps.
    std::shared_ptr<Shared> shared_;
};

}  // namespace platform::testing
