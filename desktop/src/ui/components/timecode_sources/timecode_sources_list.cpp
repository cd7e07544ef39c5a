/*
 * Builds the timecode page from the shared device list and the form of the selected source, and
 * runs the two polling tasks that feed that form. The page creates the signals, the tasks write
 * them, and the form reads them, so a poll that finds a change renders the form's readers and not
 * the list. The selection is a position, turned into a source id at each render before the form is
 * made.
 */
#include "ui/components/timecode_sources/timecode_sources_list.hpp"

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "engine/blocking_jobs.hpp"
#include "engine/project/ops/device_edits.hpp"
#include "reactive/component.hpp"
#include "reactive/hooks.hpp"
#include "runtime/time.hpp"
#include "ui/components/device_panels/device_list_keys.hpp"
#include "ui/components/device_panels/device_list_page.hpp"
#include "ui/components/rows/row_types.hpp"
#include "ui/components/timecode_sources/timecode_source_form.hpp"
#include "ui/components/ui_names.hpp"

namespace tolvane::ui::components::timecode_sources {

namespace ops = engine::project_ops;
using engine::timecode::InterfaceAddress;
using engine::timecode::InterfaceLister;
using rows::TimecodeSourceRows;

namespace {

// Runs on a blocking thread, so it touches only its argument and no signal or store.
std::vector<InterfaceAddress> list_with(const std::shared_ptr<const InterfaceLister>& lister) {
    return engine::timecode::list_ipv4_interfaces(*lister);
}

}  // namespace

// The pause starts after a listing is done, so listings never overlap: one that takes 1 s makes
// the next begin 4 s after it began.
runtime::Task<void> watch_network_interfaces(std::shared_ptr<const InterfaceLister> lister,
                                             reactive::Signal<std::vector<InterfaceAddress>> out) {
    for (;;) {
        // The job owns its lister, so a page closed mid-listing only drops the result. (A job
        // built by bind_front: g++ 12 destroys a capturing lambda temporary of a co_await twice.)
        std::optional<std::vector<InterfaceAddress>> listed =
            co_await engine::run_blocking(std::bind_front(&list_with, lister));
        // (An if, not a conditional: g++ 12 mishandles class-type temporaries of a conditional
        // inside coroutines.)
        if (!listed) listed.emplace();
        // A job without a result has become an empty list by now, so addresses from an earlier
        // round do not linger. An equal list is not written and wakes no reader.
        out.set_if_different(std::move(*listed));
        co_await runtime::sleep(interface_period);
    }
}

// Peeks, because it is called from a task and not from a render. The range check also covers an
// empty project, where the selected row is 0 and the list has 0 entries.
bool source_runs_for_cue(state::AppStore& store, std::uint64_t selected) {
    state::TimecodeClocks* clocks = store.services().timecode;
    if (clocks == nullptr) return false;
    const auto& sources = store.project().peek().timecodes;
    if (selected >= sources.size()) return false;
    // The empty text names no cue: true exactly when some cue owns the running clock.
    return clocks->owned_by_other(sources[selected].id, std::string());
}

// Reads the selection anew in each round, so a moved selection is followed without restarting the
// task. The store is held by reference across the sleeps and must outlive the task.
runtime::Task<void> watch_source_cue_run(state::AppStore& store, reactive::Signal<std::uint64_t> selected,
                                         reactive::Signal<bool> cue_running) {
    for (;;) {
        cue_running.set_if_different(source_runs_for_cue(store, selected.peek()));
        co_await runtime::sleep(cue_run_period);
    }
}

reactive::Element timecode_sources_list(const TimecodeSourcesListProps& props) {
    state::AppStore& store = *props.store;
    const auto& panel = device_panels::use_device_panel(store, device_panels::DeviceList::Timecode);
    const auto& on = reactive::use_hook([&] {
        return device_panels::device_page_handlers<TimecodeSourceRows>(
            panel, store.project().field(&engine::project::Project::timecodes, state::project_timecodes_step), ops::move_timecode_source, ops::add_timecode_source);
    });
    const auto cue_running = reactive::use_signal(false);
    const auto interfaces = reactive::use_signal(std::vector<InterfaceAddress>{});
    const auto* listing = reactive::try_use_context<InterfaceListing>();
    // The lister is chosen on the first render only; a context provided later is not picked up.
    // The hook keeps what spawn returns, so later renders start no second watcher.
    reactive::use_hook([&] {
        auto lister = listing && listing->lister
                          ? listing->lister
                          : std::make_shared<const InterfaceLister>(engine::timecode::list_system_adapters);
        return reactive::spawn(watch_network_interfaces(std::move(lister), interfaces));
    });
    reactive::use_hook([&] { return reactive::spawn(watch_source_cue_run(store, panel->selected, cue_running)); });

    const std::uint64_t selected = panel->selected.read();
    // Empty when the selected row names no source, as in a project without any; the side then
    // stays a placeholder.
    const std::string id = device_panels::selected_id(on, selected).value_or(std::string());
    reactive::VNode side = reactive::placeholder();
    // Keyed by the source: another source gets a fresh form.
    if (!id.empty())
        side = component(timecode_source_form, TimecodeSourceFormProps{&store, id, cue_running, interfaces},
                         "timecode-source-form-" + id);
    return device_panels::device_list_page("Add new timecode source", on, selected, std::move(side));
}

}  // namespace tolvane::ui::components::timecode_sources
