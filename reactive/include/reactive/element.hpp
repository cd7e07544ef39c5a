#pragma once
// The element tree a component renders: elements with attributes, listeners and children, text,
// placeholders, shared sub-trees and components. Trees are plain values built fresh on each
// render; the runtime compares them with what it mounted last time and writes the difference.
//
// Attribute rules the page follows (see edits.hpp):
// - a text value sets the attribute; a flag sets it to "true" when set and removes it when not
//   ("disabled" is present only while true);
// - the namespace "style" sets one style property (`style:left`);
// - "initial_value" sets the form control's default value, "dangerous_inner_html" the node's
//   inner HTML, "value", "checked" and "selected" also the live property;
// - a name given twice on one element is one attribute: the later value wins, in the place of
//   the first, except "class", whose values join with a space (cls("a").cls("b") is "a b").
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "reactive/event.hpp"

namespace reactive {

inline constexpr std::string_view svg_namespace = "http://www.w3.org/2000/svg";
inline constexpr std::string_view style_namespace = "style";

struct VNode;
class ComponentNode;

using AttributeValue = std::variant<std::string, bool>;

struct Attribute {
    std::string name;
    std::string ns;
    AttributeValue value;
    // Set once when the element is created and never compared again.
    bool is_static = false;

    // The text the page receives, or none when the attribute must be absent.
    std::optional<std::string> page_value() const {
        if (const bool* flag = std::get_if<bool>(&value)) {
            if (*flag) return std::string("true");
            return std::nullopt;
        }
        return std::get<std::string>(value);
    }
};

struct Listener {
    std::string name;  // DOM event name without "on": "click", "mounted", ...
    EventHandler handler;
};

struct ElementNode {
    std::string tag;
    std::string ns;
    std::vector<Attribute> attributes;
    std::vector<Listener> listeners;
    std::vector<VNode> children;
    // How many keyed children that leave this element stay out of the document, alive, for their
    // key to come back (see ElementBuilder::keep_removed).
    std::uint32_t keep_removed = 0;
};

struct TextNode {
    std::string text;
};

// An empty node that stands in for a child that is off, so later siblings never shift.
struct PlaceholderNode {};

// A sub-tree handed around as a value (a component's output, a child element in props). Two
// shared nodes are the same when they point at the same tree.
struct SharedNode {
    std::shared_ptr<const VNode> node;
};

struct VNode {
    std::variant<ElementNode, TextNode, PlaceholderNode, SharedNode, std::shared_ptr<ComponentNode>> content;
    std::optional<std::string> key;
};

// What a component returns: a tree, or a render error that shows as nothing.
class Element {
public:
    Element() = default;
    Element(VNode node) : node_(std::make_shared<const VNode>(std::move(node))) {}  // NOLINT
    static Element failed(std::string message) {
        Element e;
        e.error_ = std::move(message);
        return e;
    }

    const std::shared_ptr<const VNode>& node() const { return node_; }
    const std::string& error() const { return error_; }
    bool ok() const { return node_ != nullptr; }

    // Child elements compare by identity of the rendered tree, not by structure.
    friend bool operator==(const Element& a, const Element& b) { return a.node_ == b.node_; }

    // The node to mount: the tree itself, or a placeholder when there is none.
    VNode as_child() const {
        if (!node_) return VNode{PlaceholderNode{}, {}};
        return VNode{SharedNode{node_}, node_->key};
    }

private:
    std::shared_ptr<const VNode> node_;
    std::string error_;
};

// Builder used by components: el("div").cls("row").attr("title", t).on("click", f).child(...)
class ElementBuilder {
public:
    explicit ElementBuilder(std::string tag, std::string ns = {}) {
        node_.tag = std::move(tag);
        node_.ns = std::move(ns);
    }

    ElementBuilder& attr(std::string name, std::string value) & {
        return add({std::move(name), {}, std::move(value), false});
    }
    ElementBuilder& attr(std::string name, const char* value) & { return attr(std::move(name), std::string(value)); }
    ElementBuilder& attr(std::string name, bool present) & { return add({std::move(name), {}, present, false}); }
    // An attribute that never changes after creation.
    ElementBuilder& static_attr(std::string name, std::string value) & {
        return add({std::move(name), {}, std::move(value), true});
    }
    ElementBuilder& attr_ns(std::string name, std::string ns, std::string value) & {
        return add({std::move(name), std::move(ns), std::move(value), false});
    }
    // An attribute that is absent when the value is none (absent differs from empty).
    ElementBuilder& attr_opt(std::string name, std::optional<std::string> value) & {
        if (value) attr(std::move(name), std::move(*value));
        return *this;
    }
    ElementBuilder& cls(std::string value) & { return attr("class", std::move(value)); }
    ElementBuilder& style(std::string property, std::string value) & {
        return attr_ns(std::move(property), std::string(style_namespace), std::move(value));
    }
    ElementBuilder& initial_value(std::string value) & { return attr("initial_value", std::move(value)); }
    ElementBuilder& inner_html(std::string html) & { return attr("dangerous_inner_html", std::move(html)); }
    ElementBuilder& key(std::string k) & {
        key_ = std::move(k);
        return *this;
    }
    ElementBuilder& on(std::string event, EventHandler handler) & {
        node_.listeners.push_back({std::move(event), std::move(handler)});
        return *this;
    }
    // Keyed children that leave are taken out of the document but kept, components and page
    // nodes alive, up to `count` of them (the oldest go first); a key that comes back puts its
    // child back as it was, brought up to the new render. For a list that scrolls back and
    // forth: the page makes and collects no nodes for the rows it showed a moment ago.
    ElementBuilder& keep_removed(std::uint32_t count) & {
        node_.keep_removed = count;
        return *this;
    }
// GCC 12 warns, once this is inlined at -O2 and above, that moving a VNode (as the children's
// vector does when it grows) reads the shared_ptr inside the variant's storage uninitialized: the
// move reads only the alternative the index names, which is always initialised, so the report is
// false (GCC's known misreport of std::variant moves) and silenced here only.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
    ElementBuilder& child(VNode node) & {
        node_.children.push_back(std::move(node));
        return *this;
    }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    ElementBuilder& child(const Element& element) & { return child(element.as_child()); }
    ElementBuilder& child(ElementBuilder& builder) & { return child(builder.build()); }
    ElementBuilder& child(ElementBuilder&& builder) & { return child(builder.build()); }
    ElementBuilder& text(std::string t) & { return child(VNode{TextNode{std::move(t)}, {}}); }
    ElementBuilder& children(std::vector<VNode> nodes) & {
        for (VNode& n : nodes) node_.children.push_back(std::move(n));
        return *this;
    }

    // Rvalue forms so a chain can start from a temporary.
    template <class... A>
    ElementBuilder&& attr(A&&... a) && {
        return std::move(attr(std::forward<A>(a)...));
    }
    template <class... A>
    ElementBuilder&& static_attr(A&&... a) && {
        return std::move(static_attr(std::forward<A>(a)...));
    }
    template <class... A>
    ElementBuilder&& attr_ns(A&&... a) && {
        return std::move(attr_ns(std::forward<A>(a)...));
    }
    template <class... A>
    ElementBuilder&& attr_opt(A&&... a) && {
        return std::move(attr_opt(std::forward<A>(a)...));
    }
    ElementBuilder&& cls(std::string v) && { return std::move(cls(std::move(v))); }
    ElementBuilder&& style(std::string p, std::string v) && { return std::move(style(std::move(p), std::move(v))); }
    ElementBuilder&& initial_value(std::string v) && { return std::move(initial_value(std::move(v))); }
    ElementBuilder&& inner_html(std::string v) && { return std::move(inner_html(std::move(v))); }
    ElementBuilder&& key(std::string k) && { return std::move(key(std::move(k))); }
    ElementBuilder&& on(std::string e, EventHandler h) && { return std::move(on(std::move(e), std::move(h))); }
    ElementBuilder&& keep_removed(std::uint32_t count) && { return std::move(keep_removed(count)); }
    template <class C>
    ElementBuilder&& child(C&& c) && {
        return std::move(child(std::forward<C>(c)));
    }
    ElementBuilder&& text(std::string t) && { return std::move(text(std::move(t))); }
    ElementBuilder&& children(std::vector<VNode> n) && { return std::move(children(std::move(n))); }

    VNode build() { return VNode{std::move(node_), std::move(key_)}; }
    operator VNode() && { return build(); }             // NOLINT
    operator Element() && { return Element(build()); }  // NOLINT

private:
    // A name given twice is one attribute: the page keeps the last value set while the diff
    // compares attributes by position, so a repeat would leave stale values behind. The later
    // value replaces the earlier one in its place; class values join with a space instead.
    ElementBuilder& add(Attribute a) {
        for (Attribute& old : node_.attributes) {
            if (old.name != a.name || old.ns != a.ns) continue;
            const auto* joined = std::get_if<std::string>(&old.value);
            const auto* more = std::get_if<std::string>(&a.value);
            if (a.name == "class" && a.ns.empty() && joined && more && !joined->empty()) {
                if (!more->empty()) old.value = *joined + ' ' + *more;
            } else {
                old.value = std::move(a.value);
            }
            old.is_static = old.is_static && a.is_static;
            return *this;
        }
        node_.attributes.push_back(std::move(a));
        return *this;
    }
    ElementNode node_;
    std::optional<std::string> key_;
};

inline ElementBuilder el(std::string tag) { return ElementBuilder(std::move(tag)); }
inline ElementBuilder svg_el(std::string tag) { return ElementBuilder(std::move(tag), std::string(svg_namespace)); }
inline VNode text(std::string t) { return VNode{TextNode{std::move(t)}, {}}; }
inline VNode placeholder() { return VNode{PlaceholderNode{}, {}}; }

}  // namespace reactive
