#pragma once
// Record identifiers: random version-4 UUIDs written as lower-case hyphenated text, the form in
// which cues, tracks, outputs and devices are stored and exchanged.
#include <string>
#include <string_view>

namespace core {

// A fresh random version-4 UUID, e.g. "3f2b8c1e-9a4d-4f6b-8c2d-1e5f7a9b0c3d".
std::string new_record_id();

// True for the 36-character hyphenated UUID text form (any version, either letter case).
bool is_uuid_text(std::string_view text) noexcept;

}  // namespace core
