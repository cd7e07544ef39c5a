/*
 * Carries a cue's text to the page's editor and back. The stored text becomes seed markup, which
 * the mount or reseed script puts into the editor; a report from the page is then parsed,
 * normalised and stored. The stored form is handed back to the caller, since it can differ from
 * the markup the page sent.
 */
#include "ui/windows/edit_cue_text/cue_rich_editor.hpp"

#include <variant>
#include <vector>

#include "engine/state/cue_list.hpp"
#include "reactive/mounted_element.hpp"
#include "ui/components/ui_names.hpp"
#include "utility/cue_text_format.hpp"
#include "utility/script_template.hpp"

namespace tolvane::ui::windows::edit_cue_text {

using shared_ui::utility::escape_html;
using shared_ui::utility::looks_like_html;
using shared_ui::utility::normalize_cue_html;

namespace {

// {0} the editor's id and {1} the seed, as JSON string literals. The evaluation never resolves:
// the page keeps the reports' channel until the page itself goes. Before each report, a marker
// colour still in the markup (the page's typing style after a colour was given to a bare caret)
// becomes the colour last applied, so no report carries it.
constexpr std::string_view mount_script = R"JS((function () {
const id = {0};
const seed = {1};
let n = 0;
const wire = function () {
  const el = document.getElementById(id);
  if (!el) { if (++n < 120) requestAnimationFrame(wire); return; }
  if (el.dataset.cueRichWired === '1') return;
  el.dataset.cueRichWired = '1';
  el.innerHTML = seed;
  el.addEventListener('input', function () {
    const colour = el.dataset.cueRichColor;
    if (colour) el.querySelectorAll('[style*="rgb(1, 2, 3)"]').forEach(function (m) {
      m.setAttribute('style', m.getAttribute('style').split('rgb(1, 2, 3)').join(colour));
    });
    tarsin.send({ type: 'cueRichInput', html: el.innerHTML });
  });
  requestAnimationFrame(function () {
    el.focus();
    const selection = window.getSelection ? window.getSelection() : null;
    if (!selection) return;
    const range = document.createRange();
    range.selectNodeContents(el);
    selection.removeAllRanges();
    selection.addRange(range);
  });
};
wire();
})();
return new Promise(function () {});
)JS";

// Setting innerHTML from a script fires no input event, so a reseed is not reported back as an
// edit. An editor not yet wired is skipped.
constexpr std::string_view reseed_script =
    "(function () { const el = document.getElementById({0}); "
    "if (el && el.dataset.cueRichWired === '1') el.innerHTML = {1}; })();";

}  // namespace

std::string editor_seed_markup(const std::optional<std::string>& cue_text) {
    if (!cue_text) return {};
    if (looks_like_html(*cue_text)) return normalize_cue_html(*cue_text);
    // Escaping comes before the line feeds are replaced; the other way round the added "<br>" tags
    // would be escaped too.
    const std::string escaped = escape_html(*cue_text);
    std::string seed = "<div>";
    // The div tags take 11 characters and each line feed grows by 3, so 16 spare ones cover a
    // single line feed; with more the string may simply grow.
    seed.reserve(escaped.size() + 16);
    for (const char c : escaped) {
        if (c == '\n') {
            seed += "<br>";
        } else {
            // As an example, the lines A and B become "<div>A<br>B</div>".
            seed += c;
        }
    }
    seed += "</div>";
    return seed;
}

std::string editor_seed_markup(state::AppStore& store, const std::string& cue_id) {
    const auto index = state::cue_index_by_id(store, cue_id);
    if (!index) return {};
    return editor_seed_markup(store.cues().peek()[*index].text);
}

// The argument order must match the placeholders: the id is {0} and the seed {1}, both as complete
// JSON literals, so the script adds no quotes.
std::string cue_rich_mount_script(std::string_view editor_id, std::string_view seed) {
    return shared_ui::utility::fill_script(
        mount_script, {reactive::script_json_string(editor_id), reactive::script_json_string(seed)});
}

std::string cue_rich_reseed_script(std::string_view editor_id, std::string_view seed) {
    return shared_ui::utility::fill_script(
        reseed_script, {reactive::script_json_string(editor_id), reactive::script_json_string(seed)});
}

// The fields may come in either order, which is why the type is judged after the loop. If a name
// is repeated, the last "type" decides and the last textual "html" is taken. An empty "html" is a
// valid report and gives an empty text, not none.
std::optional<std::string> cue_rich_input_html(std::string_view json) {
    auto fields = reactive::read_json_fields(json);
    if (!fields) return std::nullopt;
    bool typed = false;
    std::optional<std::string> html;
    for (const reactive::JsonField& field : *fields) {
        const auto* text = std::get_if<std::string>(&field.value);
        if (field.name == "type") typed = text && *text == "cueRichInput";
        if (field.name == "html" && text) html = *text;
    }
    if (!typed) return std::nullopt;
    return html;
}

std::optional<std::string> store_cue_rich_input(state::AppStore& store, const std::string& cue_id,
                                                std::string_view html) {
    const auto index = state::cue_index_by_id(store, cue_id);
    if (!index) return std::nullopt;
    // The flag is raised before the text is written, so it is already set when the update reaches
    // the cue's readers.
    if (*index == store.selected_index().peek()) {
        store.field(&state::GlobalStore::scroll_after_text_fit, state::StoreField::scroll_after_text_fit).write(true);
    }
    std::string stored = normalize_cue_html(html);
    // An entity on its own would be read back as plain text and shown escaped.
    if (stored.find('&') != std::string::npos && !looks_like_html(stored)) stored = "<div>" + stored + "</div>";
    // Copied, not moved, because the same string is returned below.
    store.cue(*index).update([&](engine::Cue& cue) { cue.text = stored; });
    return stored;
}

}  // namespace tolvane::ui::windows::edit_cue_text
