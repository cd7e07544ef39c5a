#pragma once
// The indenting writer of project files: the declaration on the first line, every tag on a line
// of its own, two spaces per nesting level, line feeds only and no final line break. Attribute
// values are escaped (& < > " ' become entity references); every other character, line breaks
// and tabs included, is written unchanged.
#include <string>
#include <string_view>

namespace tolvane::engine::project {

class XmlWriter {
public:
    // `capacity`: the room reserved for the whole text at once.
    explicit XmlWriter(std::size_t capacity = 1 << 16);

    // A start tag is opened, given its attributes, then closed as a parent or as an empty element.
    void open(std::string_view name);
    void attribute(std::string_view name, std::string_view text);  // escaped
    void attribute_raw(std::string_view name, std::string_view text);  // already in its final form
    void close_parent();
    void close_empty();
    void end(std::string_view name);

    std::string take() && { return std::move(out_); }

private:
    void new_line();

    std::string out_;
    int depth_ = 0;
};

// `text` escaped for an attribute value.
void append_escaped(std::string& out, std::string_view text);

}  // namespace tolvane::engine::project
