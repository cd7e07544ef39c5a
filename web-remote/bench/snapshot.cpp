// The web remote's reading of the desk's state document, natively, for a 500-cue show as the event
// stream carries it (about 80 KB): every change of the show sends the whole document, so its
// reading is most of what a cue starting to play costs the page before the row renders.
//   BM_ParseSnapshot             the document read whole into records
//   BM_ApplyOneCuePlaying/whole  a document in which one cue turned playing (or stopped) read whole
//                                and merged into the page's store: only that cue's entry is written
//   BM_ApplyOneCuePlaying/reader the same through the page's SnapshotReader, which reads again only
//                                the cue whose text changed
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>

#include <fmt/format.h>

#include "web_remote/snapshot.hpp"

namespace {

constexpr std::size_t show_size = 500;

std::string show_document(std::size_t playing) {
    std::string cues;
    for (std::size_t i = 0; i < show_size; ++i) {
        if (i > 0) cues += ',';
        const bool plays = i == playing;
        cues += fmt::format(
            R"({{"id":"3f1c9a2e-5b7d-4e21-9c0a-{:012}","number":{},"name":"Cue {} - house to half, preset","text":"",)"
            R"("playing":{},"started_at_epoch_ms":{},"length_ms":184000,"finished":false,"pinned":{},)"
            R"("group":"{}"}})",
            i, i + 1, i + 1, plays ? "true" : "false", plays ? 1766130000000ull : 0ull, i % 50 == 0 ? "true" : "false",
            i % 3 == 0 ? "act-1" : "");
    }
    return fmt::format(
        R"({{"cues":[{}],"selected_cue":2,"go_select_seq":7,"settings":{{"multiplay":true,)"
        R"("select_next_cue_on_play":true}},"outputs":[{{"id":"out-1","name":"Main","volume":0.8}},)"
        R"({{"id":"out-2","name":"Monitors","volume":1}}],"timecodes":[{{"id":"tc-1","name":"LTC","fps":25,)"
        R"("nominal":25,"drop_frame":false,"anchor":null}}],"utc_offset_secs":3600,"groups":[{{"id":"act-1",)"
        R"("name":"Act 1","color":2}}]}})",
        cues);
}

void BM_ParseSnapshot(benchmark::State& state) {
    const std::string text = show_document(show_size);
    for (auto _ : state) {
        auto parsed = web_remote::parse_snapshot(text);
        if (!parsed) return state.SkipWithError(parsed.error().c_str());
        benchmark::DoNotOptimize(parsed->cues.data());
    }
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ParseSnapshot)->Unit(benchmark::kMicrosecond);

void BM_ApplyOneCuePlaying(benchmark::State& state) {
    const bool whole = state.range(0) == 0;
    const std::string idle = show_document(show_size);
    const std::string playing = show_document(2);
    web_remote::SnapshotStore store{web_remote::RemoteSnapshot{}};
    web_remote::SnapshotReader reader;
    const auto apply = [&](const std::string& text) {
        return whole ? web_remote::apply_snapshot_text(store, text) : reader.apply(store, text);
    };
    if (!apply(idle)) return state.SkipWithError("not read");
    bool plays = false;
    for (auto _ : state) {
        plays = !plays;
        if (!apply(plays ? playing : idle)) return state.SkipWithError("not read");
    }
    if (store.peek().cues.size() != show_size) state.SkipWithError("the show was not read");
}
BENCHMARK(BM_ApplyOneCuePlaying)->ArgName("reader")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
