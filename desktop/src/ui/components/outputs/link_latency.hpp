#pragma once
// The "Latency" row of an audio-link output: the buffer length the peer at the far end uses, as a
// choice of lengths within the range the peer reports (and its automatic mode when it offers
// one), with a line under it telling what the peer does or why it refused the last pick. A pick
// leaves a request in the output's shared link state; the output's session carries it to the
// peer and writes the answer back, which a later render finds. The row renders again every
// 250 ms while shown. UI thread; the registries' and the link state's locks are held only to
// copy or write.
//
// Two grid cells (label, control), and a second line of two when there is something to say,
// inside a `display: contents` wrapper, for a two-column form.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/state/global_store.hpp"
#include "reactive/element.hpp"

namespace tolvane::ui::components::outputs {

struct LinkLatencyProps {
    engine::state::AppStore* store = nullptr;
    std::string device;  // the output's device text: the peer's id
    friend bool operator==(const LinkLatencyProps&, const LinkLatencyProps&) = default;
};

reactive::Element link_latency(const LinkLatencyProps& props);

// A picked Latency value: exactly "auto" (the peer chooses), or a count of sample frames written
// as an unsigned 32-bit decimal with one optional "+"; none (the pick is ignored) for anything
// else, blanks and other letter cases included.
struct LatencyRequest {
    std::uint32_t samples = 0;
    bool automatic = false;
    friend bool operator==(const LatencyRequest&, const LatencyRequest&) = default;
};
std::optional<LatencyRequest> read_latency_choice(std::string_view value) noexcept;

}  // namespace tolvane::ui::components::outputs
