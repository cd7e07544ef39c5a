#include "engine/track_levels.hpp"

#include <algorithm>
#include <cmath>

#include "engine/value_limits.hpp"

namespace tolvane::engine {

double level_db(double gain) noexcept {
    if (!(gain > 0.0)) return silent_level_db;
    return std::max(20.0 * std::log10(gain), silent_level_db);
}

double gain_for_db(double db) noexcept { return db <= silent_level_db ? 0.0 : std::pow(10.0, db / 20.0); }

double fader_position(double gain) noexcept { return gain > 0.0 ? std::sqrt(gain) : 0.0; }

double true_peak_ceiling(std::optional<double> true_peak_dbtp) noexcept {
    // A NaN peak is no measurement: capping at it would silence the track or lift every limit.
    if (!true_peak_dbtp || std::isnan(*true_peak_dbtp)) return 1.0;
    const double headroom = std::min(-1.0 - *true_peak_dbtp, loudest_track_db);
    return headroom <= silent_level_db ? 0.0 : std::pow(10.0, headroom / 20.0);
}

double capped_gain(double wanted, double ceiling) noexcept {
    return std::isnan(ceiling) || wanted < ceiling ? wanted : ceiling;
}

}  // namespace tolvane::engine
