// expect: a record has more fields than Seen can mark
#include "engine/project/record_walk.hpp"
#include "engine/project/value_forms.hpp"

namespace tolvane::engine::project {
struct Record {
    std::string text;
};
#define FIELD(n) detail::attribute<&Record::text, read_text>("@f" #n)
#define FOUR(n) FIELD(n##0), FIELD(n##1), FIELD(n##2), FIELD(n##3)
// 33 fields: one more than the 32-bit mask holds.
constexpr auto fields = detail::field_table(FOUR(1), FOUR(2), FOUR(3), FOUR(4), FOUR(5), FOUR(6), FOUR(7), FOUR(8), FIELD(99));
}  // namespace tolvane::engine::project
