/*
 * Renders the body of the Add Multitrack Cue window and wires its controls to the state behind
 * them. BodyState holds files, rows and choices in signals; handlers write them, and the render
 * reads them and is repeated on a change. Two effects link them: a change of files starts a
 * background split check, and a change in the resulting channel split rebuilds the rows.
 * Submitting packs the state into a MultitrackRequest and starts either the split task or the
 * plain add. Handlers peek at signals, while render and effects read them, because only a read
 * subscribes.
 */
#include <fmt/format.h>

#include <functional>
#include <memory>
#include <utility>

#include "assets/assets.hpp"
#include "components/button/button.hpp"
#include "components/dropdown/dropdown.hpp"
#include "components/slider/slider.hpp"
#include "components/text_input/text_input.hpp"
#include "engine/blocking_jobs.hpp"
#include "engine/project/ops/add_files.hpp"
#include "engine/state/alert_store.hpp"
#include "reactive/component.hpp"
#include "reactive/hooks.hpp"
#include "ui/components/ui_names.hpp"
#include "ui/windows/multitrack/multitrack_planning.hpp"
#include "ui/windows/multitrack/multitrack_window.hpp"
#include "ui/windows/multitrack/split_task.hpp"
#include "webview_shell/desktop_context.hpp"

namespace tolvane::ui::windows::multitrack {

namespace fs = std::filesystem;
namespace ops = engine::project_ops;
using controls::ButtonProps;
using controls::DropdownOption;
using reactive::Signal;

namespace {

constexpr std::uint32_t project_settings_step = 2;

// The window's state, made once when the body is first rendered.
struct BodyState {
    Signal<std::vector<fs::path>> files;
    Signal<std::vector<PlannedTrack>> planned;
    Signal<double> volume_db{-14.0};
    Signal<std::string> cue_name{std::string("New cue")};
    Signal<bool> short_names{true};
    Signal<SplitCheck> check{SplitCheck{}};
    Signal<SplitChoice> choice{SplitChoice::Automatic};
    OutputChoice kept_default;                   // every freshly built row starts on it
    std::optional<std::uint16_t> built_channels;  // the split the rows were last built for
    std::uint64_t check_runs = 0;                 // a finished check older than the last run is dropped
};
using State = std::shared_ptr<BodyState>;

// The state and the paths are taken by value because the coroutine outlives the effect that starts
// it. If run 1 is still working when a file is removed, run 2 raises check_runs to 2, and run 1
// then ends without overwriting the newer answer.
runtime::Task<void> run_check(State s, std::vector<fs::path> sorted, std::uint64_t run) {
    auto result = co_await engine::run_blocking(std::bind_front(&check_split_files, std::move(sorted)));
    if (run != s->check_runs) co_return;
    // (An if, not a conditional: g++ 12 mishandles class-type temporaries of a conditional inside
    // coroutines.)
    if (!result) result = SplitCheck{SplitCheck::Kind::NoOffer, 0, {}};
    s->check.write(*result);
}

// Copied into every handler that needs it. The state is shared through its pointer, so all copies
// act on the same signals; the store and the scope are plain pointers that must outlive the
// handlers.
struct Wiring {
    State s;
    state::AppStore* store;
    MultitrackWindowProps props;
    state::AlertLens alert;
    reactive::Scope* scope;
    std::function<void()> close_window;

    std::vector<OutputChoice> outputs() const { return ops::output_choices(store->project().peek()); }
    // Empty means no split. The value follows from the check and the user's choice together, so
    // neither alone tells whether a split is on.
    std::optional<std::uint16_t> channels() const { return split_channels_of(s->check.peek(), s->choice.peek()); }

    void submit() const {
        const auto& rows = s->planned.peek();
        // The tests are repeated here because Enter in the name field calls submit directly and
        // does not pass through the disabled state of the button. The busy test keeps a second
        // submit from starting while the alert reports work under way.
        if (rows.empty() || s->check.peek().kind == SplitCheck::Kind::Checking || alert.peek().busy) return;
        auto request = std::make_shared<MultitrackRequest>();
        request->store = store;
        request->files = props.files;
        request->target_cue = props.target_cue;
        request->from_dezuvodo = props.from_dezuvodo;
        request->split_channels = channels();
        // These three pass on the signals themselves and not their present values, so the add step
        // sees what they hold when it runs.
        request->short_output_names = s->short_names;
        request->track_volume_db = s->volume_db;
        request->cue_name = s->cue_name;
        request->close_window = close_window;
        if (request->split_channels) {
            // The files go in name order, the same order the check and the "Join Order" label use.
            // The split task gets the rows as a signal, while the plain add below gets a copy of
            // the rows as they are at the click.
            scope->spawn(run_multitrack_split(std::move(request), sorted_by_file_name(s->files.peek()), alert,
                                              s->planned, scope));
        } else {
            scope->spawn(add_planned_tracks(std::move(request), rows));
        }
    }
    void cancel() const {
        // Cancelling drops the waiting set too, using the files the window was opened with and not
        // the list the user may have shortened.
        if (props.from_dezuvodo) ops::remove_pending_multitrack_files(*store, props.files);
        close_window();
    }
};

// Per-row handlers that keep their identity across renders, made as rows appear.
struct RowHandlers {
    std::vector<reactive::Callback<DropdownOption>> row_outputs;
    std::vector<reactive::EventHandler> row_removes;
};

void ensure_row_handlers(RowHandlers& s, const Wiring& w, std::size_t rows) {
    // The lists only grow, and the two grow in step, so the size of one stands for both. Going
    // from 3 rows to 5 makes handlers 3 and 4; going back to 2 keeps all five for later use. A
    // handler is tied to a position, not to a track: after a removal it acts on the row that moved
    // up.
    while (s.row_outputs.size() < rows) {
        const std::size_t index = s.row_outputs.size();
        s.row_outputs.emplace_back([w, index](DropdownOption chosen) {
            if (auto next = set_track_output(w.s->planned.peek(), index, {chosen.value, chosen.label}))
                w.s->planned.write(std::move(*next));
        });
        s.row_removes.emplace_back([w, index](reactive::Event&) {
            if (auto next = remove_planned_file(w.s->planned.peek(), w.s->files.peek(), index)) {
                w.s->planned.write(std::move(next->tracks));
                // Writing the files starts a new split check, so the write is left out when the
                // removal did not change them.
                if (next->files != w.s->files.peek()) w.s->files.write(std::move(next->files));
            }
        });
    }
}

struct Handlers {
    reactive::Callback<std::string> name_input;
    reactive::Callback<> name_enter;
    reactive::Callback<double> volume;
    reactive::EventHandler toggle_split, toggle_short, cancel, submit, nothing;
    reactive::Callback<DropdownOption> all_outputs, in_order;
};

Handlers make_handlers(const Wiring& w) {
    Handlers h;
    h.name_input = [s = w.s](std::string text) { s->cue_name.write(std::move(text)); };
    h.name_enter = [w] { w.submit(); };
    h.volume = [s = w.s](double x) {
        const double db = volume_from_slider(x);
        // Slider movements that map to the volume already set write nothing, which spares a render
        // for each of them.
        if (db != s->volume_db.peek()) s->volume_db.write(db);
    };
    h.toggle_split = [w](reactive::Event&) {
        // The toggle reverses what is in effect, not the stored choice. If Automatic currently
        // gives a split, a click stores Off; if it gives none, a click stores On.
        w.s->choice.write(w.channels() ? SplitChoice::Off : SplitChoice::On);
    };
    h.toggle_short = [s = w.s](reactive::Event&) { s->short_names.write(!s->short_names.peek()); };
    h.cancel = [w](reactive::Event&) { w.cancel(); };
    h.submit = [w](reactive::Event&) { w.submit(); };
    h.all_outputs = [w](DropdownOption chosen) {
        w.s->planned.write(apply_all_outputs(w.s->planned.peek(), {chosen.value, chosen.label}, w.outputs(),
                                             w.channels().has_value()));
    };
    h.in_order = [w](DropdownOption chosen) {
        // An empty result means there is nothing to apply, and the rows stay as they are.
        if (auto next = apply_outputs_in_order(w.s->planned.peek(), chosen.value, w.outputs()))
            w.s->planned.write(std::move(*next));
    };
    return h;
}

std::vector<DropdownOption> options_of(const std::vector<OutputChoice>& choices) {
    std::vector<DropdownOption> out;
    out.reserve(choices.size());
    for (const auto& c : choices) out.push_back({c.id, c.label});
    return out;
}

reactive::VNode label(std::string text, std::string classes = "label") {
    return reactive::el("div").cls(std::move(classes)).text(std::move(text)).build();
}

reactive::VNode button(ButtonProps props) { return reactive::component(controls::default_button, std::move(props)); }

const shared_ui::Asset& remove_icon() { return shared_ui::asset("icons/x.svg"); }

}  // namespace

// Hooks are called in a fixed order on each render. State, wiring and handlers are made on the
// first one, in that order because each is built from the one before, and they keep their identity
// afterwards.
reactive::Element multitrack_body(const MultitrackWindowProps& props) {
    state::AppStore& store = *props.store;
    reactive::Scope* scope = &reactive::current_scope();
    const auto& outputs_lens = store.project().field(&engine::project::Project::outputs, state::project_outputs_step);
    // Read to follow the outputs and the default-output setting; the rest of the project is not.
    outputs_lens.with([](const std::vector<engine::Output>&) { return 0; });
    store.project()
        .field(&engine::project::Project::settings, project_settings_step)
        .with([](const engine::project::ProjectSettings&) { return 0; });
    const std::vector<OutputChoice> outputs = ops::output_choices(store.project().peek());
    const OutputChoice current_default = ops::default_output(store.project().peek());

    const State& s = reactive::use_hook([&] {
        auto made = std::make_shared<BodyState>();
        made->files = Signal<std::vector<fs::path>>(props.files);
        made->kept_default = current_default;
        // Rows are planned without a split at once, so the list is filled before the check has
        // answered. This matches the empty built_channels, and the effect below leaves these rows
        // alone until a split comes into effect.
        made->planned = Signal<std::vector<PlannedTrack>>(ops::plan_tracks(props.files, made->kept_default));
        return made;
    });
    const auto* alert_context = &reactive::use_context<state::AlertLens>();
    const auto* window_context = reactive::try_use_context<webview_shell::DesktopHandle>();
    const auto& wiring = reactive::use_hook([&] {
        Wiring w{s, &store, props, *alert_context, scope, nullptr};
        // The handler holds the window weakly, so a task that still carries it does not keep the
        // window alive. Once the window is gone, or when no window was in the context, closing
        // does nothing.
        std::weak_ptr<webview_shell::DesktopService> window;
        if (window_context) window = *window_context;
        w.close_window = [window] {
            if (auto live = window.lock()) live->post_window_close(live->window_id());
        };
        return w;
    });
    const auto& on = reactive::use_hook([&] { return make_handlers(wiring); });

    // The check runs when the window opens and again on every change of the files.
    reactive::use_effect([s, scope] {
        std::vector<fs::path> sorted = sorted_by_file_name(s->files.read());
        scope->spawn(run_check(s, std::move(sorted), ++s->check_runs));
    });
    // The rows are built anew, on the kept default output, whenever the split changes.
    reactive::use_effect([s] {
        const auto channels = split_channels_of(s->check.read(), s->choice.read());
        // Without this return any write to the check or the choice would rebuild the rows and lose
        // the outputs picked so far. Going from no split to 4 channels rebuilds them from the
        // channels; a new check that again gives 4 leaves them untouched.
        if (channels == s->built_channels) return;
        s->built_channels = channels;
        // The files are peeked, not read: removing a file already updates the rows in its own
        // handler, and a subscription here would run this effect for nothing.
        s->planned.write(channels ? channel_rows(*channels, s->kept_default)
                                  : ops::plan_tracks(s->files.peek(), s->kept_default));
    });

    const std::vector<PlannedTrack> rows = s->planned.read();
    const std::vector<fs::path> files = s->files.read();
    const SplitCheck check = s->check.read();
    const std::optional<std::uint16_t> channels = split_channels_of(check, s->choice.read());
    const bool split_on = channels.has_value();
    const bool new_cue = !props.target_cue;
    const bool short_names = s->short_names.read();
    const double volume_db = s->volume_db.read();
    auto& row_handlers = reactive::use_hook([] { return RowHandlers{}; });
    // Must come before the row loop, which indexes the handlers by row without checking the size.
    ensure_row_handlers(row_handlers, wiring, rows.size());

    auto form = reactive::el("div").cls("grid-2-stretch center-2 form-grid");
    if (new_cue) {
        controls::TextInputProps name;
        name.value = s->cue_name.read();
        name.on_input = on.name_input;
        name.on_enter = on.name_enter;
        name.autofocus = true;
        form.child(label("Name")).child(reactive::component(controls::text_input, std::move(name)));
    }
    {
        controls::SliderProps slider;
        slider.value = slider_from_volume(volume_db);
        slider.on_change = on.volume;
        form.child(label("Track Volume"))
            .child(reactive::el("div")
                       .cls("slider-labeled")
                       .attr("style", "width: 100%;")
                       .child(reactive::component(controls::default_slider, std::move(slider)))
                       .child(label(fmt::format("{:.0f} dB", volume_db), "slider-overlay-label db"))
                       .build());
    }
    if (check.kind == SplitCheck::Kind::Splittable) {
        ButtonProps b;
        // One file with 8 channels gives "Split into 8 tracks"; two files give "Join and split
        // into 8 tracks".
        b.label = files.size() == 1 ? fmt::format("Split into {} tracks", check.channels)
                                    : fmt::format("Join and split into {} tracks", check.channels);
        b.tooltip =
            "Joins the files in name order and writes one mono WAV per channel into a \"(split)\" folder next to the "
            "first file; the tracks play those.";
        b.toggled = split_on;
        b.onclick = on.toggle_split;
        form.child(label("Channels")).child(button(std::move(b)));
        if (split_on && files.size() >= 2) {
            std::string order;
            for (const auto& f : sorted_by_file_name(files)) {
                if (!order.empty()) order += " \u2192 ";
                order += f.filename().string();
            }
            form.child(label("Join Order")).child(label(std::move(order), "label nowrap-elipsis"));
        }
    }
    if (check.kind == SplitCheck::Kind::CantSplit) {
        form.child(label("Channels")).child(label(fmt::format("Can't split: {}", check.reason)));
    }
    if (rows.size() >= 2) {
        // Empty when the rows have no common choice. The dropdown then gets an empty value and
        // shows "Mixed" instead of an option.
        const auto all_value = all_outputs_value(rows);
        auto all_options = ops::insert_output_options(
            outputs, current_default.id,
            {{std::string(ops::import_new_output), "New output per track"},
             {std::string(ops::match_by_name_choice), "Match by track name"}});
        form.child(label("All Outputs"))
            .child(controls::fill_dropdown(options_of(all_options), all_value.value_or(""), on.all_outputs,
                                           all_value ? std::nullopt : std::optional<std::string>("Mixed")));
        const auto order_value = in_order_value(rows, outputs);
        form.child(label("In Order From"))
            .child(controls::fill_dropdown(
                options_of(outputs), order_value.value_or(""), on.in_order,
                order_value ? std::nullopt : std::optional<std::string>("Pick the first output")));
    }
    const bool any_new = std::any_of(rows.begin(), rows.end(),
                                     [](const PlannedTrack& t) { return t.output_id == ops::import_new_output; });
    // Offered just where it has an effect: some row must make a new output, and there must be no
    // split, since split tracks are not shortened.
    if (!split_on && any_new) {
        ButtonProps b;
        b.label = short_names ? "Enabled" : "Disabled";
        b.toggled = short_names;
        b.tooltip =
            "New outputs drop mic and channel codes, track numbers, takes and dates: \"Ch01_Kick In_03\" makes "
            "\"Kick In\".";
        b.onclick = on.toggle_short;
        form.child(label("Short Output Names")).child(button(std::move(b)));
    }

    auto header = reactive::el("div").cls("cue-row horizontal placeholder");
    header.child(label("#", "label number"))
        .child(label(split_on ? "Channel" : "File", "label fill"))
        .child(label("Output", "label pick-output"));
    if (!split_on) {
        ButtonProps b;
        b.flat = controls::FlatStyle::Flat;
        b.icon = &remove_icon();
        // The header gets the same flat icon button as the rows so that it has as many columns as
        // they do; its handler is left empty.
        b.onclick = on.nothing;
        header.child(button(std::move(b)));
    }

    // Uses the same call and the same condition as the add step, so the name shown in a row's "New
    // output" option is the one the output will get. If one place changes, the other has to
    // follow.
    const std::vector<std::string> new_names = ops::planned_track_names(rows, short_names && !split_on);
    auto list = reactive::el("div").cls("cue-list content");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) list.child(reactive::el("div").cls("cue-row-separator").build());
        auto options = ops::insert_output_options(
            outputs, current_default.id,
            {{std::string(ops::import_new_output), fmt::format("New output: {}", new_names[i])}});
        auto row = reactive::el("div").cls("cue-row horizontal");
        row.child(label(std::to_string(i + 1), "label number"))
            .child(label(ops::track_stem(rows[i].source), "label fill nowrap-elipsis"))
            .child(reactive::el("div")
                       .cls("pick-output")
                       .child(controls::fill_dropdown(options_of(options), rows[i].output_id,
                                                      row_handlers.row_outputs[i]))
                       .build());
        if (!split_on) {
            ButtonProps b;
            b.flat = controls::FlatStyle::Flat;
            b.icon = &remove_icon();
            b.tooltip = "Remove file";
            b.onclick = row_handlers.row_removes[i];
            row.child(button(std::move(b)));
        }
        list.child(row.build());
    }

    ButtonProps cancel;
    cancel.label = "Cancel";
    cancel.onclick = on.cancel;
    ButtonProps add;
    add.label = new_cue ? "Add cue" : "Add tracks";
    // Mirrors the first two tests in submit, so the button is not offered while a click would be
    // ignored for want of rows or of a finished check.
    add.disabled = rows.empty() || check.kind == SplitCheck::Kind::Checking;
    add.onclick = on.submit;
    auto footer = reactive::el("div").cls("horizontal end bottom-bar alert-actions");
    footer.child(label(footer_summary(channels, rows.size(), new_cue), "label footer-summary"))
        .child(button(std::move(cancel)))
        .child(reactive::el("div").cls("alert-button-submit").child(button(std::move(add))).build());

    return reactive::el("div")
        .cls("content-no-scroll")
        .child(reactive::el("div")
                   .cls("vertical import-column")
                   .child(form.build())
                   .child(reactive::el("div").cls("cue-list-header").child(header.build()).build())
                   .child(reactive::el("div")
                              .cls("cue-list-container content-no-scroll pick-list")
                              .child(list.build())
                              .build())
                   .build())
        .child(footer.build())
        .build();
}

}  // namespace tolvane::ui::windows::multitrack
