// A 300-control form (100 buttons, 100 sliders, 100 tab bars): its first render into one edit
// batch, and a re-render of the form's parent that hands every control equal props, which must
// render no control again and write no edit.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "components/button/button.hpp"
#include "components/slider/slider.hpp"
#include "components/tabs/tabs.hpp"
#include "components/tooltip/tooltip.hpp"
#include "reactive/component.hpp"
#include "reactive/component_hooks.hpp"
#include "reactive/edits.hpp"
#include "reactive/virtual_dom.hpp"

namespace bench_controls_render {

using namespace shared_ui::components;
using namespace reactive;

namespace {

constexpr int controls_of_each_kind = 100;

struct FormProps {
    Signal<int> tick;  // read by the form only: a change re-renders it with equal child props
    friend bool operator==(const FormProps&, const FormProps&) = default;
};

Element form(const FormProps& props) {
    (void)props.tick.read();
    auto on_click = use_event_handler([](Event&) {});
    auto on_change = use_callback<double>([](double) {});
    const auto& pages = use_hook([] {
        std::vector<Element> made;
        for (const char* name : {"General", "Audio", "Remote"}) made.push_back(el("div").cls("page").text(name));
        return made;
    });

    auto rows = el("div");
    rows.cls("settings vertical");
    for (int i = 0; i < controls_of_each_kind; ++i) {
        ButtonProps button;
        button.label = "Button " + std::to_string(i);
        button.tooltip = i % 2 ? "Does the thing" : "";
        button.toggled = i % 3 == 0;
        button.onclick = on_click;
        SliderProps slider;
        slider.value = i / 100.0;
        slider.limit = i % 4 == 0 ? std::optional<double>(0.8) : std::nullopt;
        slider.on_change = on_change;
        TabBarProps tabs{{"General", "Audio", "Remote"}, pages};
        rows.child(el("div")
                       .cls("horizontal")
                       .child(component(default_button, std::move(button)))
                       .child(component(default_slider, std::move(slider)))
                       .child(component(tab_bar, std::move(tabs))));
    }
    return Element(rows.build());
}

struct Window {
    runtime::UiExecutor executor;
    Signal<int> tick{0};
    VirtualDom dom{executor, component(form, FormProps{tick})};
    Window() { dom.provide_root_context(TooltipStore()); }
};

void BM_FirstRender(benchmark::State& state) {
    std::size_t ops = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<Window>();
        state.ResumeTiming();
        EditBatchWriter writer;
        window->dom.rebuild_into_root(writer);
        ops = writer.op_count();
        benchmark::DoNotOptimize(writer.bytes().data());
        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
    }
    state.counters["edit_ops"] = static_cast<double>(ops);
}
BENCHMARK(BM_FirstRender)->Unit(benchmark::kMillisecond);

void BM_EqualPropsParentRender(benchmark::State& state) {
    Window window;
    EditBatchWriter first;
    window.dom.rebuild_into_root(first);
    std::size_t ops = 0;
    int tick = 0;
    for (auto _ : state) {
        window.tick.write(++tick);
        EditBatchWriter writer;
        window.dom.render_immediate(writer);
        ops += writer.op_count();
        benchmark::DoNotOptimize(writer.bytes().data());
    }
    // Must stay 0: equal props render no control and change nothing in the page.
    state.counters["edit_ops"] = static_cast<double>(ops);
}
BENCHMARK(BM_EqualPropsParentRender)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace bench_controls_render
