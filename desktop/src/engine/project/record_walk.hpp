#pragma once
// The walk that every record reader of the project file shares (private to the readers).
// A record's fields are declared by key: "@name" for an attribute, the bare name for a child
// element. Keys match byte for byte; a key that matches no field is skipped (a child element
// with all its content); a field met twice is "duplicate field"; a list is one unbroken run of
// sibling elements of one name.
#include <array>
#include <cstdint>
#include <string_view>

#include "engine/project/read_error.hpp"
#include "engine/project/xml_reader.hpp"

namespace tolvane::engine::project::detail {

// The index of the field whose key is `name` in the given form, or `keys.size()` for none.
template <std::size_t N>
constexpr std::size_t field_id(const std::array<std::string_view, N>& keys, std::string_view name,
                               bool attribute) noexcept {
    const std::size_t skip = attribute ? 1 : 0;
    for (std::size_t i = 0; i < N; ++i) {
        const auto key = keys[i];
        if ((key[0] == '@') != attribute || key.size() - skip != name.size()) continue;
        if (key.substr(skip) == name) return i;
    }
    return N;
}

// Which fields of a record have been met.
struct Seen {
    std::uint32_t bits = 0;
    // Marks field `i`; true when it was already marked.
    constexpr bool mark(std::size_t i) noexcept {
        const auto bit = std::uint32_t{1} << i;
        const bool was = (bits & bit) != 0;
        bits |= bit;
        return was;
    }
    constexpr bool has(std::size_t i) const noexcept { return (bits & (std::uint32_t{1} << i)) != 0; }
};

// Walks the element whose start tag `start` was just consumed, up to and including its end
// tag: on_attribute(local name, value) for each attribute in document order, then
// on_child(local name, start tag) for each child element, which returns true when it read the
// element and false to have it skipped. Text content is passed over.
template <class OnAttribute, class OnChild>
ReadResult<void> walk_element(XmlReader& reader, const XmlEvent& start, OnAttribute&& on_attribute,
                              OnChild&& on_child) {
    for (const auto& attribute : start.attributes)
        PROJECT_TRY(on_attribute(local_attribute_name(attribute.name), attribute.value));
    for (;;) {
        PROJECT_TRY_DECLARE(const auto event, reader.next());
        switch (event.kind) {
            case XmlEventKind::EndTag:
            case XmlEventKind::EndOfDocument:
                return {};
            case XmlEventKind::Text:
                continue;
            case XmlEventKind::StartTag: {
                PROJECT_TRY_DECLARE(const bool consumed, on_child(local_element_name(event.name), event));
                if (!consumed) PROJECT_TRY(reader.skip_element());
                continue;
            }
        }
    }
}

// An element with attribute fields only (child elements and text are passed over).
template <class OnAttribute>
ReadResult<void> walk_attributes(XmlReader& reader, const XmlEvent& start, OnAttribute&& on_attribute) {
    return walk_element(reader, start, on_attribute,
                        [](std::string_view, const XmlEvent&) -> ReadResult<bool> { return false; });
}

// Reads the run of sibling elements named like `first` (whose start tag was just consumed):
// read_item(start tag) for each; blank text, comments and processing instructions between them
// are passed over; any other item ends the run and stays unread.
// Each item counts as a record of `kind` against the project's limits.
template <class ReadItem>
ReadResult<void> read_run(XmlReader& reader, const XmlEvent& first, ReadItem&& read_item,
                          RecordKind kind = RecordKind::Item) {
    const auto name = first.name;
    PROJECT_TRY(reader.count_record(kind, first.offset));
    PROJECT_TRY(read_item(first));
    for (;;) {
        PROJECT_TRY_DECLARE(const auto next, reader.peek());
        if (next.kind != XmlEventKind::StartTag || next.name != name) return {};
        PROJECT_TRY_DECLARE(const auto start, reader.next());
        PROJECT_TRY(reader.count_record(kind, start.offset));
        PROJECT_TRY(read_item(start));
    }
}

}  // namespace tolvane::engine::project::detail
