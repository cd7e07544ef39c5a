#pragma once
// Reading MIDI that arrives as a byte stream (an input port, an Allen & Heath SQ console's TCP
// MIDI port): the assembler that cuts the stream into complete messages, and the classification
// of one message. Both are plain code without I/O or locks; an assembler belongs to one stream
// and one thread.
//
// The assembler handles running status, real-time bytes (F8..FF) anywhere, even inside another
// message, and System Exclusive up to a limit: F0, then at most `sysex_limit` - 1 data bytes,
// then F7 (65 bytes in all with the usual limit of 64). A longer one is dropped whole and its
// remaining data bytes count as stray data. Malformed input is dropped silently; any split of a
// stream gives the same messages.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "engine/events/transport_command.hpp"

namespace tolvane::engine::midi {

inline constexpr std::size_t default_sysex_limit = 64;

class MidiStreamAssembler {
public:
    explicit MidiStreamAssembler(std::size_t sysex_limit = default_sysex_limit) : limit_(sysex_limit) {
        buffer_.reserve(limit_ + 1);
    }

    // Feeds bytes; `deliver(std::span<const std::uint8_t>)` is called once per complete message,
    // in stream order.
    template <class Deliver>
    void feed(std::span<const std::uint8_t> bytes, Deliver&& deliver) {
        for (const std::uint8_t b : bytes) feed_byte(b, deliver);
    }
    // Forgets a message in progress and the running status (a new connection).
    void reset() noexcept {
        buffer_.clear();
        in_sysex_ = false;
        running_status_ = 0;
    }

private:
    template <class Deliver>
    void feed_byte(std::uint8_t b, Deliver& deliver) {
        if (b >= 0xF8) {
            const std::uint8_t single[1] = {b};
            deliver(std::span<const std::uint8_t>(single));
            return;
        }
        if (in_sysex_) {
            if (b < 0x80) {
                if (buffer_.size() >= limit_) {
                    in_sysex_ = false;
                    buffer_.clear();
                } else {
                    buffer_.push_back(b);
                }
                return;
            }
            in_sysex_ = false;
            if (b == 0xF7) {
                buffer_.push_back(b);
                deliver(std::span<const std::uint8_t>(buffer_));
                buffer_.clear();
                return;
            }
            buffer_.clear();
        }
        if (b == 0xF0) {
            in_sysex_ = true;
            running_status_ = 0;
            buffer_.assign(1, b);
            return;
        }
        if (b >= 0x80) {
            buffer_.assign(1, b);
            running_status_ = b < 0xF0 ? b : 0;
            if (b >= 0xF4) {
                deliver(std::span<const std::uint8_t>(buffer_));
                buffer_.clear();
            }
            return;
        }
        if (buffer_.empty()) {
            if (running_status_ == 0) return;
            buffer_.push_back(running_status_);
        }
        buffer_.push_back(b);
        if (buffer_.size() >= expected_length(buffer_.front())) {
            deliver(std::span<const std::uint8_t>(buffer_));
            buffer_.clear();
        }
    }

    static std::size_t expected_length(std::uint8_t status) noexcept {
        if (status >= 0xC0 && status <= 0xDF) return 2;
        if (status == 0xF1 || status == 0xF3) return 2;
        return 3;  // 80..BF, E0..EF, F2
    }

    std::size_t limit_;
    std::vector<std::uint8_t> buffer_;
    bool in_sysex_ = false;
    std::uint8_t running_status_ = 0;
};

namespace incoming {
// MIDI machine control Stop (01), Play and Deferred Play (02, 03), Fast Forward (04) and Rewind
// (05), as the transport commands they stand for.
struct Mmc {
    TransportCommand command;
    friend bool operator==(const Mmc&, const Mmc&) = default;
};
struct NoteOn {
    std::uint8_t channel;  // 0..15
    std::uint8_t note;
    friend bool operator==(const NoteOn&, const NoteOn&) = default;
};
struct QuarterFrame {
    std::uint8_t data;
    friend bool operator==(const QuarterFrame&, const QuarterFrame&) = default;
};
struct FullFrame {
    std::uint8_t hours_and_rate, minutes, seconds, frames;
    friend bool operator==(const FullFrame&, const FullFrame&) = default;
};
}  // namespace incoming

using IncomingMidi = std::variant<incoming::Mmc, incoming::NoteOn, incoming::QuarterFrame, incoming::FullFrame>;

// Exactly F0 7F dd 06 cc F7 (cc 1..5), 9n kk vv with vv > 0, F1 xx, or F0 7F dd 01 01 hh mm ss ff
// F7; any other message, of any length, is none of them.
std::optional<IncomingMidi> classify_midi_message(std::span<const std::uint8_t> message) noexcept;

}  // namespace tolvane::engine::midi
