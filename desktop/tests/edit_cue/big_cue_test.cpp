// The Edit Cue window over a cue as a hostile file may hold it: a 20 MB name and 100,000 tracks,
// the first of them named with 20 MB too. The window sends the page only what it shows (edits
// and scripts): the rows in view and the names cut.
#include <string>

#include "edit_cue_harness.hpp"
#include "utility/shown_text.hpp"

namespace edit_cue_test {
namespace {

using shared_ui::utility::shown_name_bytes;

constexpr std::size_t huge_name = 20'000'000;
constexpr std::size_t many_tracks = 100'000;

TEST_F(Window, ACueOfManyTracksAndHugeNamesSendsOnlyWhatIsShown) {
    engine::Cue big = cue("big");
    big.name = std::string(huge_name, 'n');
    big.tracks.reserve(many_tracks);
    for (std::size_t i = 0; i < many_tracks; ++i) big.tracks.push_back(track("t" + std::to_string(i)));
    big.tracks[0].name = std::string(huge_name, 'm');
    store.cues().write({std::move(big)});
    mount("big");

    std::size_t sent = 0;
    for (const auto& batch : r->batches()) sent += batch.size();
    for (const auto& evaluation : page->evaluations) sent += evaluation.script.size();
    EXPECT_LT(sent, 1'000'000u) << "edits and scripts of a window's worth of rows and two names cut";
    const std::size_t rows = r->dom().query_all(".cue-row").size();
    EXPECT_GT(rows, 1u);
    EXPECT_LT(rows, 200u) << "only the rows in view and their slack";

    const auto* first = r->dom().query(".marquee-text");
    ASSERT_NE(first, nullptr);
    EXPECT_LE(r->dom().outer_html(*first).size(), shown_name_bytes + 64);

    EXPECT_EQ(store.cues().peek()[0].name.size(), huge_name) << "the stored name stays whole";
    EXPECT_EQ(store.cues().peek()[0].tracks[0].name.size(), huge_name);
}

}  // namespace
}  // namespace edit_cue_test
