#pragma once
// A small pull reader for project files. It reads the document text in place (no tree, no
// copies): start tags with their attributes in document order, end tags and text. It does not
// normalise white space or line breaks in attribute values (the writer keeps raw line breaks
// and tabs in them), refuses a repeated attribute name within one start tag, accepts only the
// five predefined entities and numeric character references, and refuses document type
// declarations, so no entity can expand. An empty-element tag reads as a start tag followed at
// once by its end tag. Comments, processing instructions and text made only of blanks (space,
// tab, carriage return, line feed) between elements are passed over.
//
// Errors name the line and column and what is wrong. Nothing recurses and the nesting depth is
// bounded, so a hostile document cannot exhaust the stack; the records the readers build from it
// are counted here (count_record), so it cannot exhaust the memory either.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "engine/project/read_error.hpp"
#include "engine/project/read_repairs.hpp"

namespace tolvane::engine::project {

// An attribute value or a run of text as it stands in the document.
struct XmlValue {
    std::string_view raw;
    bool has_reference = false;  // holds at least one "&...;" reference (already checked)
};

struct XmlAttribute {
    std::string_view name;  // qualified name as written
    XmlValue value;
};

enum class XmlEventKind : std::uint8_t { StartTag, EndTag, Text, EndOfDocument };

struct XmlEvent {
    XmlEventKind kind = XmlEventKind::EndOfDocument;
    bool empty = false;     // StartTag: an empty-element tag ("<a/>"), its end tag comes next
    std::string_view name;  // tags: the qualified name as written
    XmlValue text;          // Text: never blank
    // StartTag: its attributes in document order; valid until the reader scans the next tag.
    std::span<const XmlAttribute> attributes;
    std::size_t offset = 0;  // byte offset in the document, for messages
};

// No project file comes near these: a show of 20,000 cues has a few hundred thousand elements
// nested at most eight deep.
inline constexpr std::size_t max_xml_depth = 1000;

// What a project may hold, counted in what it costs to keep rather than in elements (whose number
// the writer's layout decides: a `tracks` element per cue, wrappers around lists). The writer
// writes each record it keeps as one element, so a project read within these limits saves to a
// text that reads back within them.
enum class RecordKind : std::uint8_t { Cue, Track, Item };
inline constexpr std::size_t max_project_cues = 1'000'000;
inline constexpr std::size_t max_project_tracks = 1'000'000;
// Every other record of a list: outputs, devices, tags, groups, envelope points, markers,
// equaliser bands, source analyses and track tag conditions together.
inline constexpr std::size_t max_project_items = 1'000'000;

class XmlReader {
public:
    // `document` must outlive the reader. The caller has checked that it is valid UTF-8.
    explicit XmlReader(std::string_view document);

    // Passes over the prolog (declaration, comments, processing instructions, blanks) and
    // returns the start tag of the root element.
    ReadResult<XmlEvent> read_root();

    // The next item inside the current element. After the root's end tag: EndOfDocument.
    ReadResult<XmlEvent> next();
    // For a run of sibling elements of one name: when the next item is a start tag named `name`,
    // true, the item consumed and in `out`, as next() would have returned it; otherwise false,
    // and the item stays for next() (`out` holding a copy of it).
    ReadResult<bool> next_sibling(std::string_view name, XmlEvent& out);
    // After next() returned a start tag: passes over everything up to and including its end tag.
    ReadResult<void> skip_element();

    [[gnu::cold]] ReadError error_at(std::size_t offset, std::string_view what) const;
    // A record that is well-formed XML but not a record the desk can read, said with where it
    // stands, as the XML errors are: "line 17, column 12, <output> attribute offset: invalid type:
    // string \"1e308\", expected i32". `field` names the attribute or child element at fault
    // ("attribute offset", "element eq"); empty, the message is about the element itself.
    [[gnu::cold]] ReadError record_error_at(std::size_t offset, std::string_view element, std::string_view field,
                                            std::string_view what) const;
    // The byte offset of a view into the document (an attribute's name or value).
    std::size_t offset_of(std::string_view inside) const noexcept {
        return static_cast<std::size_t>(inside.data() - doc_.data());
    }

    // Counts one record of `kind` about to be built from the element at `offset`; an error once
    // the document holds more than the limit of its kind.
    ReadResult<void> count_record(RecordKind kind, std::size_t offset);

    // Line and column (both from 1, column in bytes) of a byte offset.
    std::pair<std::size_t, std::size_t> position(std::size_t offset) const;

    // What the record readers changed of the values they read, for the project's `repairs`: the
    // cue reader says which cue it is in, and a value limited inside it is noted there.
    // The track reader says which track of the cue it reads, and no_track once it is done.
    void reading_cue(std::size_t index) noexcept {
        cue_ = index;
        track_ = no_track;
    }
    void reading_track(std::size_t index) noexcept { track_ = index; }
    void note_limited(LimitedValues kinds) noexcept {
        if (kinds != 0) [[unlikely]] repairs_.note(kinds, cue_, track_);
    }
    void note_dropped_analysis() noexcept { repairs_.analyses.note(cue_, track_); }
    ReadRepairs& repairs() noexcept { return repairs_; }

private:
    ReadResult<XmlEvent> scan();
    ReadResult<XmlEvent> scan_start_tag(std::size_t begin);
    ReadResult<XmlEvent> scan_end_tag(std::size_t begin);
    ReadResult<XmlEvent> scan_text(std::size_t begin);
    // A comment or processing instruction at `begin`: passes over it.
    ReadResult<void> skip_markup(std::size_t begin);
    ReadResult<void> check_references(std::string_view raw, std::size_t offset) const;
    std::size_t scan_name(std::size_t from) const;

    std::string_view doc_;
    std::size_t pos_ = 0;
    std::vector<std::string_view> open_;  // names of the open elements
    std::vector<XmlAttribute> attributes_;
    std::size_t records_[3] = {};  // by RecordKind
    ReadRepairs repairs_;
    std::size_t cue_ = 0;
    std::size_t track_ = no_track;
    bool root_closed_ = false;
    bool pending_end_ = false;  // an empty-element tag still owes its end tag
    std::string_view pending_end_name_;
    std::size_t pending_end_offset_ = 0;
    bool has_peeked_ = false;
    XmlEvent peeked_;
};

// Attribute values and text with their references replaced ("&lt;" "&gt;" "&amp;" "&apos;"
// "&quot;", "&#n;", "&#xh;"). Fails only for a reference the reader has not checked.
ReadResult<std::string> xml_value_to_string(const XmlValue& value);
// The same into `out`, whose text it replaces.
ReadResult<void> assign_xml_value(std::string& out, const XmlValue& value);

// Whether two names (or other short texts) are the same, compared in words where they are long
// enough rather than with a library call for each; no byte outside either text is read.
inline bool same_name(std::string_view a, std::string_view b) noexcept {
    const std::size_t n = a.size();
    if (b.size() != n) return false;
    const char* const p = a.data();
    const char* const q = b.data();
    const auto load = [](const char* at, auto word) {
        std::memcpy(&word, at, sizeof word);
        return word;
    };
    if (n >= 8) {
        for (std::size_t i = 0; i + 8 < n; i += 8)
            if (load(p + i, std::uint64_t{}) != load(q + i, std::uint64_t{})) return false;
        return load(p + n - 8, std::uint64_t{}) == load(q + n - 8, std::uint64_t{});
    }
    if (n >= 4)
        return load(p, std::uint32_t{}) == load(q, std::uint32_t{}) &&
               load(p + n - 4, std::uint32_t{}) == load(q + n - 4, std::uint32_t{});
    for (std::size_t i = 0; i < n; ++i)
        if (p[i] != q[i]) return false;
    return true;
}

// Where the first colon of a name is, or npos. Names are short: a plain loop, no library call.
constexpr std::size_t name_colon(std::string_view qualified) noexcept {
    for (std::size_t i = 0; i < qualified.size(); ++i)
        if (qualified[i] == ':') return i;
    return std::string_view::npos;
}

// The name without its namespace prefix (the part up to and including the first colon).
constexpr std::string_view local_element_name(std::string_view qualified) noexcept {
    const auto colon = name_colon(qualified);
    return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

// The same for attributes, except "xml:..." names and namespace declarations, kept whole.
constexpr std::string_view local_attribute_name(std::string_view qualified) noexcept {
    const auto colon = name_colon(qualified);
    if (colon == std::string_view::npos) return qualified;
    const auto prefix = qualified.substr(0, colon);
    if (prefix == "xml" || prefix == "xmlns") return qualified;
    return qualified.substr(colon + 1);
}

}  // namespace tolvane::engine::project
