/*
 * Builds the whole text by appending to one string, with the nesting depth as the only other
 * state, so calls must come in document order. A tag stays unfinished after `open` so that
 * attributes can be appended to it; `close_parent` then finishes it and deepens the indent, while
 * `close_empty` leaves the depth alone. Each `close_parent` needs a later `end`, to which the
 * caller passes the element's name again because no stack of names is kept.
 */
#include "engine/project/xml_writer.hpp"

#include <algorithm>
#include <array>

namespace tolvane::engine::project {

XmlWriter::XmlWriter(std::size_t capacity) {
    out_.reserve(capacity);
    out_ += R"(<?xml version="1.0" encoding="utf-8"?>)";
}

void XmlWriter::new_line() {
    // The break comes before a tag, not after it, which is why the text ends without one. At depth
    // 2 this writes a line feed and four spaces.
    out_.push_back('\n');
    out_.append(static_cast<std::size_t>(depth_) * 2, ' ');
}

void XmlWriter::open(std::string_view name) {
    new_line();
    out_.push_back('<');
    out_.append(name);
}

namespace {
// Appends ` name="` and `room` more bytes, and returns where those begin.
char* open_attribute(std::string& out, std::string_view name, std::size_t room) {
    const auto at = out.size();
    // The 3 counts the space, the equals sign and the opening quote: name `id` with room 5 grows
    // the string by 10. The closing quote is not included, so `attribute_raw` asks for one byte
    // more and `attribute` pushes its own.
    out.resize(at + name.size() + 3 + room);
    // Taken only after the resize, which may move the buffer.
    char* p = out.data() + at;
    *p++ = ' ';
    p = std::copy(name.begin(), name.end(), p);
    *p++ = '=';
    *p++ = '"';
    return p;
}
}  // namespace

void XmlWriter::attribute(std::string_view name, std::string_view text) {
    open_attribute(out_, name, 0);
    append_escaped(out_, text);
    out_.push_back('"');
}

void XmlWriter::attribute_raw(std::string_view name, std::string_view text) {
    char* p = open_attribute(out_, name, text.size() + 1);
    p = std::copy(text.begin(), text.end(), p);
    *p = '"';
}

void XmlWriter::close_parent() {
    out_.push_back('>');
    ++depth_;
}

void XmlWriter::close_empty() { out_.append("/>"); }

void XmlWriter::end(std::string_view name) {
    // Lowered before the new line, so the end tag lines up with its start tag.
    --depth_;
    new_line();
    out_.append("</");
    out_.append(name);
    out_.push_back('>');
}

void append_escaped(std::string& out, std::string_view text) {
    static constexpr auto escaped = [] {
        std::array<bool, 256> table{};
        for (const unsigned char c : std::string_view("&<>\"'")) table[c] = true;
        return table;
    }();
    // Start of the run not yet copied. For `a<b` the loop appends `a` and `&lt;` and sets this to
    // 2, and the last append adds `b`.
    std::size_t plain = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed.
        if (!escaped[static_cast<unsigned char>(text[i])]) continue;
        const char* entity;
        switch (text[i]) {
            case '&': entity = "&amp;"; break;
            case '<': entity = "&lt;"; break;
            case '>': entity = "&gt;"; break;
            case '"': entity = "&quot;"; break;
            case '\'': entity = "&apos;"; break;
            default: continue;
        }
        out.append(text.substr(plain, i - plain));
        out.append(entity);
        plain = i + 1;
    }
    out.append(text.substr(plain));
}

}  // namespace tolvane::engine::project
