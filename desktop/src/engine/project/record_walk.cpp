/*
 * Matches the attributes and children of an XML element to a table of fields, whose reader
 * functions fill a record known here only as a void pointer. read_fields_in looks up each name,
 * marks the field as seen and calls its reader; require_fields can then ask the returned set what
 * was missing. Repeated elements go through read_run_in, which counts each record before reading
 * it, and read_list_in applies that to the single run of items a parent may hold. An error stops
 * the walk and goes back to the caller.
 */
#include "engine/project/record_walk.hpp"

#include <fmt/format.h>

namespace tolvane::engine::project::detail {

// Returns the field's index, or `fields.count` for no match. The hash picks a single slot and
// there is no probing, so the table must be built with no two keys in the same slot.
std::size_t find_field(const FieldsView& fields, std::string_view name, bool attribute) noexcept {
    if (name.empty()) return fields.count;
    const std::size_t i = fields.slots[name_hash(fields.seed, attribute, name) & fields.slot_mask];
    if (i == no_name) return fields.count;
    const auto& words = fields.keys[i];
    const std::size_t n = name.size();
    // The kind is compared as well as the length, so an attribute `name` never matches a child
    // element `name`.
    if (words.length != n || words.attribute != attribute) return fields.count;
    // Inline, no library call for each attribute: the two words of a key (which cover any key
    // of four to sixteen characters), byte by byte what they do not.
    const char* const key = fields.key_texts[i].data() + (attribute ? 1 : 0);
    // The range left for the byte loop. A name of 13 bytes is covered by bytes 0 to 7 and 5 to 12,
    // so the range 8 to 5 is empty; one of 20 leaves bytes 8 to 11. Names under four bytes are
    // compared whole by the loop.
    std::size_t from = 0, to = n;
    if (n >= 8) {
        if (load_word<std::uint64_t>(name.data()) != words.head ||
            load_word<std::uint64_t>(name.data() + n - 8) != words.tail)
            return fields.count;
        from = 8;
        to = n - 8;
    } else if (n >= 4) {
        // Two four-byte words overlap to cover four to seven bytes: for `number`, bytes 0 to 3 and
        // 2 to 5.
        return load_word<std::uint32_t>(name.data()) == words.head &&
                       load_word<std::uint32_t>(name.data() + n - 4) == words.tail
                   ? i
                   : fields.count;
    }
    for (std::size_t k = from; k < to; ++k)
        if (key[k] != name[k]) return fields.count;
    return i;
}

// `record` must be of the type the table was made for, as nothing here can check it.
ReadResult<Seen> read_fields_in(XmlReader& reader, const XmlEvent& start, void* record, const FieldsView& fields) {
    const std::size_t n = fields.count;
    Seen seen;
    PROJECT_TRY(walk_element(
        reader, start,
        [&](std::string_view name, const XmlValue& value) -> ReadResult<void> {
            // No key holds a colon, so a qualified name that matches one is already local; the
            // local name is looked for only when the qualified one matched nothing.
            auto field = find_field(fields, name, true);
            if (field == n) {
                const auto local = local_attribute_name(name);
                // Equal sizes mean there was no prefix to remove, so the attribute is unknown and
                // is passed over without an error.
                if (local.size() == name.size()) return {};
                field = find_field(fields, local, true);
                if (field == n) return {};
            }
            // Marked by field, not by spelling, so `loop` and `x:loop` on one element are
            // duplicates.
            if (seen.mark(field)) [[unlikely]]
                return core::unexpected(attribute_error(reader, start, name, duplicate_field(fields.key_texts[field])));
            if (auto read = fields.read_attribute[field](record, value); !read) [[unlikely]]
                return core::unexpected(attribute_error(reader, start, name, read.error()));
            return {};
        },
        [&](std::string_view name, const XmlEvent& child) -> ReadResult<bool> {
            const auto field = find_field(fields, name, false);
            if (field == n) return false;
            // A run reader takes neighbouring elements of one name in a single call, so meeting
            // the field again means a second, separate run.
            if (seen.mark(field)) [[unlikely]]
                return core::unexpected(duplicate_child(reader, start, child, fields.key_texts[field]));
            // What goes wrong inside the child is said where it stands, by the child's own walk.
            PROJECT_TRY(fields.read_element[field](record, reader, child));
            return true;
        }));
    return seen;
}

ReadError attribute_error(const XmlReader& reader, const XmlEvent& element, std::string_view attribute,
                          const ReadError& cause) {
    return reader.record_error_at(reader.offset_of(attribute), element.name, fmt::format("attribute {}", attribute),
                                  cause.message);
}

ReadError duplicate_child(const XmlReader& reader, const XmlEvent& element, const XmlEvent& child, std::string_view key) {
    return reader.record_error_at(child.offset, element.name, fmt::format("element {}", child.name),
                                  duplicate_field(key).message);
}

ReadResult<void> require_fields(const XmlReader& reader, const XmlEvent& start, const Seen& seen,
                                std::initializer_list<FieldKey> required) {
    // Reports the first missing field in the order of the list, at the start tag, since a missing
    // field has no place of its own.
    for (const auto& field : required)
        if (!seen.has(field.index)) [[unlikely]]
            return core::unexpected(reader.record_error_at(start.offset, start.name, {}, missing_field(field.key).message));
    return {};
}

ReadResult<void> read_run_in(XmlReader& reader, const XmlEvent& first, ItemReader read_item, RecordKind kind) {
    const auto name = first.name;
    // Counting comes before reading, so a refused count stops the run before the record is read.
    PROJECT_TRY(reader.count_record(kind, first.offset));
    PROJECT_TRY(read_item.read(read_item.context, first));
    XmlEvent start;
    for (;;) {
        PROJECT_TRY_DECLARE(const bool sibling, reader.next_sibling(name, start));
        if (!sibling) return {};
        PROJECT_TRY(reader.count_record(kind, start.offset));
        PROJECT_TRY(read_item.read(read_item.context, start));
    }
}

// Attributes of the list element are ignored, and a list without items succeeds without calling
// `read_item`.
ReadResult<void> read_list_in(XmlReader& reader, const XmlEvent& start, std::string_view item, ItemReader read_item) {
    bool seen = false;
    return walk_element(
        reader, start, [](std::string_view, const XmlValue&) -> ReadResult<void> { return {}; },
        [&](std::string_view name, const XmlEvent& child) -> ReadResult<bool> {
            if (!same_name(name, item)) return false;
            if (seen) return core::unexpected(duplicate_child(reader, start, child, item));
            seen = true;
            PROJECT_TRY(read_run_in(reader, child, read_item, RecordKind::Item));
            return true;
        });
}

}  // namespace tolvane::engine::project::detail
