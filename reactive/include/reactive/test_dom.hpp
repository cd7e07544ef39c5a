#pragma once
// An in-memory page: applies edit batches the way the page interpreter does and prints the
// result as the browser would serialise it, so component tests can compare HTML text.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/expected.hpp"
#include "reactive/edits.hpp"

namespace reactive {

class TestDom {
public:
    struct Node {
        enum class Kind : std::uint8_t { element, text, comment };
        Kind kind = Kind::element;
        std::uint32_t id = 0;
        std::string tag;
        std::string ns;
        // In the order first set, by the name the browser prints ("xlink:href", lower case on
        // HTML elements).
        std::vector<std::pair<std::string, std::string>> attributes;
        std::vector<std::pair<std::string, std::string>> style;  // style properties, in order
        std::optional<std::string> inner_html;
        std::string text;
        std::vector<std::pair<std::string, bool>> listeners;  // name, bubbles
        Node* parent = nullptr;
        std::vector<Node*> children;

        const std::string* attribute(std::string_view name) const;
    };

    TestDom();

    // Applies one batch; an error leaves the ops before it applied.
    core::expected<void, std::string> apply(const std::vector<std::uint8_t>& batch);

    // The root element's inner HTML.
    std::string html() const;
    std::string outer_html(const Node& node) const;

    const Node* node(std::uint32_t id) const;
    // How many nodes the page knows by id, in the document or detached (a dropped subtree leaves
    // none behind).
    std::size_t node_count() const { return by_id_.size(); }
    Node& root() { return *root_; }
    // The first element in document order that matches a simple selector: "tag", ".class",
    // "#id", "[name=value]", or a tag followed by any of those ("button.flat").
    const Node* query(std::string_view selector) const;
    std::vector<const Node*> query_all(std::string_view selector) const;

private:
    core::expected<void, std::string> apply_one(const Edit& edit);
    Node* take(std::uint32_t id);
    void detach(Node* node);
    void set_attribute(Node& node, const std::string& name, const std::string& ns,
                       const std::optional<std::string>& value);
    void insert(Node* parent, std::size_t at, const std::vector<Node*>& nodes);
    std::vector<Node*> pop(std::uint32_t m, bool& ok);
    void drop(Node* node);

    std::vector<std::unique_ptr<Node>> storage_;
    std::unordered_map<std::uint32_t, Node*> by_id_;
    std::vector<Node*> stack_;
    Node* root_ = nullptr;
};

}  // namespace reactive
