#pragma once
// The walk that every record reader of the project file shares (private to the readers).
// A record's fields are one table, checked when compiled: one row per field with its key
// ("@name" for an attribute, the bare name for a child element) and how it is read into the
// record (field_table). Keys match byte for byte; a key that matches no field is skipped (a child
// element with all its content); a field met twice is "duplicate field"; a list is one unbroken
// run of sibling elements of one name.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/project/name_slots.hpp"
#include "engine/project/read_error.hpp"
#include "engine/project/value_forms.hpp"
#include "engine/project/xml_reader.hpp"

namespace tolvane::engine::project::detail {

// Which fields of a record have been met, by their index in the record's table.
// field_table keeps every record within `capacity`, so no shift here goes past the mask.
struct Seen {
    using Bits = std::uint32_t;
    static constexpr std::size_t capacity = std::numeric_limits<Bits>::digits;
    Bits bits = 0;
    // Marks field `i`; true when it was already marked.
    constexpr bool mark(std::size_t i) noexcept {
        const auto bit = Bits{1} << i;
        const bool was = (bits & bit) != 0;
        bits |= bit;
        return was;
    }
    constexpr bool has(std::size_t i) const noexcept { return (bits & (Bits{1} << i)) != 0; }
};

// ---- field tables -----------------------------------------------------------------------------

enum class FieldForm { Attribute, Element };

// One field of `Record`: its key and how it reaches the record. An attribute field ("@name") is
// read by read_attribute, an element field (bare name) by read_element.
template <class Record>
struct Field {
    using record_type = Record;
    std::string_view key;
    FieldForm form = FieldForm::Attribute;
    ReadResult<void> (*read_attribute)(Record&, const XmlValue&) = nullptr;
    ReadResult<void> (*read_element)(Record&, XmlReader&, const XmlEvent&) = nullptr;
};

// A key as the lookup compares it: its length and form, and its first and its last eight bytes
// (four for a key of four to seven characters) as words, which two loads of a name match at once.
struct KeyWords {
    std::uint8_t length = 0;
    bool attribute = false;
    std::uint64_t head = 0, tail = 0;
};

// The bytes of a `Word` at `p` as one word, as a load of them from memory reads it.
template <class Word>
constexpr std::uint64_t word_at(const char* p) noexcept {
    constexpr std::size_t size = sizeof(Word);
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const auto byte = static_cast<std::uint64_t>(static_cast<unsigned char>(p[i]));
        word |= byte << (8 * (std::endian::native == std::endian::little ? i : size - 1 - i));
    }
    return word;
}

template <class Word>
inline std::uint64_t load_word(const char* p) noexcept {
    Word word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// The key index of a field table, built when compiled: the keys placed in name slots (the flag
// telling attributes from elements) and the words each is compared with.
template <std::size_t N>
struct KeyIndex {
    NameSlots<N> slots;
    std::array<KeyWords, N> keys{};  // by field index
};

template <class Record, std::size_t N>
consteval KeyIndex<N> make_key_index(const std::array<Field<Record>, N>& fields) {
    KeyIndex<N> index;
    std::array<std::string_view, N> names{};
    std::array<bool, N> attributes{};
    for (std::size_t i = 0; i < N; ++i) {
        attributes[i] = fields[i].form == FieldForm::Attribute;
        names[i] = fields[i].key.substr(attributes[i] ? 1 : 0);
    }
    index.slots = place_names(names, attributes);
    for (std::size_t i = 0; i < N; ++i) {
        const auto key = names[i];
        if (key.size() > 255) throw "key lengths are kept in bytes";
        auto& words = index.keys[i];
        words.length = static_cast<std::uint8_t>(key.size());
        words.attribute = attributes[i];
        if (key.size() >= 8) {
            words.head = word_at<std::uint64_t>(key.data());
            words.tail = word_at<std::uint64_t>(key.data() + key.size() - 8);
        } else if (key.size() >= 4) {
            words.head = word_at<std::uint32_t>(key.data());
            words.tail = word_at<std::uint32_t>(key.data() + key.size() - 4);
        }
    }
    return index;
}

template <const auto& Fields>
inline constexpr auto key_index = make_key_index(Fields);

template <class M>
struct member_of;
template <class R, class T>
struct member_of<T R::*> {
    using record = R;
};
template <auto Member>
using record_of = typename member_of<decltype(Member)>::record;

template <auto Member>
using member_type = std::remove_cvref_t<decltype(std::declval<record_of<Member>&>().*Member)>;

// Reads an attribute's value into `Member` of `target` with `Read(XmlValue)`. A text goes straight
// into its string member, without a string in between; a value in its plain form is stored without
// the reader's result (and the error it could hold), any other goes to the reader, which reads it
// or gives its message.
template <auto Member, auto Read>
ReadResult<void> read_member(record_of<Member>& target, const XmlValue& value) {
    using Value = typename std::invoke_result_t<decltype(Read), const XmlValue&>::value_type;
    constexpr auto plain = plain_reader<Read, Value>();
    if constexpr (reads_text<Read> && std::is_same_v<member_type<Member>, std::string>) {
        return assign_xml_value(target.*Member, value);
    } else if constexpr (!std::is_null_pointer_v<decltype(plain)>) {
        if (const auto read = plain(value)) [[likely]] {
            target.*Member = *read;
            return {};
        }
        PROJECT_TRY_ASSIGN(target.*Member, Read(value));
        return {};
    } else {
        PROJECT_TRY_ASSIGN(target.*Member, Read(value));
        return {};
    }
}

// The attribute field `key`, whose value `Read(XmlValue)` gives `Member`.
template <auto Member, auto Read>
constexpr Field<record_of<Member>> attribute(std::string_view key) {
    return {key, FieldForm::Attribute, read_member<Member, Read>};
}

// The part of a record that its member `Part` holds or points to.
template <auto Part>
constexpr auto& part_of(record_of<Part>& record) noexcept {
    if constexpr (std::is_pointer_v<member_type<Part>>) return *(record.*Part);
    else return record.*Part;
}

// The attribute field `key` of a part of the record (`Part`, a member holding it or pointing to
// it): a record read straight into the model's own records reaches their members through it.
template <auto Part, auto Member, auto Read>
constexpr Field<record_of<Part>> attribute(std::string_view key) {
    return {key, FieldForm::Attribute, [](record_of<Part>& record, const XmlValue& value) -> ReadResult<void> {
                return read_member<Member, Read>(part_of<Part>(record), value);
            }};
}

// The element field `key`, whose content `Read(reader, start tag)` gives `Member`.
template <auto Member, auto Read>
constexpr Field<record_of<Member>> element(std::string_view key) {
    return {key, FieldForm::Element, nullptr,
            [](record_of<Member>& record, XmlReader& reader, const XmlEvent& start) -> ReadResult<void> {
                PROJECT_TRY_ASSIGN(record.*Member, Read(reader, start));
                return {};
            }};
}

// The element field `key` of a part of the record, as attribute<Part, Member, Read>.
template <auto Part, auto Member, auto Read>
constexpr Field<record_of<Part>> element(std::string_view key) {
    return {key, FieldForm::Element, nullptr,
            [](record_of<Part>& record, XmlReader& reader, const XmlEvent& start) -> ReadResult<void> {
                PROJECT_TRY_ASSIGN(part_of<Part>(record).*Member, Read(reader, start));
                return {};
            }};
}

// The element field `key` with a reader of its own (a list, a nested member).
template <class Record>
constexpr Field<Record> element(std::string_view key, ReadResult<void> (*read)(Record&, XmlReader&, const XmlEvent&)) {
    return {key, FieldForm::Element, nullptr, read};
}

// A record's table of fields. Compiling fails (a throw in a constant evaluation) when a key is
// empty or holds a colon, a key's form and its reader disagree (an attribute key read as an element or the other
// way round), a key is repeated, or the record has more fields than Seen can mark.
template <class Record, class... Rest>
consteval std::array<Field<Record>, 1 + sizeof...(Rest)> field_table(Field<Record> first, Rest... rest) {
    static_assert(1 + sizeof...(Rest) <= Seen::capacity, "a record has more fields than Seen can mark");
    const std::array<Field<Record>, 1 + sizeof...(Rest)> fields{first, rest...};
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const auto& field = fields[i];
        if (field.key.empty() || (field.key[0] == '@' && field.key.size() == 1)) throw "a field has no key";
        if (field.key.find(':') != std::string_view::npos) throw "a key holds a colon, which no local name does";
        const bool is_attribute = field.key[0] == '@';
        if (is_attribute != (field.form == FieldForm::Attribute))
            throw "a key's form (\"@\" for an attribute) and its reader disagree";
        for (std::size_t j = 0; j < i; ++j)
            if (fields[j].key == field.key) throw "a key appears twice in one record";
    }
    return fields;
}

// A field named by its key, for the checks after the walk; compiling fails when no field has it.
struct FieldKey {
    std::size_t index;
    std::string_view key;
};
template <class Record, std::size_t N>
consteval FieldKey field_key(const std::array<Field<Record>, N>& fields, std::string_view key) {
    for (std::size_t i = 0; i < N; ++i)
        if (fields[i].key == key) return {i, key};
    throw "no field of this record has that key";
}

// "missing field" for the first of `required` that was not met in the element `start`, said where
// the element stands.
ReadResult<void> require_fields(const XmlReader& reader, const XmlEvent& start, const Seen& seen,
                                std::initializer_list<FieldKey> required);

// The failures of a record's fields, said where they stand (XmlReader::record_error_at): an
// attribute of `element` (its qualified name, a view into the document) that did not read, and a
// child element met a second time where the record has room for one.
[[gnu::cold]] ReadError attribute_error(const XmlReader& reader, const XmlEvent& element, std::string_view attribute,
                                        const ReadError& cause);
[[gnu::cold]] ReadError duplicate_child(const XmlReader& reader, const XmlEvent& element, const XmlEvent& child,
                                        std::string_view key);

// Walks the element whose start tag `start` was just consumed, up to and including its end
// tag: on_attribute(qualified name, value) for each attribute in document order (the local name
// is local_attribute_name's), then
// on_child(local name, start tag) for each child element, which returns true when it read the
// element and false to have it skipped. Text content is passed over.
template <class OnAttribute, class OnChild>
ReadResult<void> walk_element(XmlReader& reader, const XmlEvent& start, OnAttribute&& on_attribute,
                              OnChild&& on_child) {
    for (const auto& attribute : start.attributes)
        PROJECT_TRY(on_attribute(attribute.name, attribute.value));
    for (;;) {
        PROJECT_TRY_DECLARE(const auto& event, reader.next());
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

// What reads one item of a run: `read(context, start tag)`. The run's loop is shared by every
// list (see read_fields_in); only the item's reader is code of its own.
struct ItemReader {
    void* context = nullptr;
    ReadResult<void> (*read)(void* context, const XmlEvent& start) = nullptr;
};

template <class ReadItem>
ItemReader item_reader(ReadItem& read_item) noexcept {
    return {&read_item, [](void* context, const XmlEvent& start) -> ReadResult<void> {
                return (*static_cast<ReadItem*>(context))(start);
            }};
}

// Reads the run of sibling elements named like `first` (whose start tag was just consumed):
// the item reader for each; blank text, comments and processing instructions between them are
// passed over; any other item ends the run and stays unread.
// Each item counts as a record of `kind` against the project's limits.
ReadResult<void> read_run_in(XmlReader& reader, const XmlEvent& first, ItemReader read_item, RecordKind kind);

template <class ReadItem>
ReadResult<void> read_run(XmlReader& reader, const XmlEvent& first, ReadItem&& read_item,
                          RecordKind kind = RecordKind::Item) {
    return read_run_in(reader, first, item_reader(read_item), kind);
}

// A list element (`tags`, `envelope`, `markers`): its attributes name nothing, its one list is
// the run of `item` children, read as read_run does (a second run is "duplicate field"); other
// children are skipped.
ReadResult<void> read_list_in(XmlReader& reader, const XmlEvent& start, std::string_view item, ItemReader read_item);

// The items of a list gather in a buffer each thread keeps for their type, and the list is then
// allocated once at its size: grown item by item it would allocate at every doubling and keep
// up to twice the room it needs. A list gathered while another of its type is (none of the
// project's lists holds one of its own type) gathers in a vector of its own. Very long lists
// leave no buffer of their size behind.
template <class Item>
class Gathered {
public:
    Gathered() : shared_(!buffer().busy), items_(shared_ ? buffer().items : own_) {
        if (!shared_) return;
        buffer().busy = true;
        items_.clear();
    }
    Gathered(const Gathered&) = delete;
    Gathered& operator=(const Gathered&) = delete;
    ~Gathered() {
        if (!shared_) return;
        items_.clear();
        if (items_.capacity() > kept_capacity) items_ = {};
        buffer().busy = false;
    }

    Item& emplace_back() { return items_.emplace_back(); }
    void push_back(Item item) { items_.push_back(std::move(item)); }
    // The list so far, in a vector of exactly its size.
    std::vector<Item> take() {
        return std::vector<Item>(std::make_move_iterator(items_.begin()), std::make_move_iterator(items_.end()));
    }

private:
    static constexpr std::size_t kept_capacity = std::max<std::size_t>(64, (std::size_t{64} << 10) / sizeof(Item));
    struct Buffer {
        std::vector<Item> items;
        bool busy = false;
    };
    static Buffer& buffer() {
        thread_local Buffer kept;
        return kept;
    }
    bool shared_;
    std::vector<Item> own_;
    std::vector<Item>& items_;
};

template <const auto& Fields>
using table_record = typename std::remove_cvref_t<decltype(Fields)>::value_type::record_type;

// ---- the shared walk ---------------------------------------------------------------------------

// Every record table is read by one loop (read_fields_in) over a view of its key index and its
// readers, rather than by a loop of its own: a show's thousands of records of a dozen kinds then
// pass through the same few instructions, which stay in the processor's instruction cache, and
// only each field's own reader is code of its table.
using AttributeReader = ReadResult<void> (*)(void* record, const XmlValue& value);
using ElementReader = ReadResult<void> (*)(void* record, XmlReader& reader, const XmlEvent& start);

struct FieldsView {
    std::uint32_t seed = 0;        // of the name slots
    std::size_t slot_mask = 0;     // their number less one
    const std::uint8_t* slots = nullptr;
    const KeyWords* keys = nullptr;               // by field
    const std::string_view* key_texts = nullptr;  // the keys as the table writes them ("@name")
    std::size_t count = 0;
    const AttributeReader* read_attribute = nullptr;  // by field; for element fields, one that is never called
    const ElementReader* read_element = nullptr;      // likewise
};

// The index of the field whose key is `name` in the given form, or the table's size for none.
std::size_t find_field(const FieldsView& fields, std::string_view name, bool attribute) noexcept;

// Walks the element whose start tag `start` was just consumed, up to and including its end tag,
// reading each field of `fields` into `record` (of the table's record type): the duplicate rule,
// then the field's reader. Returns the fields met.
ReadResult<Seen> read_fields_in(XmlReader& reader, const XmlEvent& start, void* record, const FieldsView& fields);

template <const auto& Fields, std::size_t I>
ReadResult<void> read_attribute_of(void* record, const XmlValue& value) {
    if constexpr (Fields[I].form == FieldForm::Attribute)
        return Fields[I].read_attribute(*static_cast<table_record<Fields>*>(record), value);
    else
        return {};
}

template <const auto& Fields, std::size_t I>
ReadResult<void> read_element_of(void* record, XmlReader& reader, const XmlEvent& start) {
    if constexpr (Fields[I].form == FieldForm::Element)
        return Fields[I].read_element(*static_cast<table_record<Fields>*>(record), reader, start);
    else
        return {};
}

template <const auto& Fields, std::size_t... I>
consteval std::array<AttributeReader, sizeof...(I)> attribute_readers_of(std::index_sequence<I...>) {
    return {&read_attribute_of<Fields, I>...};
}
template <const auto& Fields, std::size_t... I>
consteval std::array<ElementReader, sizeof...(I)> element_readers_of(std::index_sequence<I...>) {
    return {&read_element_of<Fields, I>...};
}
template <const auto& Fields>
consteval auto key_texts_of() {
    std::array<std::string_view, Fields.size()> keys{};
    for (std::size_t i = 0; i < Fields.size(); ++i) keys[i] = Fields[i].key;
    return keys;
}

template <const auto& Fields>
inline constexpr auto attribute_readers = attribute_readers_of<Fields>(std::make_index_sequence<Fields.size()>{});
template <const auto& Fields>
inline constexpr auto element_readers = element_readers_of<Fields>(std::make_index_sequence<Fields.size()>{});
template <const auto& Fields>
inline constexpr auto key_texts = key_texts_of<Fields>();

template <const auto& Fields>
inline constexpr FieldsView fields_view{
    key_index<Fields>.slots.seed,         decltype(key_index<Fields>.slots)::size - 1,
    key_index<Fields>.slots.index.data(), key_index<Fields>.keys.data(),
    key_texts<Fields>.data(),             Fields.size(),
    attribute_readers<Fields>.data(),     element_readers<Fields>.data()};

// Walks a record's element, reading each field of the table `Fields` into `record`. Returns the
// fields met.
template <const auto& Fields>
ReadResult<Seen> read_fields(XmlReader& reader, const XmlEvent& start, table_record<Fields>& record) {
    return read_fields_in(reader, start, &record, fields_view<Fields>);
}

}  // namespace tolvane::engine::project::detail
