#pragma once
// The one list component behind every list of records: the main cue list, the edit cue window's
// one-cue strip and track list, the outputs, MIDI devices, control devices and timecode sources
// panels, and the web remote's list. It renders a `cue_row` per shown record, but only for a
// window of rows around the scroll position (spacers stand in for the rest), measures itself,
// draws the header, separators, drag ghost and drop marker, and has its own menu.
//
// The list never changes the records: it reports clicks (with an additive flag), reorders, seeks,
// file drops and pastes to its owner, which changes its store; the list re-renders from it. Its
// rules are the pure functions of list_rules.hpp; this is their wiring to the page.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "components/cue_list/list_rules.hpp"
#include "components/cue_row/cue_row.hpp"
#include "reactive/callback.hpp"
#include "reactive/element.hpp"
#include "reactive/store.hpp"

namespace shared_ui::components {

template <RowTraits Traits>
struct CueListProps {
    using Record = typename Traits::Record;

    reactive::Lens<std::vector<Record>> items;  // required
    std::optional<std::size_t> only_index{};  // when set, only this record can be shown
    std::vector<std::size_t> selection{};     // drawn multi-selected
    std::optional<std::size_t> selected{};    // the current record, drawn selected
    std::vector<GroupEntry> groups{};
    std::vector<std::uint8_t> hidden{};  // one per record, non-zero hides it
    std::string filter_text{};           // when not empty, shows only records whose filter key equals it
    reactive::Callback<std::size_t, bool> on_row_click{};  // (record index, additive)
    reactive::Callback<std::size_t> on_remove{};
    reactive::Callback<std::size_t> on_play_toggle{};
    // (paths in drop order, the record index they go before; none on an empty list)
    reactive::Callback<std::vector<std::string>, std::optional<std::size_t>> on_file_drop{};
    reactive::Callback<std::size_t> on_edit{};
    reactive::Callback<std::size_t, std::size_t> on_reorder{};  // (source, target) record indices
    reactive::Callback<std::size_t, double> on_seek{};          // (record index, fraction 0..1)
    reactive::Callback<std::size_t> on_copy{};
    reactive::Callback<std::optional<std::size_t>> on_paste{};  // the list menu passes none
    reactive::Callback<std::size_t, std::string> on_set_group{};
    reactive::Callback<std::size_t> on_preview{};  // track lists; no target: none
    bool seekable = false;
    bool has_menu = false;
    ListKind list_kind = ListKind::Main;

    friend bool operator==(const CueListProps&, const CueListProps&) = default;
};

template <RowTraits Traits>
reactive::Element cue_list(const CueListProps<Traits>& props);

}  // namespace shared_ui::components

#include "components/cue_list/cue_list_impl.hpp"
