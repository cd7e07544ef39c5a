#pragma once
// The window around a `cue_list` in the list benchmarks, with and without a page: the records in
// a store, the hidden flags in a signal (the owner's props), the fixture playback and a tooltip
// store as the window's contexts, and row traits that count how often a row renders.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "components/cue_list/cue_list.hpp"
#include "components/tooltip/tooltip.hpp"
#include "reactive/component.hpp"
#include "reactive/element.hpp"
#include "reactive/hooks.hpp"
#include "reactive/mounted.hpp"
#include "reactive/store.hpp"
#include "row_playback/row_playback.hpp"
#include "support/row_fixture.hpp"

namespace list_bench {

using shared_ui::testing::FixtureRecord;

// The fixture's rows; a row asks for its context once per render, which is what is counted.
struct CountedRows : shared_ui::testing::FixtureRows {
    static inline std::size_t renders = 0;
    static Context use_row_context() {
        ++renders;
        return 0;
    }
};
static_assert(shared_ui::components::RowTraits<CountedRows>);

struct ListHost {
    explicit ListHost(std::size_t count) : records(shared_ui::testing::fixture_records(count)) {}

    reactive::Store<std::vector<FixtureRecord>> records;
    reactive::Signal<std::vector<std::uint8_t>> hidden{std::vector<std::uint8_t>{}};
    std::shared_ptr<shared_ui::testing::FixturePlayback> playback =
        std::make_shared<shared_ui::testing::FixturePlayback>();

    // Renames the record at `index` (a new name every call): one record changed in the store.
    void rename(std::size_t index) {
        ++generation_;
        std::string name = "Cue " + std::to_string(index) + " (" + std::to_string(generation_) + ")";
        records.lens().at(index).update([&](FixtureRecord& r) { r.name = std::move(name); });
    }

private:
    std::size_t generation_ = 0;
};

struct HostProps {
    ListHost* host;
    bool operator==(const HostProps&) const = default;
};

// The main cue list as a window mounts it: seekable, with a menu, filling the window's height.
inline reactive::Element list_window(const HostProps& props) {
    ListHost& host = *props.host;
    reactive::use_hook([&] {
        reactive::provide_context(shared_ui::RowPlaybackHandle(host.playback));
        reactive::provide_context(shared_ui::components::TooltipStore());
        return 0;
    });
    // No handlers: the empty ones are the same on every render, as an owner's are.
    shared_ui::components::CueListProps<CountedRows> list{
        .items = host.records.lens(),
        .hidden = host.hidden.read(),
        .seekable = true,
        .has_menu = true,
        .list_kind = shared_ui::components::ListKind::Main,
    };
    return reactive::el("div")
        .attr("style", "display:flex;flex-direction:column;height:100vh;box-sizing:border-box")
        .child(reactive::component(shared_ui::components::cue_list<CountedRows>, std::move(list)))
        .build();
}

// The first element under `node` whose class attribute starts with `class_prefix`; null when none.
inline const reactive::MountedNode* find_by_class(const reactive::MountedNode& node, std::string_view class_prefix) {
    if (node.kind == reactive::MountedNode::Kind::element)
        for (const reactive::Attribute& a : node.attributes)
            if (a.name == "class" && a.ns.empty())
                if (auto text = a.page_value(); text && text->starts_with(class_prefix)) return &node;
    for (const auto& child : node.children)
        if (const reactive::MountedNode* found = find_by_class(*child, class_prefix)) return found;
    return nullptr;
}

}  // namespace list_bench
