// expect: a key's form .* and its reader disagree
#include "engine/project/record_walk.hpp"
#include "engine/project/value_forms.hpp"

namespace tolvane::engine::project {
struct Record {
    std::string id, name;
};
// "name" is an element key, read here as an attribute.
constexpr auto fields = detail::field_table(detail::attribute<&Record::id, read_text>("@id"),
                                            detail::attribute<&Record::name, read_text>("name"));
}  // namespace tolvane::engine::project
