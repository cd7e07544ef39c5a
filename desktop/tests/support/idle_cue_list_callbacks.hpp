#pragma once
// Cue list handlers that do nothing, for tests and benches that render the main window's list
// without clicking in it.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/windows/main/main_cue_list.hpp"

namespace test_support {

inline std::shared_ptr<const tolvane::ui::windows::main::CueListCallbacks> idle_cue_list_callbacks() {
    tolvane::ui::windows::main::CueListCallbacks c;
    c.set_group = [](std::uint64_t, const std::string&) {};
    c.select = [](std::uint64_t, bool) {};
    c.toggle_play = [](std::uint64_t) {};
    c.remove = [](std::uint64_t) {};
    c.files_dropped = [](std::vector<std::filesystem::path>, std::optional<std::uint64_t>) {};
    c.edit = [](std::uint64_t) {};
    c.move = [](std::uint64_t, std::uint64_t) {};
    c.copy = [](std::uint64_t) {};
    c.paste = [](std::optional<std::uint64_t>) {};
    c.play_from = [](std::uint64_t, double) {};
    return std::make_shared<const tolvane::ui::windows::main::CueListCallbacks>(std::move(c));
}

}  // namespace test_support
