// expect: no field of this record has that key
#include "engine/project/record_walk.hpp"
#include "engine/project/value_forms.hpp"

namespace tolvane::engine::project {
struct Record {
    std::string id;
};
constexpr auto fields = detail::field_table(detail::attribute<&Record::id, read_text>("@id"));
ReadResult<void> check(const detail::Seen& seen) { return detail::require_fields(seen, {detail::field_key(fields, "@name")}); }
}  // namespace tolvane::engine::project
