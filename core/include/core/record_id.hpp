#pragma once
// Record identifiers: random version-4 UUIDs written as lower-case hyphenated text, the form in
// which cues, tracks, outputs and devices are stored and exchanged.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace core {

// A fresh random version-4 UUID, e.g. "3f2b8c1e-9a4d-4f6b-8c2d-1e5f7a9b0c3d". Made from a
// per-thread generator seeded once, so a loader can make thousands cheaply.
std::string new_record_id();

// A version-4 UUID made from 16 bytes of the system's random source (getrandom(2); getentropy in
// the WebAssembly build), in the same text form. For names that must not be guessed or repeated
// across processes: page property keys, tokens. Throws std::system_error only when the source
// itself fails, which a working system never does.
std::string random_uuid();

// The version-4 UUID text of these bytes: the version and variant bits are set, the rest kept.
std::string uuid_text(std::array<std::uint8_t, 16> bytes);

// These 16 bytes as they are, in the hyphenated 8-4-4-4-12 lower-case hex form: for identifiers
// a peer made, whose version bits are not ours to set.
std::string hyphenated_hex(const std::array<std::uint8_t, 16>& bytes);

// True for the 36-character hyphenated UUID text form (any version, either letter case).
bool is_uuid_text(std::string_view text) noexcept;

}  // namespace core
