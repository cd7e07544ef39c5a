/*
 * Maps sample formats to their short names and to the bytes one sample takes in a buffer. Both
 * functions are plain switches without state, so callers may use them from any thread.
 */
#include "platform/audio_host.hpp"

namespace platform::audio {

std::string_view sample_format_name(SampleFormat format) noexcept {
    switch (format) {
        case SampleFormat::I8: return "I8";
        case SampleFormat::I16: return "I16";
        case SampleFormat::I24: return "I24";
        case SampleFormat::I32: return "I32";
        case SampleFormat::I64: return "I64";
        case SampleFormat::U8: return "U8";
        case SampleFormat::U16: return "U16";
        case SampleFormat::U24: return "U24";
        case SampleFormat::U32: return "U32";
        case SampleFormat::U64: return "U64";
        case SampleFormat::F32: return "F32";
        case SampleFormat::F64: return "F64";
        case SampleFormat::DsdU8: return "DsdU8";
        case SampleFormat::DsdU16: return "DsdU16";
        case SampleFormat::DsdU32: return "DsdU32";
    }
    // Reached for an enum value outside the listed cases; the result still views a string literal,
    // so it never dangles.
    return "Unknown";
}

std::size_t sample_format_bytes(SampleFormat format) noexcept {
    switch (format) {
        case SampleFormat::I8:
        case SampleFormat::U8: return 1;
        case SampleFormat::I16:
        case SampleFormat::U16: return 2;
        // 24-bit samples travel in 32-bit containers: 480 stereo I24 frames take 480 * 2 * 4 =
        // 3840 bytes.
        case SampleFormat::I24:
        case SampleFormat::U24:
        case SampleFormat::I32:
        case SampleFormat::U32:
        case SampleFormat::F32: return 4;
        case SampleFormat::I64:
        case SampleFormat::U64:
        case SampleFormat::F64: return 8;
        // The DSD formats end up here, so a caller that divides by the size must check for 0.
        default: return 0;
    }
}

}  // namespace platform::audio
