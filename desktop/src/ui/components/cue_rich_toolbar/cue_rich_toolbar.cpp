#include "ui/components/cue_rich_toolbar/cue_rich_toolbar.hpp"

#include <utility>

#include "reactive/mounted_element.hpp"

namespace tolvane::ui::components::cue_rich_toolbar {

namespace {

// The colour the page's foreColor command writes first; its text form in a style attribute is
// what the rewrite looks for.
constexpr std::string_view marker = "rgb(1, 2, 3)";

// For a single-quoted script string: backslashes first, then apostrophes.
std::string single_quote_escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '\\' || c == '\'') out += '\\';
        out += c;
    }
    return out;
}

// A press must not take the focus from the editor, or the command would find no selection.
void keep_editor_focus(reactive::Event& event) { event.prevent_default(); }

reactive::Element format_button(std::string_view title, std::string_view label, void (*command)()) {
    return reactive::el("button")
        .static_attr("type", "button")
        .static_attr("class", "button horizontal")
        .static_attr("title", std::string(title))
        .text(std::string(label))
        .on("mousedown", keep_editor_focus)
        .on("click",
            [command](reactive::Event& event) {
                event.stop_propagation();
                command();
            })
        .build();
}

template <std::size_t I>
void apply_swatch() {
    exec_rich_text_color(colour_swatches[I].property);
}

template <std::size_t... I>
constexpr std::array<void (*)(), sizeof...(I)> swatch_commands(std::index_sequence<I...>) {
    return {&apply_swatch<I>...};
}

constexpr auto swatch_command = swatch_commands(std::make_index_sequence<colour_swatches.size()>());

}  // namespace

std::string cue_rich_color_script(std::string_view property) {
    const std::string colour = "var(" + single_quote_escaped(property) + ")";
    std::string script;
    script.reserve(512);
    // Told to the editor first: text typed after colouring a bare caret gets the marker colour
    // later, from the page's typing style, and the editor's input listener turns it into this.
    script += "var ed = document.querySelector('.cue-rich-editor');";
    script += "if (ed) ed.dataset.cueRichColor = '";
    script += colour;
    script += "';";
    script += "document.execCommand('styleWithCSS', false, true);";
    script += "document.execCommand('foreColor', false, '";
    script += marker;
    script += "');";
    script += "if (ed) {";
    script += "ed.querySelectorAll('[style*=\"";
    script += marker;
    script += "\"]').forEach(function (el) {el.setAttribute('style', el.getAttribute('style').split('";
    script += marker;
    script += "').join('";
    script += colour;
    script += "'));});";
    script += "ed.dispatchEvent(new Event('input', { bubbles: true }));}";
    return script;
}

void run_rich_text_command(std::string_view script) { (void)reactive::eval(std::string(script)); }

void exec_rich_text_color(std::string_view property) { run_rich_text_command(cue_rich_color_script(property)); }

reactive::Element cue_rich_formatting_toolbar(const CueRichToolbarProps&) {
    reactive::ElementBuilder format = reactive::el("div").static_attr("class", "cue-rich-toolbar-group cue-rich-toolbar-format");
    format.child(format_button("Bold", "B", [] { run_rich_text_command(bold_script); }));
    format.child(format_button("Italic", "I", [] { run_rich_text_command(italic_script); }));
    format.child(format_button("Underline", "U", [] { run_rich_text_command(underline_script); }));
    reactive::ElementBuilder colours = reactive::el("div").static_attr("class", "cue-rich-toolbar-group");
    for (std::size_t i = 0; i < colour_swatches.size(); ++i) {
        colours.child(reactive::el("div")
                          .static_attr("class", std::string(colour_swatches[i].wrapper_class))
                          .child(format_button(colour_swatches[i].title, "", swatch_command[i])));
    }
    return reactive::el("div")
        .static_attr("class", "cue-rich-toolbar")
        .child(std::move(format))
        .child(std::move(colours))
        .build();
}

}  // namespace tolvane::ui::components::cue_rich_toolbar
