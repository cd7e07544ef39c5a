#pragma once
// Reading a TestRenderer's page in component tests: the text under a node, and whether an element
// carries a class.
#include <string>
#include <string_view>

#include "reactive/test_dom.hpp"

namespace test_support {

// Every text below `n`, in page order.
inline std::string text_of(const reactive::TestDom::Node& n) {
    if (n.kind == reactive::TestDom::Node::Kind::text) return n.text;
    std::string out;
    for (const reactive::TestDom::Node* c : n.children) out += text_of(*c);
    return out;
}

inline bool has_class(const reactive::TestDom::Node& n, std::string_view cls) {
    const std::string* c = n.attribute("class");
    return c && (" " + *c + " ").find(" " + std::string(cls) + " ") != std::string::npos;
}

}  // namespace test_support
