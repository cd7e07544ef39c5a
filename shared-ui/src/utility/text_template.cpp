#include "utility/text_template.hpp"

#include "utility/unicode_space.hpp"

namespace shared_ui::utility {

std::optional<std::string> match_text_template(std::string_view template_text, std::string_view candidate) {
    candidate = trim_unicode_space_start(candidate);
    const std::size_t slot = template_text.find("{}");
    if (slot == std::string_view::npos) {
        if (trim_unicode_space(candidate) == template_text) return std::string();
        return std::nullopt;
    }
    const std::string_view prefix = template_text.substr(0, slot);
    const std::string_view suffix = template_text.substr(slot + 2);
    if (!candidate.starts_with(prefix)) return std::nullopt;
    // The suffix is looked for only after the prefix, so the two never share bytes ("a{}b"
    // does not match "a").
    const std::string_view rest = candidate.substr(prefix.size());
    if (rest.size() < suffix.size() || !rest.ends_with(suffix)) return std::nullopt;
    return std::string(rest.substr(0, rest.size() - suffix.size()));
}

}  // namespace shared_ui::utility
