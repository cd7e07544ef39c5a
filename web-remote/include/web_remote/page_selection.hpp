#pragma once
// The web remote's own selection. No remote action selects on the desk, so the page keeps the cue
// that GO and stop act on; it follows the desk's selection whenever the desk's `selected_cue` or
// its `go_select_seq` changes (the operator or a go track moved it), and otherwise stays on the cue
// the page's user chose, by id, wherever that cue moves in the list.
//
// A plain value: the page holds it beside the snapshot store and calls `observe` after each applied
// snapshot. UI thread only.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "web_remote/snapshot.hpp"

namespace web_remote {

class PageSelection {
public:
    // Takes the desk's selection when it changed since the last snapshot seen (the first one always
    // counts), or when the page's cue has left the show.
    void observe(const RemoteSnapshot& snapshot);
    // The page's user chose this cue.
    void select(std::string cue_id) { cue_id_ = std::move(cue_id); }

    // The selected cue's id; none in an empty show or when the desk's index is past the list.
    const std::optional<std::string>& cue_id() const noexcept { return cue_id_; }
    // Its position in `cues`, if it is there.
    std::optional<std::size_t> index_in(const std::vector<RemoteCue>& cues) const;

private:
    struct DeskSelection {
        std::uint64_t selected_cue = 0;
        std::uint64_t go_select_seq = 0;
        friend bool operator==(const DeskSelection&, const DeskSelection&) = default;
    };
    std::optional<std::string> cue_id_;
    std::optional<DeskSelection> last_desk_;
};

}  // namespace web_remote
