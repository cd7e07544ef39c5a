// The settings file is outside input: a user can edit it, an older or newer build can have
// written it, a disk fault can have mangled it. Whatever it holds, reading keeps what reads and
// gives a record that writes back and reads again, whole, to the same record.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/settings/settings.hpp"

namespace {
using tolvane::engine::settings::Settings;

// NaN never equals itself: compare the two float keys by sign and NaN-ness, the rest as values.
bool same_float(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b) && std::signbit(a) == std::signbit(b);
    return a == b && std::signbit(a) == std::signbit(b);
}

bool same(const Settings& a, const Settings& b) {
    auto x = a;
    auto y = b;
    x.target_loudness = y.target_loudness = 0;
    x.silence_threshold_db = y.silence_threshold_db = 0;
    return x == y && same_float(a.target_loudness, b.target_loudness) &&
           same_float(a.silence_threshold_db, b.silence_threshold_db);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tolvane::engine::settings;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto read = read_settings_text(text);
    // Whatever was read came from valid UTF-8, so it can be written again, and the written text
    // must read back whole to the same record.
    const auto written = settings_to_text(read.settings);
    if (!written) std::abort();
    const auto again = read_settings_text(*written);
    if (!again.faults.empty() || !again.read.all() || !same(read.settings, again.settings)) std::abort();
    return 0;
}
