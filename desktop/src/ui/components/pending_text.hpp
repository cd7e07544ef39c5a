#pragma once
// A text typed into a field and not yet applied, for fields whose every applied value acts at once
// outside the view: a console's address restarts its connection, a port is bound, a password is
// what the running server checks next. The texts typed on the way ("1", "12", "127.", "90") are
// held back here until the owner commits: on Enter, when the focus leaves the field, when the
// view goes away. One text is pending at a time, with the edit it was typed for. UI thread only.
#include <optional>
#include <string>
#include <utility>

#include "reactive/callback.hpp"

namespace tolvane::ui::components {

struct PendingText {
    using Apply = reactive::Callback<std::string>;
    std::optional<std::string> text;
    Apply apply;

    // The field's whole text after an edit, for `to` (a field whose edit is fixed sets `apply`
    // once and only `text` on each edit).
    void hold(std::string typed, Apply to) {
        text = std::move(typed);
        apply = std::move(to);
    }
    // Applies the held text, if any, once.
    void commit() {
        if (auto typed = std::exchange(text, std::nullopt)) apply(std::move(*typed));
    }
    // Drops the held text unapplied (a reset that wins over what was typed).
    void discard() { text.reset(); }
};

}  // namespace tolvane::ui::components
