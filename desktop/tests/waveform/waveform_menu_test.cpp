/*
 * Checks the waveform's context menu as plain data: which entries appear for a marker, an
 * automation point or an empty place, and what is left of a copied envelope once it is pasted. No
 * component is rendered.
 */
#include "ui/components/waveform/waveform_menu.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace tolvane::ui::components::waveform {
namespace {


std::vector<std::string> labels(const std::vector<MenuEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.label);
    return out;
}

TEST(WaveformMenu, EntriesForWhatIsUnderThePointer) {
    // Over a marker the entries that add something or set a time are left out.
    EXPECT_EQ(labels(menu_entries(true, 7, false)),
              (std::vector<std::string>{"Remove marker m7", "Copy automation", "Paste automation"}));
    EXPECT_EQ(labels(menu_entries(false, 0, true)),
              (std::vector<std::string>{"Delete automation point", "Add marker", "Set start time here",
                                        "Set end time here", "Copy automation", "Paste automation"}));
    // With no point under the pointer, the add entry comes after "Add marker", while the delete
    // entry above comes first.
    EXPECT_EQ(labels(menu_entries(false, 0, false)),
              (std::vector<std::string>{"Add marker", "Add automation point here", "Set start time here",
                                        "Set end time here", "Copy automation", "Paste automation"}));
    // The largest 32-bit id is printed unsigned.
    EXPECT_EQ(menu_entries(true, 4294967295u, false).front(),
              (MenuEntry{MenuAction::remove_marker, "Remove marker m4294967295"}));
}

TEST(WaveformMenu, PastedAutomationKeepsWhatTheTrackCanPlay) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<engine::EnvelopePoint> copied = {{10, -6}, {50, 3}, {90, 0}, {nan, 0}, {20, nan},
                                                       {30, inf}, {40, 18}, {45, -45}};
    // The point at 90 lies past the 60 s length and is dropped, as are those with NaN or infinity.
    // Finite levels are limited instead: 18 becomes 12 and -45 becomes -30. The copied order
    // stays, 40 after 50.
    EXPECT_EQ(pasted_envelope(copied, 60.0f),
              (std::vector<engine::EnvelopePoint>{{10, -6}, {50, 3}, {40, 12}, {45, -30}}));
    // Without the file's length every point with numbers stays, at its time.
    EXPECT_EQ(pasted_envelope(copied, std::nullopt),
              (std::vector<engine::EnvelopePoint>{{10, -6}, {50, 3}, {90, 0}, {40, 12}, {45, -30}}));
    EXPECT_TRUE(pasted_envelope({}, 60.0f).empty()) << "an empty copy empties the envelope";
}

}  // namespace
}  // namespace tolvane::ui::components::waveform
