#include <gtest/gtest.h>

#include "reactive/effect.hpp"
#include "state_harness.hpp"

namespace state_test {
namespace {

// One cue-field write wakes the readers of that field and of the records that contain it, and
// nobody else: not the other rows, not a sibling field of the same cue, not the settings.
TEST(StoreWake, AFieldWriteWakesOnlyItsPathAndItsAncestors) {
    Harness h;
    std::vector<Cue> cues;
    for (int i = 0; i < 500; ++i) cues.push_back(make_cue("c" + std::to_string(i)));
    h.set_cues(std::move(cues));
    AppStore& store = *h;
    std::vector<int> runs(500, 0);
    std::vector<reactive::Effect> rows;
    rows.reserve(500);
    for (std::size_t i = 0; i < 500; ++i) {
        rows.emplace_back([&store, &runs, i] {
            (void)store.cue(i).field(&Cue::name, 1).read();
            ++runs[i];
        });
    }
    int sibling = 0, cue_list = 0, whole = 0, settings = 0;
    reactive::Effect sibling_reader([&] {
        (void)store.cue(42).field(&Cue::number, 2).read();
        ++sibling;
    });
    reactive::Effect list_reader([&] {
        (void)store.cues().with([](const auto& l) { return l.size(); });
        ++cue_list;
    });
    reactive::Effect root_reader([&] {
        (void)store.root().with([](const GlobalStore& g) { return g.selected_index; });
        ++whole;
    });
    reactive::Effect settings_reader([&] {
        (void)store.settings().with([](const auto& s) { return s.dark_mode; });
        ++settings;
    });
    reactive::flush_effects();
    std::fill(runs.begin(), runs.end(), 0);
    sibling = cue_list = whole = settings = 0;

    store.cue(42).field(&Cue::name, 1).write("Intro");
    EXPECT_EQ(reactive::flush_effects(), 3u);
    EXPECT_EQ(runs[42], 1);
    EXPECT_EQ(std::count(runs.begin(), runs.end(), 0), 499);
    EXPECT_EQ(sibling, 0);
    EXPECT_EQ(cue_list, 1);
    EXPECT_EQ(whole, 1);
    EXPECT_EQ(settings, 0);
}

}  // namespace
}  // namespace state_test
