// The settings file is outside input: a user can edit it, an older or newer build can have
// written it, a disk fault can have mangled it. Whatever it holds, reading must either fail
// cleanly or give a record that writes back and reads again to the same record.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/settings/settings.hpp"

namespace {
// NaN never equals itself; compare the floats by their bits instead.
bool same(const tolvane::engine::settings::Settings& a, const tolvane::engine::settings::Settings& b) {
    auto x = a;
    auto y = b;
    const auto bits = [](double v) { return std::isnan(v) ? (std::signbit(v) ? -1.0 : 1.0) : v; };
    x.target_loudness = bits(x.target_loudness);
    y.target_loudness = bits(y.target_loudness);
    x.silence_threshold_db = bits(x.silence_threshold_db);
    y.silence_threshold_db = bits(y.silence_threshold_db);
    return x == y && std::signbit(a.target_loudness) == std::signbit(b.target_loudness) &&
           std::signbit(a.silence_threshold_db) == std::signbit(b.silence_threshold_db);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tolvane::engine::settings;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto read = settings_from_text(text);
    if (!read) return 0;
    // Whatever was read came from valid UTF-8, so it can be written again, and the written text
    // must read back to the same record.
    const auto written = settings_to_text(*read);
    if (!written) std::abort();
    const auto again = settings_from_text(*written);
    if (!again || !same(*read, *again)) std::abort();
    return 0;
}
