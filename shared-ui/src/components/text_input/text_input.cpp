#include "components/text_input/text_input.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "reactive/component_hooks.hpp"
#include "reactive/event_data.hpp"
#include "reactive/hooks.hpp"
#include "reactive/mounted_element.hpp"
#include "reactive/scope.hpp"
#include "utility/script_template.hpp"

namespace shared_ui::components {
namespace {

std::atomic<std::uint64_t> next_field_number{0};

constexpr std::string_view typed_time_script =
    "{ const el = document.getElementById({0}); if (el) el.addEventListener('input', () => { el.dataset.typed = "
    "Date.now(); }); }";

// Focus waits until the shown page has drawn its first frame: a field focused while its window
// is being mapped makes the page wait on the application, which is itself waiting on that first
// frame, and the window stays blank for half a second.
constexpr std::string_view autofocus_script =
    "{ const el = document.getElementById({0}); const go = () => { if (el) { el.focus(); el.select(); } }; const "
    "drawn = () => requestAnimationFrame(() => setTimeout(go, 0)); if (document.visibilityState === 'visible') "
    "drawn(); else document.addEventListener('visibilitychange', drawn, { once: true }); }";

// {0} id, {1} show_end, {2} force, {3} the owner's text, {4} hold_while_typing.
constexpr std::string_view value_sync_script =
    "{ const el = document.getElementById({0}); if (el) { const put = (v) => { if (el.value !== v) el.value = v; if "
    "({1} && el !== document.activeElement) el.scrollLeft = el.scrollWidth; }; const quiet = () => Date.now() - "
    "(+el.dataset.typed || 0) > 1500; if ({2} || el !== document.activeElement) { delete el.dataset.pending; "
    "put({3}); } else if ({4}) { el.dataset.pending = {3}; const tick = () => { if (el.dataset.pending === "
    "undefined) { delete el.dataset.waiting; return; } if (el !== document.activeElement || quiet()) { const v = "
    "el.dataset.pending; delete el.dataset.pending; delete el.dataset.waiting; put(v); return; } setTimeout(tick, "
    "400); }; if (!el.dataset.waiting) { el.dataset.waiting = '1'; setTimeout(tick, 400); } } } }";

// {0} id, {1} the owner's text, {2} show_end.
constexpr std::string_view focus_out_script =
    "{ const el = document.getElementById({0}); if (el) { delete el.dataset.pending; el.value = {1}; if ({2}) "
    "el.scrollLeft = el.scrollWidth; } }";

// The value syncs scroll a field that keeps its end in view, but the first reaches the page before
// the field does, and a narrower field (the window made smaller) would show the middle of its text:
// once mounted, the field is scrolled to its end at every change of its size while not typed in.
// {0} id.
constexpr std::string_view end_in_view_script =
    "{ const el = document.getElementById({0}); if (el) { const end = () => { if (el !== document.activeElement) "
    "el.scrollLeft = el.scrollWidth; }; new ResizeObserver(end).observe(el); end(); } }";

constexpr std::string_view masked_support_script = "return CSS.supports('-webkit-text-security', 'disc');";

// The last answer each page gave to the masked-support check. The page's engine decides it, so
// a masked field mounted later in the same page takes it at once: it renders right away, with no
// round trip and no second batch (a tab switch would otherwise wait for the page twice).
struct PageAnswer {
    std::weak_ptr<reactive::Document> page;
    bool supported = false;
};
std::vector<PageAnswer> page_answers;  // UI thread only, like the field

std::optional<bool> known_answer(const reactive::Document* page) {
    if (!page) return std::nullopt;
    for (const PageAnswer& a : page_answers)
        if (a.page.lock().get() == page) return a.supported;
    return std::nullopt;
}

void remember_answer(const std::shared_ptr<reactive::Document>& page, bool supported) {
    std::erase_if(page_answers, [&](const PageAnswer& a) { return a.page.expired() || a.page.lock() == page; });
    page_answers.push_back({page, supported});
}

runtime::Task<void> check_masked_support(reactive::Signal<std::optional<bool>> result) {
    std::shared_ptr<reactive::Evaluator> evaluator = reactive::eval(std::string(masked_support_script));
    auto reply = co_await evaluator->join();
    const bool supported = reply.has_value() && *reply == "true";
    reactive::Scope* scope = reactive::Scope::current();
    reactive::DocumentHandle* page = scope ? scope->find_context<reactive::DocumentHandle>() : nullptr;
    if (page && *page) remember_answer(*page, supported);
    result.set_if_different(supported);
}

}  // namespace

reactive::Element text_input(const TextInputProps& props) {
    using namespace reactive;
    using utility::fill_script;
    const std::string& id = use_hook([] { return "text-input-" + std::to_string(next_field_number.fetch_add(1)); });
    ReadSignal<bool> masked_seen = use_reactive(props.masked);
    ReadSignal<std::string> value_seen = use_reactive(props.value);
    const DocumentHandle* page = try_use_context<DocumentHandle>();
    const std::optional<bool> page_answer = use_hook([&] { return known_answer(page ? page->get() : nullptr); });
    Signal<std::optional<bool>> masked_support = use_signal<std::optional<bool>>(page_answer);
    // Stands in for the first check while set; any later change of the mask asks the page.
    std::shared_ptr<bool> answer_known = use_hook([&] { return std::make_shared<bool>(page_answer.has_value()); });
    // Set by Enter, cleared by any edit: the next value sync writes even into the focused field.
    std::shared_ptr<bool> apply_next = use_hook([] { return std::make_shared<bool>(false); });
    std::shared_ptr<std::optional<TaskId>> check = use_hook([] { return std::make_shared<std::optional<TaskId>>(); });
    // The text the field shows for sure: the one it was created with, then the one it last
    // reported. The owner's value being exactly that text needs no sync (each page script costs
    // the page about a frame). Focus leaving the field, or a sync, ends it.
    std::shared_ptr<std::optional<std::string>> typed =
        use_hook([&] { return std::make_shared<std::optional<std::string>>(props.value); });

    // A newer check replaces one still waiting; the last finished answer stays until then.
    use_effect([masked_seen, masked_support, check, answer_known] {
        const bool masked = masked_seen.read();
        if (std::exchange(*answer_known, false) && masked) return;
        if (*check) current_scope().cancel_task(**check);
        check->reset();
        if (!masked) {
            masked_support.set_if_different(false);
            return;
        }
        *check = spawn(check_masked_support(masked_support));
    });

    use_effect([value_seen, apply_next, typed, id, show_end = props.show_end, hold = props.hold_while_typing] {
        const std::string value = value_seen.read();
        const bool force = std::exchange(*apply_next, false);
        const std::optional<std::string> shown = std::exchange(*typed, std::nullopt);
        // Without force, hold-back or end scrolling, the sync of a text the field shows changes nothing.
        if (!force && !hold && !show_end && shown == value) return;
        (void)eval(fill_script(value_sync_script, {script_json_string(id), script_bool(show_end), script_bool(force),
                                                   script_json_string(value), script_bool(hold)}));
    });

    // Only the hold-back reads when the user last typed: other fields send no script for it.
    EventHandler on_mounted = use_event_handler([id, autofocus = props.autofocus, hold = props.hold_while_typing,
                                                 show_end = props.show_end](Event&) {
        if (hold) (void)eval(fill_script(typed_time_script, {script_json_string(id)}));
        if (show_end) (void)eval(fill_script(end_in_view_script, {script_json_string(id)}));
        if (autofocus) (void)eval(fill_script(autofocus_script, {script_json_string(id)}));
    });
    EventHandler on_focus_out = use_event_handler([id, typed, value = props.value, show_end = props.show_end](Event&) {
        typed->reset();
        (void)eval(
            fill_script(focus_out_script, {script_json_string(id), script_json_string(value), script_bool(show_end)}));
    });
    EventHandler on_input = use_event_handler([apply_next, typed, report = props.on_input](Event& event) {
        *apply_next = false;
        const auto* form = event.data<FormData>();
        std::string text = form ? form->value : std::string();
        *typed = text;
        report(std::move(text));
    });
    // In a popup button's panel, the panel closes on the Escape after the owner has dropped what was
    // typed (popup_panel.hpp).
    EventHandler on_key_down =
        use_event_handler([apply_next, enter = props.on_enter, escape = props.on_escape](Event& event) {
            const auto* key = event.data<KeyboardData>();
            if (!key || key->is_composing) return;
            if (key->key == "Enter") {
                *apply_next = true;
                enter();
            } else if (key->key == "Escape") {
                escape();
            }
        });

    const bool supported = masked_support.read() == std::optional<bool>(true);
    const bool masked = props.masked;
    std::string class_name = props.class_name;
    if (masked && supported) class_name += " masked";
    if (props.show_end) class_name += class_name.empty() ? "show-end" : " show-end";
    return el("input")
        .attr("id", id)
        .attr("type", masked && !supported ? "password" : "text")
        .attr("class", class_name)
        .attr("autocomplete", "off")
        .attr_opt("inputmode", props.decimal ? std::optional<std::string>("decimal") : std::nullopt)
        .attr_opt("autocorrect", masked ? std::optional<std::string>("off") : std::nullopt)
        .attr_opt("autocapitalize", masked ? std::optional<std::string>("off") : std::nullopt)
        .attr_opt("spellcheck", masked ? std::optional<std::string>("false") : std::nullopt)
        .attr("style", props.style)
        .attr("placeholder", props.placeholder)
        .initial_value(props.value)
        .on("mounted", on_mounted)
        .on("focusout", on_focus_out)
        .on("input", on_input)
        .on("keydown", on_key_down);
}

}  // namespace shared_ui::components
