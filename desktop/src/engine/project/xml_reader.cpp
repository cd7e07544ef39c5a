/*
 * Turns the text of a project file into a stream of start-tag, end-tag and text events whose names
 * and values are views into the document. The public calls draw on scan(), which looks at the
 * character at pos_, hands the work to the function for that kind of markup and leaves pos_ after
 * what was read. Nesting is kept as names in open_, so end tags can be matched without recursion.
 * Two items may be waiting ahead of pos_: the end tag owed by an empty-element tag (pending_end_)
 * and an item next_sibling() read but did not hand over (peeked_). References are checked while
 * scanning, but replaced only when a caller passes the value to assign_xml_value() or
 * xml_value_to_string().
 */
#include "engine/project/xml_reader.hpp"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include <fmt/format.h>

namespace tolvane::engine::project {
namespace {

constexpr bool is_blank(char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Takes an unsigned char because plain char may be signed, and a UTF-8 byte such as 0xC3 would
// then be negative and fail the last test. Every byte from 0x80 up is accepted, so non-ASCII names
// pass without being decoded.
constexpr bool is_name_start(unsigned char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
}

constexpr bool is_name_char(unsigned char c) noexcept {
    return is_name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

bool all_blank(std::string_view text) noexcept {
    return std::all_of(text.begin(), text.end(), is_blank);
}

// Applied to the numbers of character references: it turns down U+0000, most control characters,
// the surrogates U+D800 to U+DFFF, U+FFFE and U+FFFF. With the surrogates gone, put_utf8() is
// never asked to encode one.
constexpr bool is_xml_char(std::uint32_t c) noexcept {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// Writes `c` at `out` in UTF-8; the number of bytes written.
std::size_t put_utf8(char* out, std::uint32_t c) noexcept {
    // Each range takes the shortest form that holds it. U+00E9 falls in the two-byte range: 0xC0 |
    // 3 gives 0xC3 and 0x80 | 0x29 gives 0xA9. The last form relies on parse_reference() having
    // refused values above 0x10FFFF.
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

// One reference starting at text[0] == '&'. On success: the replacement's code point and the
// reference's length. Otherwise what is wrong.
struct Reference {
    std::uint32_t code_point = 0;
    std::size_t length = 0;
    // Null on success, otherwise a string literal, so it can be passed on freely. Test it before
    // using `length`, which is 0 on failure and would keep a loop over the references in one
    // place.
    const char* problem = nullptr;
};

// Shared by check_references() while scanning and replace_references() while copying, so both
// agree on what a reference is and how long it is.
Reference parse_reference(std::string_view text) noexcept {
    // No name or number of ours is longer than this; a missing semicolon within reach is an error.
    // References are short: plain loops and comparisons, no library call.
    const std::size_t reach = std::min<std::size_t>(text.size(), 17);
    std::size_t semi = 1;
    while (semi < reach && text[semi] != ';') ++semi;
    // The semicolon has to stand at index 16 or earlier, which leaves at most 15 characters
    // between '&' and ';'. A lone '&' at the end of the text has reach 1 and ends here too.
    if (semi == reach) return {0, 0, "a reference without its closing ';'"};
    const auto body = text.substr(1, semi - 1);
    // The parameter is an array of exactly five characters, the size of "quot" with its
    // terminator. That is why the three-letter name below is written "amp\0". The loop compares
    // only body.size() characters, so `is` must be called with a name as long as the body, which
    // the switch on the size ensures.
    const auto is = [&](const char (&name)[sizeof "quot"]) {
        for (std::size_t i = 0; i < body.size(); ++i)
            if (body[i] != name[i]) return false;
        return true;
    };
    switch (body.size()) {
        case 2:
            if (body[1] == 't' && (body[0] == 'l' || body[0] == 'g')) return {body[0] == 'l' ? U'<' : U'>', semi + 1, nullptr};
            break;
        case 3:
            if (is("amp\0")) return {'&', semi + 1, nullptr};
            break;
        case 4:
            if (is("apos")) return {'\'', semi + 1, nullptr};
            if (is("quot")) return {'"', semi + 1, nullptr};
            break;
        default: break;
    }
    // Numeric references arrive here after the switch found no name of their size. For "&#x41;"
    // the body is "#x41", the digits are "41", the value is 4 * 16 + 1 = 65 and the length is 6.
    // Only a lower-case 'x' marks hexadecimal.
    if (body.size() >= 2 && body[0] == '#') {
        const bool hex = body[1] == 'x';
        const auto digits = body.substr(hex ? 2 : 1);
        if (digits.empty()) return {0, 0, "an empty character reference"};
        std::uint32_t value = 0;
        for (const char c : digits) {
            std::uint32_t d;
            if (c >= '0' && c <= '9') d = static_cast<std::uint32_t>(c - '0');
            else if (hex && c >= 'a' && c <= 'f') d = static_cast<std::uint32_t>(c - 'a' + 10);
            else if (hex && c >= 'A' && c <= 'F') d = static_cast<std::uint32_t>(c - 'A' + 10);
            else return {0, 0, "a malformed character reference"};
            value = value * (hex ? 16 : 10) + d;
            // Checked after each digit rather than at the end, so `value` cannot wrap: it is at
            // most 0x10FFFF before the next step, and sixteen times that plus 15 still fits in 32
            // bits.
            if (value > 0x10FFFF) return {0, 0, "a character reference beyond U+10FFFF"};
        }
        if (!is_xml_char(value)) return {0, 0, "a character reference to a character XML does not allow"};
        return {value, semi + 1, nullptr};
    }
    return {0, 0, "an unknown entity (only &lt; &gt; &amp; &apos; &quot; and character references are allowed)"};
}

}  // namespace

// The reserve matches the attribute count up to which scan_start_tag() compares names pairwise. A
// tag with more attributes still works, the vector just grows.
XmlReader::XmlReader(std::string_view document) : doc_(document) {
    // A byte-order mark is allowed before the declaration.
    if (doc_.starts_with("\xEF\xBB\xBF")) pos_ = 3;
    attributes_.reserve(32);
}

std::pair<std::size_t, std::size_t> XmlReader::position(std::size_t offset) const {
    offset = std::min(offset, doc_.size());
    const auto before = doc_.substr(0, offset);
    const auto line = static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n')) + 1;
    const auto last_break = before.rfind('\n');
    const auto column = last_break == std::string_view::npos ? offset + 1 : offset - last_break;
    return {line, column};
}

ReadError XmlReader::error_at(std::size_t offset, std::string_view what) const {
    const auto [line, column] = position(offset);
    return {fmt::format("XML error at line {}, column {}: {}", line, column, what)};
}

// Unlike error_at(), the message does not start with "XML error", since the markup itself was
// readable.
ReadError XmlReader::record_error_at(std::size_t offset, std::string_view element, std::string_view field,
                                     std::string_view what) const {
    const auto [line, column] = position(offset);
    if (field.empty()) return {fmt::format("line {}, column {}, <{}>: {}", line, column, element, what)};
    return {fmt::format("line {}, column {}, <{}> {}: {}", line, column, element, field, what)};
}

ReadResult<void> XmlReader::count_record(RecordKind kind, std::size_t offset) {
    // Both tables are indexed by the value of RecordKind and must keep its order: Cue, Track,
    // Item. A new kind needs an entry in each, and a larger records_.
    static constexpr std::size_t limits[] = {max_project_cues, max_project_tracks, max_project_items};
    static constexpr const char* names[] = {"cues", "tracks", "list items besides cues and tracks"};
    const auto k = static_cast<std::size_t>(kind);
    // The record is counted before the comparison, so exactly the limit is accepted and the one
    // after it is refused.
    if (++records_[k] > limits[k])
        return core::unexpected(error_at(offset, fmt::format("the project has more than {} {}", limits[k], names[k])));
    return {};
}

// Returns the offset just past the name, or `from` itself when no name starts there. Callers
// compare the result with `from` to detect a missing name.
std::size_t XmlReader::scan_name(std::size_t from) const {
    if (from >= doc_.size() || !is_name_start(static_cast<unsigned char>(doc_[from]))) return from;
    std::size_t end = from + 1;
    while (end < doc_.size() && is_name_char(static_cast<unsigned char>(doc_[end]))) ++end;
    return end;
}

// `offset` is where `raw` begins in the document, so a message points at the faulty '&' itself and
// not at the start of the value.
ReadResult<void> XmlReader::check_references(std::string_view raw, std::size_t offset) const {
    std::size_t at = raw.find('&');
    while (at != std::string_view::npos) {
        const auto ref = parse_reference(raw.substr(at));
        if (ref.problem) return core::unexpected(error_at(offset + at, ref.problem));
        // The search resumes behind the whole reference. "&amp;lt;" is therefore one reference
        // followed by the plain text "lt;", the same reading replace_references() gives it.
        at = raw.find('&', at + ref.length);
    }
    return {};
}

ReadResult<void> XmlReader::skip_markup(std::size_t begin) {
    const auto rest = doc_.substr(begin);
    if (rest.starts_with("<!--")) {
        // The search starts behind the opening "<!--", so its dashes cannot also serve as the
        // closing ones: "<!-->" is still open, while "<!---->" is an empty comment. The search for
        // "?>" below starts behind "<?" for the same reason.
        const auto end = doc_.find("-->", begin + 4);
        if (end == std::string_view::npos) return core::unexpected(error_at(begin, "a comment that is not closed"));
        pos_ = end + 3;
        return {};
    }
    // Processing instruction (the XML declaration among them).
    const auto end = doc_.find("?>", begin + 2);
    if (end == std::string_view::npos)
        return core::unexpected(error_at(begin, "a processing instruction that is not closed"));
    pos_ = end + 2;
    return {};
}

// Reads up to the next '<' or the end of the document. A comment in the middle of a text thus
// splits it: "a<!--x-->b" gives two Text events, "a" and "b", which a caller wanting the whole
// text must join.
ReadResult<XmlEvent> XmlReader::scan_text(std::size_t begin) {
    const void* lt = std::memchr(doc_.data() + begin, '<', doc_.size() - begin);
    const std::size_t end = lt ? static_cast<std::size_t>(static_cast<const char*>(lt) - doc_.data()) : doc_.size();
    const auto raw = doc_.substr(begin, end - begin);
    pos_ = end;
    XmlEvent event;
    event.kind = XmlEventKind::Text;
    event.offset = begin;
    event.text.raw = raw;
    event.text.has_reference = raw.find('&') != std::string_view::npos;
    if (event.text.has_reference) PROJECT_TRY(check_references(raw, begin));
    return event;
}

ReadResult<XmlEvent> XmlReader::scan_start_tag(std::size_t begin) {
    const auto name_end = scan_name(begin + 1);
    if (name_end == begin + 1) return core::unexpected(error_at(begin, "'<' not followed by an element name"));
    // Tested before the element is opened, so max_xml_depth elements may be open at once. An
    // empty-element tag inside that many is refused as well, although it would not be added to
    // open_.
    if (open_.size() >= max_xml_depth)
        return core::unexpected(error_at(begin, fmt::format("elements are nested more than {} deep", max_xml_depth)));
    XmlEvent event;
    event.kind = XmlEventKind::StartTag;
    event.name = doc_.substr(begin + 1, name_end - begin - 1);
    event.offset = begin;
    // Attribute storage is shared by all start tags. Clearing it here is what ends the life of the
    // span in an earlier event, so callers must be done with those attributes, or have copied
    // them, before scanning on.
    attributes_.clear();
    std::size_t p = name_end;
    for (;;) {
        const std::size_t before_blank = p;
        while (p < doc_.size() && is_blank(doc_[p])) ++p;
        if (p >= doc_.size())
            return core::unexpected(error_at(begin, fmt::format("the start tag <{}> is not closed", event.name)));
        const char c = doc_[p];
        if (c == '>') {
            pos_ = p + 1;
            break;
        }
        if (c == '/') {
            if (p + 1 >= doc_.size() || doc_[p + 1] != '>')
                return core::unexpected(error_at(p, "'/' in a start tag not followed by '>'"));
            pos_ = p + 2;
            // The end tag is only noted here; scan() delivers it on its next call, with the
            // position of the '/' as its offset. This lets callers treat "<a/>" and "<a></a>"
            // alike.
            pending_end_ = true;
            event.empty = true;
            pending_end_name_ = event.name;
            pending_end_offset_ = p;
            break;
        }
        // Nothing was skipped since the name or the last closing quote, so two parts touch, as in
        // a="1"b="2".
        if (p == before_blank)
            return core::unexpected(error_at(p, fmt::format("expected a blank, '>' or '/>' in <{}>", event.name)));
        const auto attr_end = scan_name(p);
        if (attr_end == p) return core::unexpected(error_at(p, fmt::format("a malformed attribute in <{}>", event.name)));
        const auto attr_name = doc_.substr(p, attr_end - p);
        p = attr_end;
        while (p < doc_.size() && is_blank(doc_[p])) ++p;
        if (p >= doc_.size() || doc_[p] != '=')
            return core::unexpected(error_at(p, fmt::format("attribute {} without '=' and a value", attr_name)));
        ++p;
        while (p < doc_.size() && is_blank(doc_[p])) ++p;
        if (p >= doc_.size() || (doc_[p] != '"' && doc_[p] != '\''))
            return core::unexpected(error_at(p, fmt::format("the value of attribute {} is not quoted", attr_name)));
        const char quote = doc_[p];
        const auto value_begin = p + 1;
        // Only the quote character that opened the value ends it, so the other kind may appear
        // inside.
        const auto value_end = doc_.find(quote, value_begin);
        if (value_end == std::string_view::npos)
            return core::unexpected(error_at(p, fmt::format("the value of attribute {} is not closed", attr_name)));
        const auto raw = doc_.substr(value_begin, value_end - value_begin);
        if (const auto lt = raw.find('<'); lt != std::string_view::npos)
            return core::unexpected(error_at(value_begin + lt, fmt::format("'<' in the value of attribute {}", attr_name)));
        const bool has_reference = raw.find('&') != std::string_view::npos;
        if (has_reference) PROJECT_TRY(check_references(raw, value_begin));
        attributes_.push_back({attr_name, {raw, has_reference}});
        p = value_end + 1;
    }
    // A repeated attribute name is not well-formed XML.
    const auto n = attributes_.size();
    // Up to 32 names are compared pairwise, at most 32 * 31 / 2 = 496 comparisons and no
    // allocation. Beyond that a set keeps the work from growing with the square of the count.
    // Names are compared as written, prefix included.
    if (n > 1 && n <= 32) {
        for (std::size_t i = 1; i < n; ++i)
            for (std::size_t j = 0; j < i; ++j)
                if (attributes_[i].name == attributes_[j].name)
                    return core::unexpected(error_at(
                        begin, fmt::format("attribute {} appears twice in <{}>", attributes_[i].name, event.name)));
    } else if (n > 32) {
        std::unordered_set<std::string_view> names;
        names.reserve(n);
        for (const auto& a : attributes_)
            if (!names.insert(a.name).second)
                return core::unexpected(
                    error_at(begin, fmt::format("attribute {} appears twice in <{}>", a.name, event.name)));
    }
    // Set only after the last push_back, because growth of the vector could move the attributes
    // and leave the span dangling.
    event.attributes = attributes_;
    // scan() settles an owed end tag before it reads another tag, so pending_end_ is true here
    // only if this tag set it. An empty-element tag stays out of open_, as its end tag does not
    // pass through scan_end_tag().
    if (!pending_end_) open_.push_back(event.name);
    return event;
}

ReadResult<XmlEvent> XmlReader::scan_end_tag(std::size_t begin) {
    const auto name_end = scan_name(begin + 2);
    if (name_end == begin + 2) return core::unexpected(error_at(begin, "'</' not followed by an element name"));
    const auto name = doc_.substr(begin + 2, name_end - begin - 2);
    std::size_t p = name_end;
    while (p < doc_.size() && is_blank(doc_[p])) ++p;
    if (p >= doc_.size() || doc_[p] != '>')
        return core::unexpected(error_at(begin, fmt::format("the end tag </{}> is not closed", name)));
    // Must come before the comparison below, since back() on an empty vector is undefined.
    if (open_.empty()) return core::unexpected(error_at(begin, fmt::format("the end tag </{}> closes nothing", name)));
    if (open_.back() != name)
        return core::unexpected(
            error_at(begin, fmt::format("the end tag </{}> does not match the start tag <{}>", name, open_.back())));
    open_.pop_back();
    if (open_.empty()) root_closed_ = true;
    pos_ = p + 1;
    XmlEvent event;
    event.kind = XmlEventKind::EndTag;
    event.name = name;
    event.offset = begin;
    return event;
}

ReadResult<XmlEvent> XmlReader::scan() {
    // Comes before anything is read, so that the owed end tag directly follows its start tag. If
    // no element is open, the empty-element tag was the root itself, and the document ends here.
    if (pending_end_) {
        pending_end_ = false;
        if (open_.empty()) root_closed_ = true;
        XmlEvent event;
        event.kind = XmlEventKind::EndTag;
        event.name = pending_end_name_;
        event.offset = pending_end_offset_;
        return event;
    }
    for (;;) {
        // A default XmlEvent has the kind EndOfDocument, so calls after the root's end tag keep
        // returning that. Tested before the end of the text, which would otherwise be reported as
        // an error.
        if (root_closed_) return XmlEvent{};
        if (pos_ >= doc_.size()) {
            if (open_.empty()) return core::unexpected(error_at(pos_, "the document has no root element"));
            return core::unexpected(error_at(
                pos_, fmt::format("unexpected end of the document: the element <{}> is not closed", open_.back())));
        }
        const std::size_t begin = pos_;
        if (doc_[begin] != '<') {
            PROJECT_TRY_DECLARE(auto event, scan_text(begin));
            // Judged on the raw text, before references are replaced: "&#32;" is not blank here
            // and is delivered as text, though it stands for a space.
            if (all_blank(event.text.raw)) continue;
            if (open_.empty()) return core::unexpected(error_at(begin, "text outside the root element"));
            return event;
        }
        const auto rest = doc_.substr(begin);
        if (rest.starts_with("</")) return scan_end_tag(begin);
        if (rest.starts_with("<!--") || rest.starts_with("<?")) {
            PROJECT_TRY(skip_markup(begin));
            continue;
        }
        // The specific "<!" forms, this one, the comment and the document type, are tested before
        // the general "<!" below, which would otherwise catch them all.
        if (rest.starts_with("<![CDATA[")) {
            if (open_.empty()) return core::unexpected(error_at(begin, "a CDATA section outside the root element"));
            const auto end = doc_.find("]]>", begin + 9);
            if (end == std::string_view::npos)
                return core::unexpected(error_at(begin, "a CDATA section that is not closed"));
            pos_ = end + 3;
            const auto raw = doc_.substr(begin + 9, end - begin - 9);
            if (all_blank(raw)) continue;
            XmlEvent event;
            event.kind = XmlEventKind::Text;
            event.offset = begin;
            // Marked as holding no reference, so an '&' in the section stays a plain character
            // when the value is copied out.
            event.text = {raw, false};
            return event;
        }
        if (rest.starts_with("<!DOCTYPE"))
            return core::unexpected(error_at(begin, "document type declarations are not allowed"));
        if (rest.starts_with("<!")) return core::unexpected(error_at(begin, "unknown markup after '<!'"));
        return scan_start_tag(begin);
    }
}

// Calls scan() directly and does not look at peeked_, so it belongs before the other reading
// calls.
ReadResult<XmlEvent> XmlReader::read_root() {
    PROJECT_TRY_DECLARE(auto event, scan());
    if (event.kind != XmlEventKind::StartTag)
        return core::unexpected(error_at(event.offset, "the document has no root element"));
    return event;
}

ReadResult<XmlEvent> XmlReader::next() {
    if (has_peeked_) {
        has_peeked_ = false;
        return peeked_;
    }
    return scan();
}

ReadResult<bool> XmlReader::next_sibling(std::string_view name, XmlEvent& out) {
    // Scanned straight into `out`: a run's items are copied once, and only the item that ends
    // the run is kept back for next().
    if (has_peeked_) out = peeked_;
    else PROJECT_TRY_ASSIGN(out, scan());
    // Whatever does not continue the run is held back: another start tag, an end tag, text or the
    // end of the document. A later call with a different name tests the held item again without
    // scanning. The name is compared as written, so a prefixed "x:cue" does not match "cue".
    has_peeked_ = out.kind != XmlEventKind::StartTag || !same_name(out.name, name);
    if (has_peeked_) peeked_ = out;
    return !has_peeked_;
}

// Also usable after next_sibling() returned true, when nothing is held in peeked_. The skipped
// content still goes through scan(), so malformed markup inside it is reported.
ReadResult<void> XmlReader::skip_element() {
    // Called right after next() returned the start tag: either it was an empty-element tag that
    // still owes its end tag, or it is the innermost open element.
    if (pending_end_) {
        pending_end_ = false;
        if (open_.empty()) root_closed_ = true;
        return {};
    }
    if (open_.empty()) return {};
    // The depth that remains once the current element is closed. With "<a><b>" read and <b> to be
    // skipped, open_ holds 2 names and the loop runs until only 1 is left, however many elements
    // open and close inside <b>.
    const auto target = open_.size() - 1;
    while (open_.size() > target || pending_end_) {
        PROJECT_TRY_DECLARE(auto event, scan());
        if (event.kind == XmlEventKind::EndOfDocument) break;
    }
    return {};
}

namespace {

struct Replaced {
    std::size_t length = 0;
    const char* problem = nullptr;
};

// Writes `raw` with its references replaced at `out`, which has room for raw.size() bytes: no
// reference is shorter than the UTF-8 of its character.
Replaced replace_references(std::string_view raw, char* out) noexcept {
    std::size_t at = 0, length = 0;
    while (at < raw.size()) {
        const auto amp = raw.find('&', at);
        const auto plain = (amp == std::string_view::npos ? raw.size() : amp) - at;
        std::memcpy(out + length, raw.data() + at, plain);
        length += plain;
        if (amp == std::string_view::npos) break;
        const auto ref = parse_reference(raw.substr(amp));
        if (ref.problem) return {0, ref.problem};
        length += put_utf8(out + length, ref.code_point);
        at = amp + ref.length;
    }
    return {length, nullptr};
}

// Copies `n` bytes, at most sixteen, with loads and stores of their size that may overlap: no
// library call and no loop for the short values most attributes hold.
inline void copy_short(char* to, const char* from, std::size_t n) noexcept {
    const auto copy = [](char* t, const char* f, auto word) {
        // Going through memcpy into a local word makes the unaligned load and store well defined.
        std::memcpy(&word, f, sizeof word);
        std::memcpy(t, &word, sizeof word);
    };
    // Two words cover the range, one from each end: 12 bytes are copied as 0 to 7 and 4 to 11.
    // More than sixteen would leave a gap in the middle. Below four, the first, middle and last
    // byte suffice: for 3 they are 0, 1 and 2, for 1 they are all byte 0.
    if (n >= 8) {
        copy(to, from, std::uint64_t{});
        copy(to + n - 8, from + n - 8, std::uint64_t{});
    } else if (n >= 4) {
        copy(to, from, std::uint32_t{});
        copy(to + n - 4, from + n - 4, std::uint32_t{});
    } else if (n > 0) {
        to[0] = from[0];
        to[n / 2] = from[n / 2];
        to[n - 1] = from[n - 1];
    }
}

}  // namespace

ReadResult<void> assign_xml_value(std::string& out, const XmlValue& value) {
    if (!value.has_reference) {
        // Most values fit in the string itself: copied there without the library's general
        // assignment and its copy call.
        const auto raw = value.raw;
        // The size limit is that of copy_short(), and the capacity test makes sure the string need
        // not allocate on this path.
        if (raw.size() <= 16 && raw.size() <= out.capacity()) {
            out.resize_and_overwrite(raw.size(), [&](char* to, std::size_t n) noexcept {
                copy_short(to, raw.data(), n);
                return n;
            });
        } else {
            out.assign(raw);
        }
        return {};
    }
    // A short value is replaced on the stack and copied once, so that one whose text fits in the
    // string itself (most names do, once "&apos;" is one character) allocates nothing.
    char local[256];
    const bool short_value = value.raw.size() <= sizeof local;
    // raw.size() is the upper bound replace_references() needs for its output; the string is cut
    // to the real length afterwards.
    if (!short_value) out.resize(value.raw.size());
    const auto replaced = replace_references(value.raw, short_value ? local : out.data());
    // On failure a short value leaves `out` untouched, while a long one has already resized and
    // partly overwritten it, so callers should not use `out` after an error.
    if (replaced.problem) return core::unexpected(ReadError{fmt::format("XML error: {}", replaced.problem)});
    if (short_value) out.assign(local, replaced.length);
    else out.resize(replaced.length);
    return {};
}

ReadResult<std::string> xml_value_to_string(const XmlValue& value) {
    std::string out;
    PROJECT_TRY(assign_xml_value(out, value));
    return out;
}

}  // namespace tolvane::engine::project
