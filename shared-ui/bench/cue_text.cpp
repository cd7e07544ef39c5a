// The sanitiser runs on every render of a cue text and on every edit in the cue-text editor.
// Goals: a 16 KiB cue text of ordinary editor markup in under 1 ms; a 64 KiB hostile text ("<a"
// repeated, never a ">": each "<" looks 1024 bytes ahead and gives up) in under 10 ms.
#include <benchmark/benchmark.h>

#include <string>

#include "utility/cue_text_format.hpp"

namespace bench_cue_text {

namespace {

std::string editor_markup(std::size_t size) {
    const std::string paragraph =
        "<p style=\"color: rgb(255, 107, 107); font-weight: bold\">Stand by <b>LX 42</b> and "
        "<span style=\"color: rgb(9, 105, 218)\">SQ 17</span>&nbsp;on the <i>cue light</i>.</p>"
        "<ul><li>Fly bar 3 <u>in</u></li><li>Follow spot 2 pick up</li></ul><br>"
        "<div><font color=\"#ff0000\">Go on the door slam</font></div>\n";
    std::string text;
    while (text.size() < size) text += paragraph;
    text.resize(size);
    return text;
}

void NormalizeEditorMarkup16KiB(benchmark::State& state) {
    const std::string text = editor_markup(16 * 1024);
    for (auto _ : state) benchmark::DoNotOptimize(shared_ui::utility::normalize_cue_html(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(NormalizeEditorMarkup16KiB)->Unit(benchmark::kMicrosecond);

void NormalizeUnterminatedTags64KiB(benchmark::State& state) {
    std::string text;
    while (text.size() < 64 * 1024) text += "<a";
    for (auto _ : state) benchmark::DoNotOptimize(shared_ui::utility::normalize_cue_html(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(NormalizeUnterminatedTags64KiB)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace bench_cue_text
