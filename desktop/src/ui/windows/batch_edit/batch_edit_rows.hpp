#pragma once
// The rows of the Batch Edit Cues form. Each row draws a label cell and a control cell (inside a
// "display: contents" wrapper, so both cells sit in the form's grid) for the value it is given,
// and reports every change through `on_change`; it holds nothing itself. A row is in its neutral
// state ("Don't change", or "Don't apply" for an action) until a click gives it a value:
//   tri_row       Don't change -> On -> Off -> Don't change
//   apply_row     Don't apply -> Apply -> Don't apply
//   volume_row    a dB stepper kept within -60..0, starting at 0 dB
//   duration_row  a duration field, starting at zero
//   clock_row     a time-of-day field, starting at midnight
// A value row's x button returns it to "Don't change". UI thread only.
#include <optional>
#include <string>

#include "core/duration.hpp"
#include "reactive/callback.hpp"
#include "reactive/element.hpp"

namespace tolvane::ui::windows::batch_edit {

template <class T>
struct RowProps {
    std::string label;
    T value{};
    reactive::Callback<T> on_change;
    friend bool operator==(const RowProps&, const RowProps&) = default;
};

using TriRowProps = RowProps<std::optional<bool>>;
using ApplyRowProps = RowProps<bool>;
using VolumeRowProps = RowProps<std::optional<double>>;
using DurationRowProps = RowProps<std::optional<core::Duration>>;

reactive::Element tri_row(const TriRowProps& props);
reactive::Element apply_row(const ApplyRowProps& props);
reactive::Element volume_row(const VolumeRowProps& props);
reactive::Element duration_row(const DurationRowProps& props);
// The time of day as the duration since midnight.
reactive::Element clock_row(const DurationRowProps& props);

// The volume a stepper's number stands for: within -60..0 dB.
double clamp_batch_volume(double db) noexcept;

}  // namespace tolvane::ui::windows::batch_edit
