#include "engine/project/audio_files.hpp"

#include <algorithm>
#include <array>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "core/utf8.hpp"

namespace tolvane::engine::project {
namespace {

constexpr std::array<std::string_view, 13> audio_extensions{"mp3", "mp2", "wav", "ogg", "caf", "mp4", "m4a",
                                                            "mkv", "wma", "asf", "flac", "aiff", "webm"};

}  // namespace

std::string unicode_lower(std::string_view text) {
    if (!core::is_valid_utf8(text)) return std::string(text);
    auto lowered = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    lowered.toLower(icu::Locale::getRoot());
    std::string out;
    lowered.toUTF8String(out);
    return out;
}

bool is_audio_file(const std::filesystem::path& path) {
    if (!core::is_valid_utf8(path.native())) return false;
    std::string name = path.filename().native();
    if (name.empty() || name == "..") return false;
    auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return false;
    std::string ext = unicode_lower(std::string_view(name).substr(dot + 1));
    return std::find(audio_extensions.begin(), audio_extensions.end(), ext) != audio_extensions.end();
}

std::optional<std::string> file_stem_text(const std::filesystem::path& path) {
    std::string name = path.filename().native();
    if (name.empty()) return std::nullopt;
    auto dot = name.rfind('.');
    if (dot != std::string::npos && dot != 0) name.resize(dot);
    if (!core::is_valid_utf8(name)) return std::nullopt;
    return name;
}

}  // namespace tolvane::engine::project
