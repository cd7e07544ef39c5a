// expect: a key appears twice in one record
#include "engine/project/record_walk.hpp"
#include "engine/project/value_forms.hpp"

namespace tolvane::engine::project {
struct Record {
    std::string id, name;
};
constexpr auto fields = detail::field_table(detail::attribute<&Record::id, read_text>("@id"),
                                            detail::attribute<&Record::name, read_text>("@id"));
}  // namespace tolvane::engine::project
