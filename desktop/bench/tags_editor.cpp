// The tags editor over a show of 500 tags on a TestRenderer, with 20 cues of 8 tracks each
// holding 3 conditions. Each iteration times what the operator waits for, up to the applied
// edit batch:
//   BM_OpenProjectTags  the popup opened from the tool bar (project mode): 500 rows, sorted by
//                       name, built from nothing. Goal `goal_ms`: 5.
//   BM_OpenTrackTags    the same in the Edit Cue window (track mode): 500 pairs and the track's
//                       condition on each. Goal 5.
//   BM_SwitchTag        with the project-mode popup open, one tag's name button clicked: the
//                       store write and the render it causes. Goal 5.
//   BM_TypeNewTag       one keystroke in the new-tag field with the popup open. Goal 5.
// Counters: `p50_ms`, `p99_ms`, `goal_ms`.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "engine/state/alert_store.hpp"
#include "engine/state/global_store.hpp"
#include "reactive/component.hpp"
#include "reactive/event_data.hpp"
#include "reactive/test_renderer.hpp"
#include "ui/components/tags/tags_editor.hpp"
#include "../../core/bench/percentiles.hpp"

namespace bench_tags_editor {

namespace {

namespace state = tolvane::engine::state;
namespace engine = tolvane::engine;
namespace tags = tolvane::ui::components::tags;
using Clock = std::chrono::steady_clock;

constexpr std::size_t tag_count = 500;
constexpr double goal_ms = 5;

std::unique_ptr<state::AppStore> tagged_show() {
    state::GlobalStore initial;
    for (std::size_t i = 0; i < tag_count; ++i) {
        // Names out of order, so the sort has work to do.
        initial.project.tags.push_back(
            engine::Tag{fmt::format("tag-{}", i), fmt::format("Tag {}", (i * 7919) % tag_count), i % 3 == 0});
    }
    for (std::size_t c = 0; c < 20; ++c) {
        engine::Cue cue;
        cue.id = fmt::format("cue-{}", c);
        for (std::size_t t = 0; t < 8; ++t) {
            engine::Track track;
            track.id = fmt::format("track-{}-{}", c, t);
            for (std::size_t k = 0; k < 3; ++k)
                track.tags.push_back({fmt::format("tag-{}", (c * 31 + t * 7 + k) % tag_count), k == 0});
            cue.tracks.push_back(std::move(track));
        }
        initial.project.cues.push_back(std::move(cue));
    }
    return std::make_unique<state::AppStore>(std::move(initial), state::Services{});
}

struct Rig {
    std::unique_ptr<state::AppStore> store = tagged_show();
    reactive::Store<state::AlertStore> alerts;
    std::unique_ptr<reactive::TestRenderer> r;

    Rig(std::string cue_id, std::string track_id) {
        r = std::make_unique<reactive::TestRenderer>(
            reactive::component(tags::tags_editor,
                                tags::TagsEditorProps{store.get(), std::move(cue_id), std::move(track_id)}),
            [this](reactive::VirtualDom& d) { d.provide_root_context(alerts.lens()); });
        r->render();
    }
    std::uint32_t trigger() const {
        for (const auto* b : r->dom().query_all("button"))
            if (const std::string* t = b->attribute("title"); t && *t == "Tags") return b->id;
        return 0;
    }
    void click(std::uint32_t id) {
        r->dispatch(id, "click");
        r->render();
    }
};

void report(benchmark::State& state, const std::vector<double>& samples_ms) {
    if (samples_ms.empty()) return;
    tolvane::bench::count_percentiles(state, samples_ms);
    state.counters["goal_ms"] = goal_ms;
}

double elapsed_ms(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void open_popup(benchmark::State& state, std::string cue_id, std::string track_id) {
    Rig rig(std::move(cue_id), std::move(track_id));
    const std::uint32_t trigger = rig.trigger();
    rig.click(trigger);
    const bool listed = rig.r->dom().query_all("button").size() > tag_count;
    rig.click(trigger);
    if (!listed) {
        state.SkipWithError("the popup did not list the tags");
        return;
    }
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = Clock::now();
        rig.click(trigger);
        samples.push_back(elapsed_ms(start));
        state.PauseTiming();
        rig.click(trigger);  // closed again
        state.ResumeTiming();
    }
    report(state, samples);
}

void BM_OpenProjectTags(benchmark::State& state) { open_popup(state, {}, {}); }
void BM_OpenTrackTags(benchmark::State& state) { open_popup(state, "cue-10", "track-10-4"); }

void BM_SwitchTag(benchmark::State& state) {
    Rig rig({}, {});
    rig.click(rig.trigger());
    // The name button of a row in the middle of the list.
    std::vector<std::uint32_t> names;
    for (const auto* label : rig.r->dom().query_all(".text-left")) names.push_back(label->parent->id);
    if (names.size() != tag_count) {
        state.SkipWithError("the popup did not list the tags");
        return;
    }
    const std::uint32_t name = names[tag_count / 2];
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = Clock::now();
        rig.click(name);
        samples.push_back(elapsed_ms(start));
    }
    report(state, samples);
}

void BM_TypeNewTag(benchmark::State& state) {
    Rig rig({}, {});
    rig.click(rig.trigger());
    const std::uint32_t field = rig.r->id_of("input");
    std::string typed;
    std::vector<double> samples;
    for (auto _ : state) {
        typed += static_cast<char>('a' + typed.size() % 26);
        if (typed.size() > 40) typed.clear();
        const auto start = Clock::now();
        rig.r->dispatch(field, "input", reactive::FormData{typed, {}, {}});
        rig.r->render();
        samples.push_back(elapsed_ms(start));
    }
    report(state, samples);
}

BENCHMARK(BM_OpenProjectTags)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenTrackTags)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SwitchTag)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypeNewTag)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace bench_tags_editor
