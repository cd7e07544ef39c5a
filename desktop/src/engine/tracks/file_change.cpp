/*
 * Tells whether a file's metadata moved and, separately, whether its content still gives a
 * recorded checksum.
 */
#include "engine/tracks/file_change.hpp"

namespace tolvane::engine {

bool fingerprint_moved(const std::optional<Fingerprint>& recorded, const std::optional<Fingerprint>& now) noexcept {
    return !now || !recorded || *now != *recorded;
}

ContentCheck check_file_content(const std::filesystem::path& path, std::uint32_t checksum) {
    ContentCheck check;
    // Taken before the content is read, so a write during the read can still show up as a moved
    // fingerprint later.
    check.now = file_fingerprint(path);
    const auto sums = file_checksum_and_hash(path);
    if (!sums) {
        check.verdict = ContentVerdict::Unreadable;
        check.problem = sums.error().message();
        return check;
    }
    check.verdict = sums->checksum == checksum ? ContentVerdict::Same : ContentVerdict::Changed;
    return check;
}

}  // namespace tolvane::engine
