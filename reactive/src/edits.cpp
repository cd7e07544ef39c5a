/*
 * Serializes page edits into one flat byte batch and reads such a batch back. Each writer method
 * appends one op through put, which sends every field to the overload for its type, and take hands
 * over the collected bytes and starts the next batch. decode_edit_batch walks the same layout with
 * a Reader and yields a list of Edit, which describe turns into text. Nothing in the bytes marks
 * where an op ends, so writer and decoder have to agree on the fields of each op and on their
 * order.
 */
#include "reactive/edits.hpp"

#include <fmt/format.h>

namespace reactive {

// An op is its code and then its fields: a u32 little-endian, a string as its u32 length and its
// bytes, a flag as one byte.
template <class... Fields>
void EditBatchWriter::put(EditOp code, const Fields&... fields) {
    // The comma fold below runs left to right, so fields land in argument order. Removing id 258
    // gives the code byte followed by 02 01 00 00.
    bytes_.push_back(static_cast<std::uint8_t>(code));
    ++ops_;
    (field(fields), ...);
}

void EditBatchWriter::field(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void EditBatchWriter::field(std::string_view s) {
    // The length counts bytes, not characters, and no terminator is written, so the text may
    // itself contain zero bytes.
    field(static_cast<std::uint32_t>(s.size()));
    bytes_.insert(bytes_.end(), s.begin(), s.end());
}

// Among these overloads a bare string literal would land here, because pointer to bool is a
// built-in conversion and wins over the one to string_view. Pass strings to put as string_view.
void EditBatchWriter::field(bool b) { bytes_.push_back(b ? 1 : 0); }

void EditBatchWriter::push_root(std::uint32_t id) { put(EditOp::push_root, id); }
void EditBatchWriter::append_children(std::uint32_t id, std::uint32_t m) { put(EditOp::append_children, id, m); }
void EditBatchWriter::create_element(std::uint32_t id, std::string_view tag, std::string_view ns) {
    put(EditOp::create_element, id, tag, ns);
}
void EditBatchWriter::create_text(std::uint32_t id, std::string_view text) { put(EditOp::create_text, id, text); }
void EditBatchWriter::create_placeholder(std::uint32_t id) { put(EditOp::create_placeholder, id); }
void EditBatchWriter::insert_after(std::uint32_t id, std::uint32_t m) { put(EditOp::insert_after, id, m); }
void EditBatchWriter::insert_before(std::uint32_t id, std::uint32_t m) { put(EditOp::insert_before, id, m); }
void EditBatchWriter::replace_with(std::uint32_t id, std::uint32_t m) { put(EditOp::replace_with, id, m); }
void EditBatchWriter::remove(std::uint32_t id) { put(EditOp::remove, id); }
void EditBatchWriter::detach(std::uint32_t id) { put(EditOp::detach, id); }
void EditBatchWriter::set_attribute(std::uint32_t id, std::string_view name, std::string_view ns,
                                    std::optional<std::string_view> value) {
    // The trailing flag tells a removed attribute (no value) from one set to the empty string.
    put(EditOp::set_attribute, id, name, ns, value.has_value());
    // Appended with field because put would write another op code and count a second op.
    if (value) field(*value);
}
void EditBatchWriter::set_text(std::uint32_t id, std::string_view text) { put(EditOp::set_text, id, text); }
void EditBatchWriter::new_event_listener(std::uint32_t id, std::string_view name, bool bubbles) {
    put(EditOp::new_event_listener, id, name, bubbles);
}
void EditBatchWriter::remove_event_listener(std::uint32_t id, std::string_view name, bool bubbles) {
    put(EditOp::remove_event_listener, id, name, bubbles);
}

// Seeds the next batch with its version byte, which the decoder expects first. If no edit was
// written since the previous take, the result is that single byte and decodes to an empty list.
std::vector<std::uint8_t> EditBatchWriter::take() {
    std::vector<std::uint8_t> out = std::move(bytes_);
    // A moved-from vector has unspecified content, so it is emptied before the version byte goes
    // in.
    bytes_.clear();
    bytes_.push_back(edit_format_version);
    ops_ = 0;
    return out;
}

namespace {

// Bounds-checked cursor: a read that would pass the end returns false instead. It holds a
// reference, so the byte vector must outlive it.
class Reader {
public:
    explicit Reader(const std::vector<std::uint8_t>& b) : b_(b) {}
    bool done() const { return pos_ >= b_.size(); }
    bool u8(std::uint8_t& out) {
        if (pos_ >= b_.size()) return false;
        out = b_[pos_++];
        return true;
    }
    bool u32(std::uint32_t& out) {
        // pos_ never exceeds the size, so this subtraction can't wrap below zero.
        if (b_.size() - pos_ < 4) return false;
        out = 0;
        for (int i = 0; i < 4; ++i) out |= static_cast<std::uint32_t>(b_[pos_++]) << (8 * i);
        return true;
    }
    bool str(std::string& out) {
        std::uint32_t n = 0;
        // Comparing n with the bytes left, not pos_ + n with the size, keeps a huge length from
        // overflowing the sum.
        if (!u32(n) || b_.size() - pos_ < n) return false;
        out.assign(reinterpret_cast<const char*>(b_.data() + pos_), n);
        pos_ += n;
        return true;
    }
    std::size_t pos() const { return pos_; }

private:
    const std::vector<std::uint8_t>& b_;
    std::size_t pos_ = 0;
};

}  // namespace

core::expected<std::vector<Edit>, std::string> decode_edit_batch(const std::vector<std::uint8_t>& bytes) {
    Reader r(bytes);
    std::uint8_t version = 0;
    if (!r.u8(version)) return core::unexpected(std::string("empty edit batch"));
    if (version != edit_format_version)
        return core::unexpected(fmt::format("edit batch version {} is not {}", version, edit_format_version));
    std::vector<Edit> edits;
    while (!r.done()) {
        std::size_t at = r.pos();
        std::uint8_t code = 0;
        // Can't fail, as the loop condition has just seen at least one byte.
        r.u8(code);
        Edit e;
        e.op = static_cast<EditOp>(code);
        // Each op begins with an id, so it is read ahead of the switch. A failure is only held in
        // ok until after the switch, so an unknown code is reported as unknown even when fewer
        // than four bytes follow it.
        bool ok = r.u32(e.id);
        switch (e.op) {
            case EditOp::push_root:
            case EditOp::create_placeholder:
            case EditOp::remove:
            case EditOp::detach:
                break;
            case EditOp::append_children:
            case EditOp::insert_after:
            case EditOp::insert_before:
            case EditOp::replace_with:
                ok = ok && r.u32(e.count);
                break;
            case EditOp::create_element:
                ok = ok && r.str(e.name) && r.str(e.ns);
                break;
            case EditOp::create_text:
            case EditOp::set_text: {
                std::string t;
                ok = ok && r.str(t);
                e.value = std::move(t);
                break;
            }
            case EditOp::set_attribute: {
                std::uint8_t present = 0;
                // A flag byte above 1 fails the op with the same message as missing bytes. If
                // present is 0, value stays empty, which stands for removal.
                ok = ok && r.str(e.name) && r.str(e.ns) && r.u8(present) && present <= 1;
                if (ok && present) {
                    std::string v;
                    ok = r.str(v);
                    e.value = std::move(v);
                }
                break;
            }
            case EditOp::new_event_listener:
            case EditOp::remove_event_listener: {
                std::uint8_t b = 0;
                ok = ok && r.str(e.name) && r.u8(b) && b <= 1;
                e.bubbles = b == 1;
                break;
            }
            default:
                return core::unexpected(fmt::format("unknown edit op {} at byte {}", code, at));
        }
        if (!ok) return core::unexpected(fmt::format("truncated edit op {} at byte {}", code, at));
        edits.push_back(std::move(e));
    }
    return edits;
}

std::string describe(const Edit& e) {
    switch (e.op) {
        case EditOp::push_root:
            return fmt::format("PushRoot {}", e.id);
        case EditOp::append_children:
            return fmt::format("AppendChildren {} {}", e.id, e.count);
        case EditOp::create_element:
            return e.ns.empty() ? fmt::format("CreateElement {} {}", e.id, e.name)
                                : fmt::format("CreateElement {} {} ns={}", e.id, e.name, e.ns);
        case EditOp::create_text:
            return fmt::format("CreateText {} {}", e.id, e.value.value_or(""));
        case EditOp::create_placeholder:
            return fmt::format("CreatePlaceholder {}", e.id);
        case EditOp::insert_after:
            return fmt::format("InsertAfter {} {}", e.id, e.count);
        case EditOp::insert_before:
            return fmt::format("InsertBefore {} {}", e.id, e.count);
        case EditOp::replace_with:
            return fmt::format("ReplaceWith {} {}", e.id, e.count);
        case EditOp::remove:
            return fmt::format("Remove {}", e.id);
        case EditOp::detach:
            return fmt::format("Detach {}", e.id);
        case EditOp::set_attribute: {
            // Namespace "xlink" with name "href" prints as xlink:href.
            std::string name = e.ns.empty() ? e.name : e.ns + ":" + e.name;
            return e.value ? fmt::format("SetAttribute {} {}={}", e.id, name, *e.value)
                           : fmt::format("RemoveAttribute {} {}", e.id, name);
        }
        case EditOp::set_text:
            return fmt::format("SetText {} {}", e.id, e.value.value_or(""));
        case EditOp::new_event_listener:
            return fmt::format("NewEventListener {} {}{}", e.id, e.name, e.bubbles ? "" : " (no bubble)");
        case EditOp::remove_event_listener:
            return fmt::format("RemoveEventListener {} {}", e.id, e.name);
    }
    // Reached only for an op value that no case names; decode_edit_batch rejects such codes
    // itself.
    return "?";
}

}  // namespace reactive
