/*
 * Applies encoded edit batches to an in-memory node tree and prints it as HTML, so that tests can
 * inspect what a page would show. Edits address nodes by id and pass them along on a stack:
 * creating or pushing a node puts it on top, and the placement edits pop a number of nodes and
 * link them into the tree. storage_ owns the nodes, while the tree, the id map and the stack hold
 * plain pointers to them. Queries walk the same tree with a small selector matcher.
 */
#include "reactive/test_dom.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

namespace reactive {
namespace {

// Elements that outer_html() prints without children or a closing tag.
constexpr std::array<std::string_view, 13> void_elements{"area",  "base", "br",   "col",    "embed", "hr", "img",
                                                         "input", "link", "meta", "source", "track", "wbr"};

// Works in a single pass, so the ampersands it writes are not escaped again. Double quotes matter
// only inside attribute values and stay as they are in text.
void escape(std::string& out, std::string_view s, bool attribute) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (attribute && c == '"')
            out += "&quot;";
        else if (c == '\xC2' && i + 1 < s.size() && s[i + 1] == '\xA0') {
            // A no-break space is the two UTF-8 bytes C2 A0, so the second byte is skipped along
            // with the first.
            out += "&nbsp;";
            ++i;
        } else
            out += c;
    }
}

// Every declaration ends in a semicolon, with one space between them: color=red and left=2px give
// "color: red; left: 2px;".
std::string style_text(const std::vector<std::pair<std::string, std::string>>& style) {
    std::string out;
    for (const auto& [name, value] : style) {
        if (!out.empty()) out += ' ';
        out += fmt::format("{}: {};", name, value);
    }
    return out;
}

// "color: red; left: 2px" as the declarations a style attribute gives the element.
std::vector<std::pair<std::string, std::string>> parse_style(std::string_view text) {
    // Strips spaces only; tabs and line breaks stay.
    auto trim = [](std::string_view v) {
        while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
        while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
        return v;
    };
    std::vector<std::pair<std::string, std::string>> out;
    while (!text.empty()) {
        // Without a further semicolon find() returns npos, and min() makes that the rest of the
        // text.
        std::size_t end = std::min(text.find(';'), text.size());
        std::string_view declaration = text.substr(0, end);
        // Steps over the semicolon too, capped because remove_prefix() must not go past the end.
        // This also ends the loop after the last declaration.
        text.remove_prefix(std::min(end + 1, text.size()));
        // Splits at the first colon, so later colons stay in the value.
        std::size_t colon = declaration.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view name = trim(declaration.substr(0, colon));
        std::string_view value = trim(declaration.substr(colon + 1));
        if (name.empty() || value.empty()) continue;
        // A repeated property keeps its first position and takes the last value: "color: red;
        // left: 2px; color: blue" gives color blue, then left 2px.
        auto it = std::find_if(out.begin(), out.end(), [&](const auto& p) { return p.first == name; });
        if (it != out.end())
            it->second = std::string(value);
        else
            out.emplace_back(std::string(name), std::string(value));
    }
    return out;
}

// The name innerHTML prints for an attribute: namespaced ones by their namespace's fixed prefix,
// others as set, except that the page lower-cases names set without a namespace on HTML
// elements.
std::string serialised_name(const std::string& name, const std::string& ns, const std::string& element_ns) {
    // Lower-casing applies to elements with no namespace or the XHTML one, and touches ASCII
    // letters only. On an SVG element "viewBox" therefore keeps its capital.
    if (ns.empty()) {
        if (!element_ns.empty() && element_ns != "http://www.w3.org/1999/xhtml") return name;
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
        return lower;
    }
    // Any prefix given with the name is cut off first, so "xlink:href" and "href" both print as
    // "xlink:href" in that namespace.
    std::string local = name.substr(name.find(':') + 1);  // npos + 1 is 0: the whole name
    if (ns == "http://www.w3.org/1999/xlink") return "xlink:" + local;
    if (ns == "http://www.w3.org/XML/1998/namespace") return "xml:" + local;
    // The default declaration prints as plain "xmlns", whereas "xmlns:a" has the local name "a"
    // and gets its prefix back.
    if (ns == "http://www.w3.org/2000/xmlns/") return local == "xmlns" ? local : "xmlns:" + local;
    return name;
}

// One compound selector, all parts of which must hold. An empty tag or id sets no condition.
struct SimpleSelector {
    std::string tag;
    std::vector<std::string> classes;
    std::string id;
    std::vector<std::pair<std::string, std::string>> attributes;
};

// Reads tag, class, id and attribute parts: input.a.b#x[type="text"] gives tag input, classes a
// and b, id x and the attribute type with value text. Combinators and selector lists are not
// recognised; a space or comma becomes part of the word it stands in.
SimpleSelector parse_selector(std::string_view s) {
    SimpleSelector sel;
    std::size_t i = 0;
    // Reads from i up to the next '.', '#' or '[' and leaves i on it. The result is empty if one
    // of them comes at once, as for the tag in ".a".
    auto word = [&] {
        std::size_t start = i;
        while (i < s.size() && s[i] != '.' && s[i] != '#' && s[i] != '[') ++i;
        return std::string(s.substr(start, i - start));
    };
    sel.tag = word();
    while (i < s.size()) {
        char c = s[i++];
        if (c == '.') {
            sel.classes.push_back(word());
        } else if (c == '#') {
            sel.id = word();
        } else {
            std::size_t end = s.find(']', i);
            // If the bracket is never closed, end is npos; substr() then cuts the huge count down
            // to the rest of the selector.
            std::string_view inner = s.substr(i, end - i);
            std::size_t eq = inner.find('=');
            // [name] without '=' gets an empty value, which matches() compares like any other.
            std::string value(eq == std::string_view::npos ? "" : inner.substr(eq + 1));
            // Needs two characters, since one is removed at each end.
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\''))
                value = value.substr(1, value.size() - 2);
            sel.attributes.emplace_back(std::string(inner.substr(0, eq)), value);
            i = end == std::string_view::npos ? s.size() : end + 1;
        }
    }
    return sel;
}

// Compares whole space-separated words, so "btn" is not found in "btn-big".
bool has_class(const std::string& list, const std::string& cls) {
    std::size_t i = 0;
    while (i < list.size()) {
        while (i < list.size() && list[i] == ' ') ++i;
        std::size_t start = i;
        while (i < list.size() && list[i] != ' ') ++i;
        // The i > start test rejects the empty word that trailing spaces leave behind, which would
        // otherwise equal an empty cls.
        if (list.compare(start, i - start, cls) == 0 && i > start) return true;
    }
    return false;
}

// Text and comment nodes never match. Each condition also fails when the attribute it looks at is
// missing.
bool matches(const TestDom::Node& n, const SimpleSelector& sel) {
    if (n.kind != TestDom::Node::Kind::element) return false;
    if (!sel.tag.empty() && n.tag != sel.tag) return false;
    if (!sel.id.empty()) {
        const std::string* id = n.attribute("id");
        if (!id || *id != sel.id) return false;
    }
    for (const std::string& c : sel.classes) {
        const std::string* list = n.attribute("class");
        if (!list || !has_class(*list, c)) return false;
    }
    for (const auto& [name, value] : sel.attributes) {
        const std::string* v = n.attribute(name);
        if (!v || *v != value) return false;
    }
    return true;
}

// Visits the tree depth first, parents before their children, so matches come out in document
// order. The starting node itself is not tested.
void collect(const TestDom::Node& n, const SimpleSelector& sel, std::vector<const TestDom::Node*>& out,
             bool first_only) {
    for (const TestDom::Node* c : n.children) {
        // Checked before each child, which lets the recursion unwind without visiting more nodes
        // once a match is found.
        if (first_only && !out.empty()) return;
        if (matches(*c, sel)) out.push_back(c);
        collect(*c, sel, out, first_only);
    }
}

}  // namespace

// Null means that the attribute is absent; one set to "" gives a pointer to an empty string. The
// pointer is good only until the node's attributes change.
const std::string* TestDom::Node::attribute(std::string_view name) const {
    for (const auto& [k, v] : attributes)
        if (k == name) return &v;
    return nullptr;
}

// The root is registered under id 0, so that edits can address it before anything has been
// created. Nodes are allocated one by one, which keeps plain pointers to them valid as storage_
// grows.
TestDom::TestDom() {
    storage_.push_back(std::make_unique<Node>());
    root_ = storage_.back().get();
    root_->tag = "div";
    root_->attributes.emplace_back("id", "main");
    by_id_[0] = root_;
}

core::expected<void, std::string> TestDom::apply(const std::vector<std::uint8_t>& batch) {
    // The whole batch is decoded before the first edit is applied, so a malformed batch changes
    // nothing. An edit that fails later stops the batch, but the edits before it remain in effect.
    auto edits = decode_edit_batch(batch);
    if (!edits) return core::unexpected(edits.error());
    for (const Edit& e : *edits) {
        auto r = apply_one(e);
        if (!r) return core::unexpected(fmt::format("{}: {}", describe(e), r.error()));
    }
    return {};
}

// Only looks the node up: it stays in the id map and in the tree. Null means an unknown id.
TestDom::Node* TestDom::take(std::uint32_t id) {
    auto it = by_id_.find(id);
    return it == by_id_.end() ? nullptr : it->second;
}

// Keeps the two sides of the link in step: a node with a parent is listed in that parent's
// children. The node keeps its own children and its id, so it can be inserted again. Does nothing
// for a node without a parent.
void TestDom::detach(Node* node) {
    if (!node->parent) return;
    auto& siblings = node->parent->children;
    siblings.erase(std::find(siblings.begin(), siblings.end(), node));
    node->parent = nullptr;
}

// Forgets the ids of the whole subtree without unlinking or freeing anything; the nodes stay in
// storage_, so pointers still on the stack remain valid.
void TestDom::drop(Node* node) {
    for (Node* c : node->children) drop(c);
    // An id may have been given to a newer node in the meantime; the comparison keeps that node's
    // entry.
    if (node->id != 0 && by_id_[node->id] == node) by_id_.erase(node->id);
}

void TestDom::insert(Node* parent, std::size_t at, const std::vector<Node*>& nodes) {
    for (Node* n : nodes) detach(n);
    // Clamped only after detaching, because the moving nodes may come from this same parent.
    // Appending one of its three children passes at = 3, but two are left by now, so it goes in at
    // 2.
    at = std::min(at, parent->children.size());
    parent->children.insert(parent->children.begin() + static_cast<std::ptrdiff_t>(at), nodes.begin(), nodes.end());
    for (Node* n : nodes) n->parent = parent;
}

// Returns the top m nodes in the order they were pushed: from A, B, C with m = 2 come B, C, and A
// stays. When the stack is shorter than m, ok becomes false and the stack is left alone.
std::vector<TestDom::Node*> TestDom::pop(std::uint32_t m, bool& ok) {
    ok = m <= stack_.size();
    if (!ok) return {};
    std::vector<Node*> out(stack_.end() - m, stack_.end());
    stack_.resize(stack_.size() - m);
    return out;
}

// The namespace "style" and two special names are handled apart; everything else becomes a plain
// attribute. For style properties and plain attributes, a missing value means removal.
void TestDom::set_attribute(Node& node, const std::string& name, const std::string& ns,
                            const std::optional<std::string>& value) {
    // Changes an existing attribute in place and adds new ones at the end, so the printed order is
    // that in which they were first set.
    auto put = [&](const std::string& key, const std::optional<std::string>& v) {
        auto it =
            std::find_if(node.attributes.begin(), node.attributes.end(), [&](const auto& a) { return a.first == key; });
        if (!v) {
            if (it != node.attributes.end()) node.attributes.erase(it);
        } else if (it != node.attributes.end()) {
            it->second = *v;
        } else {
            node.attributes.emplace_back(key, *v);
        }
    };
    if (ns == "style") {
        auto it = std::find_if(node.style.begin(), node.style.end(), [&](const auto& p) { return p.first == name; });
        if (!value) {
            // Removing a property that is not set leaves the attribute's text as it was.
            if (it == node.style.end()) return;
            node.style.erase(it);
        } else if (it != node.style.end()) {
            it->second = *value;
        } else {
            node.style.emplace_back(name, *value);
        }
        // Prints the attribute anew from the declaration list. Removing the last property leaves
        // an empty style attribute, not none.
        put("style", style_text(node.style));
        return;
    }
    if (name == "dangerous_inner_html") {
        // Once set, this markup is printed in place of the children.
        node.inner_html = value.value_or("");
        return;
    }
    if (name == "initial_value") {
        // The default value: the "value" attribute of an input, the text of a textarea.
        if (node.tag == "input") put("value", value.value_or(""));
        if (node.tag == "textarea") {
            std::string escaped;
            // outer_html() prints inner_html as it stands, so the text has to be escaped here.
            escape(escaped, value.value_or(""), false);
            node.inner_html = escaped;
        }
        return;
    }
    const std::string key = serialised_name(name, ns, node.ns);
    // The style attribute keeps the text as set, until a property changes and the page writes
    // the whole declaration list again.
    if (key == "style" && ns.empty()) node.style = parse_style(value.value_or(""));
    put(key, value);
}

// Returns an error text for an unknown id, a short stack or a missing parent; apply() puts the
// description of the edit in front of it.
core::expected<void, std::string> TestDom::apply_one(const Edit& e) {
    // Makes a node, registers it under the edit's id and leaves it on the stack with no parent
    // until a placement edit pops it. If the id is already in use, it refers to the new node from
    // here on.
    auto fresh = [&](Node::Kind kind) -> Node& {
        storage_.push_back(std::make_unique<Node>());
        Node& n = *storage_.back();
        n.kind = kind;
        n.id = e.id;
        by_id_[e.id] = &n;
        stack_.push_back(&n);
        return n;
    };
    bool ok = true;
    switch (e.op) {
        case EditOp::push_root: {
            Node* n = take(e.id);
            if (!n) return core::unexpected(std::string("unknown node"));
            // The node stays where it is in the tree; it moves only when a placement edit pops it,
            // since insert() detaches it first.
            stack_.push_back(n);
            return {};
        }
        case EditOp::create_element: {
            Node& n = fresh(Node::Kind::element);
            n.tag = e.name;
            n.ns = e.ns;
            return {};
        }
        case EditOp::create_text:
            fresh(Node::Kind::text).text = e.value.value_or("");
            return {};
        case EditOp::create_placeholder:
            fresh(Node::Kind::comment).text = "placeholder";
            return {};
        case EditOp::append_children:
        case EditOp::insert_after:
        case EditOp::insert_before:
        case EditOp::replace_with: {
            Node* target = take(e.id);
            if (!target) return core::unexpected(std::string("unknown node"));
            std::vector<Node*> nodes = pop(e.count, ok);
            if (!ok) return core::unexpected(std::string("stack too short"));
            if (e.op == EditOp::append_children) {
                insert(target, target->children.size(), nodes);
                return {};
            }
            Node* parent = target->parent;
            if (!parent) return core::unexpected(std::string("node has no parent"));
            // Looks the anchor up at the time of the call, so it must run after the moving nodes
            // are detached and while the target is still listed. With children A, B, C, moving A
            // before C finds C at 1 instead of 2 and gives B, A, C.
            auto index = [&] {
                auto& s = parent->children;
                return static_cast<std::size_t>(std::find(s.begin(), s.end(), target) - s.begin());
            };
            // Detach the moving nodes first: one of them may stand before the anchor.
            if (e.op == EditOp::insert_before) {
                for (Node* n : nodes) detach(n);
                insert(parent, index(), nodes);
            } else if (e.op == EditOp::insert_after) {
                for (Node* n : nodes) detach(n);
                insert(parent, index() + 1, nodes);
            } else {
                for (Node* n : nodes) detach(n);
                // Taken before the target is detached, as the target could not be found
                // afterwards. The moving nodes were detached first so that drop() does not forget
                // their ids if they came from inside the target.
                std::size_t at = index();
                detach(target);
                drop(target);
                insert(parent, at, nodes);
            }
            return {};
        }
        case EditOp::remove: {
            Node* n = take(e.id);
            if (!n) return core::unexpected(std::string("unknown node"));
            detach(n);
            // Forgets the ids of the subtree, so later edits that name them fail as unknown nodes.
            // The detach edit below skips this step, and its node can still be pushed and inserted
            // again.
            drop(n);
            return {};
        }
        case EditOp::detach: {
            Node* n = take(e.id);
            if (!n) return core::unexpected(std::string("unknown node"));
            detach(n);
            return {};
        }
        case EditOp::set_attribute: {
            Node* n = take(e.id);
            if (!n) return core::unexpected(std::string("unknown node"));
            set_attribute(*n, e.name, e.ns, e.value);
            return {};
        }
        case EditOp::set_text: {
            Node* n = take(e.id);
            if (!n) return core::unexpected(std::string("unknown node"));
            n->text = e.value.value_or("");
            return {};
        }
        case EditOp::new_event_listener:
        case EditOp::remove_event_listener: {
            Node* n = take(e.id);
            if (!n) return core::unexpected(std::string("unknown node"));
            auto it = std::find_if(n->listeners.begin(), n->listeners.end(),
                                   [&](const auto& l) { return l.first == e.name; });
            // A node has at most one listener per event name; adding it again keeps the first
            // entry with its bubbles flag.
            if (e.op == EditOp::new_event_listener && it == n->listeners.end())
                n->listeners.emplace_back(e.name, e.bubbles);
            if (e.op == EditOp::remove_event_listener && it != n->listeners.end()) n->listeners.erase(it);
            return {};
        }
    }
    // Reached only for an op value that no case handles.
    return core::unexpected(std::string("unknown op"));
}

// Builds the markup recursively. Text and attribute values are escaped, while comment text and
// inner_html are copied as they are.
std::string TestDom::outer_html(const Node& n) const {
    std::string out;
    switch (n.kind) {
        case Node::Kind::text:
            escape(out, n.text, false);
            return out;
        case Node::Kind::comment:
            return "<!--" + n.text + "-->";
        case Node::Kind::element:
            break;
    }
    out += '<';
    out += n.tag;
    for (const auto& [name, value] : n.attributes) {
        out += ' ';
        out += name;
        out += "=\"";
        escape(out, value, true);
        out += '"';
    }
    out += '>';
    // Applies only without a namespace: "link" created with one is printed with its children and a
    // closing tag.
    if (n.ns.empty() && std::find(void_elements.begin(), void_elements.end(), n.tag) != void_elements.end()) return out;
    if (n.inner_html) {
        out += *n.inner_html;
    } else {
        for (const Node* c : n.children) out += outer_html(*c);
    }
    out += "</" + n.tag + ">";
    return out;
}

// Prints the root's children but not the root, so a new tree gives an empty string.
std::string TestDom::html() const {
    std::string out;
    for (const Node* c : root_->children) out += outer_html(*c);
    return out;
}

const TestDom::Node* TestDom::node(std::uint32_t id) const {
    auto it = by_id_.find(id);
    return it == by_id_.end() ? nullptr : it->second;
}

// Gives the first match in document order, or null. The node still belongs to this TestDom, and
// the root itself cannot be found.
const TestDom::Node* TestDom::query(std::string_view selector) const {
    std::vector<const Node*> out;
    collect(*root_, parse_selector(selector), out, true);
    return out.empty() ? nullptr : out.front();
}

std::vector<const TestDom::Node*> TestDom::query_all(std::string_view selector) const {
    std::vector<const Node*> out;
    collect(*root_, parse_selector(selector), out, false);
    return out;
}

}  // namespace reactive
