/*
 * Finds embedded assets by source path and builds the path each is served under; the lookup is a
 * binary search, so it relies on the table being sorted by source.
 */
#include "assets/assets.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "assets/asset_table.hpp"

namespace shared_ui {

std::span<const Asset> embedded_asset_list() { return {embedded::asset_table, embedded::asset_count}; }

const Asset& asset(std::string_view source) {
    const auto list = embedded_asset_list();
    const auto found = std::lower_bound(list.begin(), list.end(), source,
                                        [](const Asset& a, std::string_view s) { return a.source < s; });
    // For an unknown path the search can stop at the next larger entry, so equality is checked as
    // well.
    if (found == list.end() || found->source != source) {
        std::fprintf(stderr, "shared-ui: no embedded asset \"%.*s\"\n", static_cast<int>(source.size()), source.data());
        std::abort();
    }
    return *found;
}

std::string served_path(const Asset& asset) {
    std::string path = "/assets/";
    path += asset.served_name;
    return path;
}

}  // namespace shared_ui
