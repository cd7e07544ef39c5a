#pragma once
// The edit batch: the binary form in which the runtime tells a page how to change its DOM.
//
// Layout (little-endian):
//   batch  := version:u8 op*
//   op     := opcode:u8 operands
//   u32    := 4 bytes; str := len:u32 UTF-8 bytes; opt_str := present:u8 (0|1) [str]
//
// The page keeps a node table (id -> node; id 0 is the root element) and a stack of nodes.
//
//   code  op                  operands                  effect
//   1     PushRoot            id                        push node id
//   2     AppendChildren      id, m                     pop m nodes, append them to node id
//   3     CreateElement       id, tag:str, ns:str       create element (ns "" = HTML), push it
//   4     CreateText          id, text:str              create text node, push it
//   5     CreatePlaceholder   id                        create an empty node, push it
//   6     InsertAfter         id, m                     pop m nodes, insert them after node id
//   7     InsertBefore        id, m                     pop m nodes, insert them before node id
//   8     ReplaceWith         id, m                     pop m nodes, put them where node id is, drop id
//   9     Remove              id                        detach node id and drop it and its subtree
//   10    SetAttribute        id, name:str, ns:str, value:opt_str   absent value removes
//   11    SetText             id, text:str
//   12    NewEventListener    id, name:str, bubbles:u8
//   13    RemoveEventListener id, name:str, bubbles:u8
//   14    Detach              id                        take node id out of the document, keep it
//
// "Pop m nodes" keeps their stack order: the deepest of the m comes first in the document.
// Moving a mounted node is PushRoot followed by InsertBefore/InsertAfter/AppendChildren; so is
// putting a detached node back. Remove drops a detached node as it drops a mounted one.
// The version byte changes whenever an opcode or an operand changes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/expected.hpp"

namespace reactive {

inline constexpr std::uint8_t edit_format_version = 2;

enum class EditOp : std::uint8_t {
    push_root = 1,
    append_children = 2,
    create_element = 3,
    create_text = 4,
    create_placeholder = 5,
    insert_after = 6,
    insert_before = 7,
    replace_with = 8,
    remove = 9,
    set_attribute = 10,
    set_text = 11,
    new_event_listener = 12,
    remove_event_listener = 13,
    detach = 14,
};

// Receives the edits of one render. The runtime writes through this interface so that the shell
// can also render into nothing (NullEditWriter) while its page is being replaced.
class EditWriter {
public:
    virtual ~EditWriter() = default;
    virtual void push_root(std::uint32_t id) = 0;
    virtual void append_children(std::uint32_t id, std::uint32_t m) = 0;
    virtual void create_element(std::uint32_t id, std::string_view tag, std::string_view ns) = 0;
    virtual void create_text(std::uint32_t id, std::string_view text) = 0;
    virtual void create_placeholder(std::uint32_t id) = 0;
    virtual void insert_after(std::uint32_t id, std::uint32_t m) = 0;
    virtual void insert_before(std::uint32_t id, std::uint32_t m) = 0;
    virtual void replace_with(std::uint32_t id, std::uint32_t m) = 0;
    virtual void remove(std::uint32_t id) = 0;
    virtual void set_attribute(std::uint32_t id, std::string_view name, std::string_view ns,
                               std::optional<std::string_view> value) = 0;
    virtual void set_text(std::uint32_t id, std::string_view text) = 0;
    virtual void new_event_listener(std::uint32_t id, std::string_view name, bool bubbles) = 0;
    virtual void remove_event_listener(std::uint32_t id, std::string_view name, bool bubbles) = 0;
    virtual void detach(std::uint32_t id) = 0;
};

class NullEditWriter final : public EditWriter {
public:
    void push_root(std::uint32_t) override {}
    void append_children(std::uint32_t, std::uint32_t) override {}
    void create_element(std::uint32_t, std::string_view, std::string_view) override {}
    void create_text(std::uint32_t, std::string_view) override {}
    void create_placeholder(std::uint32_t) override {}
    void insert_after(std::uint32_t, std::uint32_t) override {}
    void insert_before(std::uint32_t, std::uint32_t) override {}
    void replace_with(std::uint32_t, std::uint32_t) override {}
    void remove(std::uint32_t) override {}
    void set_attribute(std::uint32_t, std::string_view, std::string_view, std::optional<std::string_view>) override {}
    void set_text(std::uint32_t, std::string_view) override {}
    void new_event_listener(std::uint32_t, std::string_view, bool) override {}
    void remove_event_listener(std::uint32_t, std::string_view, bool) override {}
    void detach(std::uint32_t) override {}
};

// Writes the binary batch described above.
class EditBatchWriter final : public EditWriter {
public:
    EditBatchWriter() { bytes_.push_back(edit_format_version); }

    void push_root(std::uint32_t id) override;
    void append_children(std::uint32_t id, std::uint32_t m) override;
    void create_element(std::uint32_t id, std::string_view tag, std::string_view ns) override;
    void create_text(std::uint32_t id, std::string_view text) override;
    void create_placeholder(std::uint32_t id) override;
    void insert_after(std::uint32_t id, std::uint32_t m) override;
    void insert_before(std::uint32_t id, std::uint32_t m) override;
    void replace_with(std::uint32_t id, std::uint32_t m) override;
    void remove(std::uint32_t id) override;
    void set_attribute(std::uint32_t id, std::string_view name, std::string_view ns,
                       std::optional<std::string_view> value) override;
    void set_text(std::uint32_t id, std::string_view text) override;
    void new_event_listener(std::uint32_t id, std::string_view name, bool bubbles) override;
    void remove_event_listener(std::uint32_t id, std::string_view name, bool bubbles) override;
    void detach(std::uint32_t id) override;

    // True when no op was written since construction or the last take().
    bool empty() const { return bytes_.size() == 1; }
    std::size_t op_count() const { return ops_; }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    // Hands out the batch and starts a new one.
    std::vector<std::uint8_t> take();

private:
    template <class... Fields>
    void put(EditOp code, const Fields&... fields);
    void field(std::uint32_t v);
    void field(std::string_view s);
    void field(bool b);
    std::vector<std::uint8_t> bytes_;
    std::size_t ops_ = 0;
};

// One decoded op, for the in-memory renderer and for tests that read batches.
struct Edit {
    EditOp op{};
    std::uint32_t id = 0;
    std::uint32_t count = 0;  // m of the ops that pop nodes
    std::string name;         // tag, attribute or event name
    std::string ns;
    std::optional<std::string> value;  // text or attribute value
    bool bubbles = false;

    friend bool operator==(const Edit&, const Edit&) = default;
};

core::expected<std::vector<Edit>, std::string> decode_edit_batch(const std::vector<std::uint8_t>& bytes);

// A readable one-line form of an op ("SetAttribute 3 class=row"), for test failure messages.
std::string describe(const Edit& edit);

}  // namespace reactive
