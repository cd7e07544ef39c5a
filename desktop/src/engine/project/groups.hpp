#pragma once
// The project's cue groups as the group tab bar edits them: a new group's id, name and colour,
// renaming, and deleting a group (its cues stay, ungrouped). Pure edits of a Project; the caller
// writes the result into the store. Each returns whether it changed anything, so a caller can
// leave the store untouched when it did not.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/project/project.hpp"

namespace tolvane::engine::project {

// "Group n" for the first n from 1 that no group is named exactly (letter case counts).
std::string new_group_name(const std::vector<Group>& groups);
// The smallest colour of 0 to 7 no group uses; with all eight in use, the group count modulo 8.
std::uint64_t free_group_colour(const std::vector<Group>& groups);
// Appends a group named `name` with a fresh random id and the free colour; returns the id.
std::string add_group(Project& project, std::string name);
// False when no group has the id.
bool rename_group(Project& project, std::string_view id, std::string name);
// Removes every group with the id and clears the group of its cues; false when neither existed.
bool delete_group(Project& project, std::string_view id);

}  // namespace tolvane::engine::project
