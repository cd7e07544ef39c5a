#include "engine/project/groups.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "core/record_id.hpp"

namespace tolvane::engine::project {

std::string new_group_name(const std::vector<Group>& groups) {
    for (std::size_t n = 1;; ++n) {
        std::string candidate = "Group " + std::to_string(n);
        if (std::none_of(groups.begin(), groups.end(), [&](const Group& g) { return g.name == candidate; }))
            return candidate;
    }
}

std::uint64_t free_group_colour(const std::vector<Group>& groups) {
    std::array<bool, 8> used{};
    for (const Group& g : groups)
        if (g.color < used.size()) used[g.color] = true;
    for (std::uint64_t c = 0; c < used.size(); ++c)
        if (!used[c]) return c;
    return groups.size() % used.size();
}

std::string add_group(Project& project, std::string name) {
    Group group{core::new_record_id(), std::move(name), free_group_colour(project.groups)};
    std::string id = group.id;
    project.groups.push_back(std::move(group));
    return id;
}

bool rename_group(Project& project, std::string_view id, std::string name) {
    auto it = std::find_if(project.groups.begin(), project.groups.end(), [&](const Group& g) { return g.id == id; });
    if (it == project.groups.end()) return false;
    it->name = std::move(name);
    return true;
}

bool delete_group(Project& project, std::string_view id) {
    bool changed = std::erase_if(project.groups, [&](const Group& g) { return g.id == id; }) > 0;
    for (Cue& cue : project.cues) {
        if (cue.group != id) continue;
        cue.group.clear();
        changed = true;
    }
    return changed;
}

}  // namespace tolvane::engine::project
