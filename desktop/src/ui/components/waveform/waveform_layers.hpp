#pragma once
// The element trees of the waveform editor's drawing, one function per layer: the trims and
// fades with their grab handles, the volume envelope, the markers, the played part's clip and the
// playhead, the three text labels, the scrollbar and the right-click menu. Each draws from values
// (the component reads the cells and the track) and attaches the editor's handlers through the
// shared links. Positions are content px; floats are written as their shortest text.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "reactive/element.hpp"
#include "ui/components/waveform/waveform_cells.hpp"
#include "ui/components/waveform/waveform_envelope.hpp"
#include "ui/components/waveform/waveform_geometry.hpp"
#include "ui/components/waveform/waveform_scene.hpp"

namespace tolvane::ui::components::waveform {

using Links = std::shared_ptr<const EditorLinks>;

// The shadings, fade triangles, boundary lines and the four grab handles; nothing without
// edit points (not analysed, or no height yet).
reactive::VNode trims_layer(const std::optional<EditPoints>& points, float content_width, float height,
                            const Links& links);

// The 0 dB line, the envelope line, its grab lines and the point handles; nothing while the
// envelope cannot be placed (no height, not analysed, zero length).
reactive::VNode envelope_layer(std::span<const engine::EnvelopePoint> points, std::optional<float> file_length_s,
                               float content_width, float height, const Links& links);

// One keyed group per marker: line, grab strip, head and name tag.
reactive::VNode markers_layer(std::span<const MarkerEntry> markers, float height, const Links& links);

// The clip of the played part's copy, which the page's "--fill" widens.
reactive::VNode played_clip(const std::string& clip_id, const PlayedPart& part, float height);
// The 2 px bar at the played part's edge, while the track plays.
reactive::VNode playhead(const PlayedPart& part, float height);

// The Ctrl readout: a line at the pointer and its box, kept inside the view.
reactive::VNode hover_label(const std::optional<HoverReadout>& readout, std::int32_t left, std::uint64_t view_width,
                            float height);
// A marker's time label under its name tag (the lines are the readout's for its position).
reactive::VNode marker_time_label(float marker_x, std::span<const std::string> lines, std::int32_t left,
                                  std::uint64_t view_width);
// The level label of an envelope drag.
reactive::VNode drag_level_label(const std::optional<DragLabel>& label);

// The scrollbar track, always there, with its thumb while the content is wider than the view.
reactive::VNode scrollbar(std::uint64_t view_width, double zoom, double scroll, const Links& links);

// The menu of the entries for what lies under the pointer.
reactive::VNode waveform_menu(bool on_marker, std::uint32_t marker_id, bool on_point, const Links& links);

}  // namespace tolvane::ui::components::waveform
