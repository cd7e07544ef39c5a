#pragma once
// The cue pick list benchmarks' shared parts: the rows of a large show and where the list's rows
// are on the mounted page.
#include <fmt/format.h>

#include <string>
#include <variant>
#include <vector>

#include "reactive/mounted.hpp"
#include "ui/components/import_dialogs/cue_pick_list.hpp"

namespace pick_list_bench {

namespace pick = tolvane::ui::components::import_dialogs;

inline std::vector<pick::PickRow> show_rows(std::size_t count) {
    std::vector<pick::PickRow> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        out.push_back({fmt::format("cue-{:08}", i), fmt::format("Scene {} - walk-in music", i),
                       core::Duration{i % 400, 0}, static_cast<std::uint32_t>(i + 1)});
    return out;
}

// The page ids of the list's rows (not the header's), in order.
inline void collect_rows(const reactive::MountedNode& node, std::vector<std::uint32_t>& out) {
    if (node.kind == reactive::MountedNode::Kind::element)
        for (const auto& a : node.attributes)
            if (a.name == "class" && std::holds_alternative<std::string>(a.value) &&
                std::get<std::string>(a.value).starts_with("cue-row horizontal ") &&
                !std::get<std::string>(a.value).ends_with("placeholder"))
                out.push_back(node.id);
    for (const auto& child : node.children) collect_rows(*child, out);
}

}  // namespace pick_list_bench
