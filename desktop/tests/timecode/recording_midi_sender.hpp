#pragma once
// A MIDI sender that records what it is handed, refusing while told to.
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/timecode/mtc_output.hpp"

namespace tolvane::engine::timecode::test {

class RecordingMidiSender : public MidiMessageSender {
public:
    bool send_midi_message(std::string_view device_id, std::span<const std::uint8_t> bytes) override {
        const std::scoped_lock lock(mutex);
        attempts.emplace_back(std::string(device_id), std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
        if (refuse) return false;
        sent.push_back(attempts.back());
        return true;
    }
    // The bytes handed over since the last call.
    std::vector<std::vector<std::uint8_t>> take() {
        const std::scoped_lock lock(mutex);
        std::vector<std::vector<std::uint8_t>> out;
        for (auto& [device, bytes] : sent) out.push_back(std::move(bytes));
        sent.clear();
        attempts.clear();
        return out;
    }

    std::size_t sent_count() {
        const std::scoped_lock lock(mutex);
        return sent.size();
    }

    std::mutex mutex;  // the "mtc-out" thread sends while the test reads
    bool refuse = false;
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> sent, attempts;
};

}  // namespace tolvane::engine::timecode::test
