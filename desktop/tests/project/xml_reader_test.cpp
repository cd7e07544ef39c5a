// The pull reader under the project file: events in document order, raw attribute values, the
// well-formedness checks of a file that comes from outside.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/project/xml_reader.hpp"

namespace tolvane::engine::project {
namespace {

// "S:name a=v|E:name|T:text" for the events under the root, with the root's own.
std::string events(std::string_view doc) {
    // read_root has to come first: it passes over what stands before the root and returns the
    // root's start tag. That is why the root is written outside the loop, by name only, without
    // its attributes.
    XmlReader reader(doc);
    auto root = reader.read_root();
    if (!root) return "error: " + root.error().message;
    std::string out = "S:" + std::string(root->name);
    for (;;) {
        auto event = reader.next();
        // An error in the middle keeps the events already written, so "<p>\n  <q>" gives "S:p S:q
        // error: ..." and not the message alone.
        if (!event) return out + " error: " + event.error().message;
        switch (event->kind) {
            case XmlEventKind::StartTag:
                out += " S:" + std::string(event->name);
                // The raw text is written, with its references still in place: a value of x &amp;
                // y would show as exactly that.
                for (const auto& a : event->attributes) out += " " + std::string(a.name) + "=" + std::string(a.value.raw);
                break;
            case XmlEventKind::EndTag: out += " E:" + std::string(event->name); break;
            case XmlEventKind::Text: out += " T:" + std::string(event->text.raw); break;
            case XmlEventKind::EndOfDocument: return out;
        }
    }
}

TEST(XmlReader, EventsInDocumentOrder) {
    // The byte order mark, the declaration and the comment before the root give no events, nor do
    // the blanks between elements. <x/> gives both S and E, the comment and the instruction inside
    // <y> leave "t" as one text, and what follows </p> is not reported.
    EXPECT_EQ(events("\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- c --><p a='1' b=\"2\">\n  <x/>\n  <y>t<!--c--><?pi?></y>\n</p>\ntrailing"),
              "S:p S:x E:x S:y T:t E:y E:p");
    // The content of a CDATA section is text, so the <raw> in it opens no element.
    EXPECT_EQ(events("<p><![CDATA[<raw>]]></p>"), "S:p T:<raw> E:p");
}

TEST(XmlReader, AttributeValuesKeepLineBreaksAndTabs) {
    // The attribute normalization of the XML standard would turn these line breaks and the tab
    // into blanks. Here the value has to come back byte for byte, including the \r.
    XmlReader reader("<p text=\"a\nb\r\n\tc\" amp=\"x &amp; &#x41;&#66;\"/>");
    auto root = reader.read_root();
    ASSERT_TRUE(root);
    ASSERT_EQ(root->attributes.size(), 2u);
    EXPECT_EQ(*xml_value_to_string(root->attributes[0].value), "a\nb\r\n\tc");
    // Hexadecimal 41 is 65, "A", and decimal 66 is "B", so both forms of character reference are
    // covered.
    EXPECT_EQ(*xml_value_to_string(root->attributes[1].value), "x & AB");
    // The longest reference within reach of its ';'.
    XmlReader longest("<p a=\"&lt;&gt;&apos;&quot;&#00000000000065;\"/>");
    // The digits count towards that reach. With one more leading zero the same reference to "A" is
    // refused as having no closing ';', as in the cases of the next test.
    auto p = longest.read_root();
    ASSERT_TRUE(p) << p.error().message;
    EXPECT_EQ(*xml_value_to_string(p->attributes[0].value), "<>'\"A");
}

TEST(XmlReader, RefusesWhatIsNotWellFormed) {
    // Columns count from 1. A bad reference is reported at its '&', which in <p a="& is column 7,
    // while a repeated attribute or an unclosed start tag is reported at the tag's '<'. events
    // never calls xml_value_to_string, so these references are refused by the reader itself as it
    // reads.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", "XML error at line 1, column 1: the document has no root element"},
        {"<!-- only -->\n", "XML error at line 2, column 1: the document has no root element"},
        {"text<p/>", "XML error at line 1, column 1: text outside the root element"},
        {"<p a=\"1\" a=\"2\"/>", "XML error at line 1, column 1: attribute a appears twice in <p>"},
        {"<p a=\"&bogus;\"/>", "XML error at line 1, column 7: an unknown entity (only &lt; &gt; &amp; &apos; &quot; and character references are allowed)"},
        {"<p a=\"&amp\"/>", "XML error at line 1, column 7: a reference without its closing ';'"},
        {"<p a=\"&#000000000000065;\"/>", "XML error at line 1, column 7: a reference without its closing ';'"},
        {"<p a=\"&am;\"/>", "XML error at line 1, column 7: an unknown entity"},
        {"<p a=\"&;\"/>", "XML error at line 1, column 7: an unknown entity"},
        {"<p a=\"&#0;\"/>", "XML error at line 1, column 7: a character reference to a character XML does not allow"},
        {"<p a=\"&#x110000;\"/>", "XML error at line 1, column 7: a character reference beyond U+10FFFF"},
        {"<p>&lt</p>", "XML error at line 1, column 4: a reference without its closing ';'"},
        {"<p a=\"<\"/>", "XML error at line 1, column 7: '<' in the value of attribute a"},
        {"<p a=1/>", "XML error at line 1, column 6: the value of attribute a is not quoted"},
        {"<p a/>", "XML error at line 1, column 5: attribute a without '=' and a value"},
        {"<p a=\"1\"b=\"2\"/>", "XML error at line 1, column 9: expected a blank, '>' or '/>' in <p>"},
        {"<!DOCTYPE p [<!ENTITY e \"x\">]><p/>", "XML error at line 1, column 1: document type declarations are not allowed"},
        {"<p>\n<q></p>", "XML error at line 2, column 4: the end tag </p> does not match the start tag <q>"},
        {"<p>\n  <q>", "XML error at line 2, column 6: unexpected end of the document: the element <q> is not closed"},
        {"<p><!-- open", "XML error at line 1, column 4: a comment that is not closed"},
        {"<p", "XML error at line 1, column 1: the start tag <p> is not closed"},
        {"< p/>", "XML error at line 1, column 1: '<' not followed by an element name"},
    };
    for (const auto& [doc, message] : cases) {
        const auto result = events(doc);
        // A search and not a comparison, because events may stand before the message and some
        // cases give only the beginning of a longer one.
        EXPECT_NE(result.find(message), std::string::npos) << doc << "\n" << result;
    }
}

TEST(XmlReader, BoundsWhatAHostileDocumentCanCost) {
    // The root counts as the first level, so nested(3) is <p><d><d></d></d><after/></p>. <after/>
    // lies right under the root, behind the whole nest.
    const auto nested = [](std::size_t depth) {
        std::string doc = "<p>";
        for (std::size_t i = 1; i < depth; ++i) doc += "<d>";
        for (std::size_t i = 1; i < depth; ++i) doc += "</d>";
        return doc + "<after/></p>";
    };
    // Skipping passes over the deepest allowed content without recursion.
    const auto deep = nested(max_xml_depth);
    XmlReader reader(deep);
    ASSERT_TRUE(reader.read_root());
    // This takes the outermost <d>. skip_element then goes on past its matching end tag, so the
    // next event has to be <after/>.
    ASSERT_TRUE(reader.next());
    ASSERT_TRUE(reader.skip_element());
    auto after = reader.next();
    ASSERT_TRUE(after) << after.error().message;
    EXPECT_EQ(after->name, "after");
    EXPECT_NE(events(nested(max_xml_depth + 1)).find("elements are nested more than 1000 deep"), std::string::npos);

    std::string many = "<p>";
    // A million siblings stay at the second level, so the depth limit does not come into it.
    for (std::size_t i = 0; i < 1'000'000; ++i) many += "<a/>";
    many += "</p>";
    // Elements as such are not limited (records are, as the readers build them).
    XmlReader wide_reader(many);
    ASSERT_TRUE(wide_reader.read_root());
    // The loop stops at the end of the document or at the first error, and the assertion after it
    // tells the two apart.
    auto event = wide_reader.next();
    while (event && event->kind != XmlEventKind::EndOfDocument) event = wide_reader.next();
    ASSERT_TRUE(event) << event.error().message;

    // Many attributes in one tag: the repeat check stays fast.
    std::string wide = "<p";
    // Comparing each of the 100,000 names with those before it would take about five billion
    // comparisons. No time is measured here, so a slow check shows only as a slow test.
    for (int i = 0; i < 100'000; ++i) wide += " a" + std::to_string(i) + "=\"\"";
    wide += " a5=\"\"/>";
    EXPECT_NE(events(wide).find("attribute a5 appears twice"), std::string::npos);
}

TEST(XmlReader, NextSiblingTakesOnlyTheRunsName) {
    XmlReader reader("<p>\n  <a x=\"1\"/>\n  <a x=\"2\"/><b/>\n  text\n</p>");
    ASSERT_TRUE(reader.read_root());
    XmlEvent item;
    // True means that the next event was a start tag of this name and has been taken into item.
    EXPECT_EQ(reader.next_sibling("a", item), true);
    EXPECT_EQ(item.attributes[0].value.raw, "1");
    // Even <a x="1"/> gives an end tag, which has to be taken before the next sibling can be asked
    // for.
    EXPECT_EQ(reader.next()->kind, XmlEventKind::EndTag);
    // Another name, an end tag or text: not taken, and next() returns it.
    EXPECT_EQ(reader.next_sibling("b", item), false);
    EXPECT_EQ(reader.next_sibling("a", item), true);
    EXPECT_EQ(item.attributes[0].value.raw, "2");
    EXPECT_EQ(reader.next_sibling("a", item), false);  // the end tag of the second <a/>
    EXPECT_EQ(reader.next()->kind, XmlEventKind::EndTag);
    EXPECT_EQ(reader.next_sibling("a", item), false);
    EXPECT_EQ(reader.next_sibling("a", item), false);  // asked again: still <b/>, still kept
    EXPECT_EQ(reader.next()->name, "b");
    EXPECT_EQ(reader.next()->kind, XmlEventKind::EndTag);
    EXPECT_EQ(reader.next_sibling("a", item), false);
    // Text that next_sibling did not take comes back whole, with the line breaks and blanks around
    // the word.
    EXPECT_EQ(reader.next()->text.raw, "\n  text\n");
}

TEST(XmlReader, EmptyElementTagsSaySo) {
    // The flag is about how the tag is written. An end tag event follows <b/> all the same, so a
    // caller that acts on the flag still has that event to take.
    XmlReader reader("<p><list><b/><a x='1'/><!-- <a/> --><b>\n<a></a></b></list></p>");
    ASSERT_TRUE(reader.read_root());
    const auto list = reader.next();
    ASSERT_TRUE(list);
    EXPECT_FALSE(list->empty);
    EXPECT_EQ(reader.next()->empty, true);  // <b/>
    EXPECT_EQ(reader.next()->kind, XmlEventKind::EndTag);
    EXPECT_EQ(reader.next()->empty, true);  // <a x='1'/>
    EXPECT_EQ(reader.next()->kind, XmlEventKind::EndTag);
    // The <a/> inside the comment gives no event, so this is the third child of the list.
    EXPECT_EQ(reader.next()->empty, false);  // <b>
}

TEST(XmlReader, SameNameComparesEveryByte) {
    // For each length one byte at a time is changed, so a comparison that leaves out any position
    // fails. At length 0 the inner loop does not run, and only the empty name against itself and
    // against "x" is compared.
    for (std::size_t n = 0; n <= 24; ++n) {
        const std::string a(n, 'x');
        EXPECT_TRUE(same_name(a, std::string(n, 'x'))) << n;
        // A name that is only the beginning of the other is not the same name.
        EXPECT_FALSE(same_name(a, std::string(n + 1, 'x'))) << n;
        for (std::size_t i = 0; i < n; ++i) {
            auto b = a;
            b[i] = 'y';
            EXPECT_FALSE(same_name(a, b)) << n << " " << i;
        }
    }
}

TEST(XmlReader, ReferencesAreReplacedInValuesOfAnyLength) {
    // With the five bytes of "&amp;" the lengths 250, 251 and 252 make values of 255, 256 and 257
    // bytes, just below, at and just above 256.
    for (const std::size_t n : {0, 1, 15, 16, 250, 251, 252, 255, 256, 257, 1000}) {
        const std::string plain(n, 'x');
        // The second field says that the raw text holds references to replace. The test of plain
        // values passes false there.
        EXPECT_EQ(*xml_value_to_string({plain + "&amp;", true}), plain + "&") << n;
        // U+10FFFF is the highest character there is and takes four bytes in UTF-8. 233 is é and
        // takes two.
        EXPECT_EQ(*xml_value_to_string({"&lt;" + plain + "&#x10FFFF;&#233;", true}), "<" + plain + "\U0010FFFF\u00e9")
            << n;
        // A value converted by itself knows no place in a document, so this message has no line
        // and column, unlike those of the reader.
        EXPECT_EQ(xml_value_to_string({plain + "&bad;", true}).error().message,
                  "XML error: an unknown entity (only &lt; &gt; &amp; &apos; &quot; and character references are allowed)");
    }
    // Replacing into a string that held a longer text leaves only the new one.
    std::string out(300, 'y');
    ASSERT_TRUE(assign_xml_value(out, {"a&amp;b", true}));
    EXPECT_EQ(out, "a&b");
}

TEST(XmlReader, PlainValuesAreCopiedWhole) {
    // Every length around the string's own room, into an empty string, a shorter and a longer
    // text, and one whose room is large: each byte of the value, nothing of what was there.
    for (std::size_t n = 0; n <= 40; ++n) {
        std::string value(n, ' ');
        // The letters run from a to z and start again, so a byte copied to the wrong place shows
        // as a wrong letter.
        for (std::size_t i = 0; i < n; ++i) value[i] = static_cast<char>('a' + i % 26);
        std::string roomy(3, '#');
        roomy.reserve(300);
        for (const auto& before : {std::string(), std::string(3, '#'), std::string(20, '#'), roomy}) {
            auto out = before;
            if (before.capacity() >= 300) out.reserve(300);
            ASSERT_TRUE(assign_xml_value(out, {value, false}));
            EXPECT_EQ(out, value) << n << " after " << before.size();
        }
    }
}

TEST(XmlReader, LocalNames) {
    EXPECT_EQ(local_element_name("x:cue"), "cue");
    EXPECT_EQ(local_attribute_name("x:id"), "id");
    // Only other prefixes are dropped. Without this exception xml:lang would read as a plain lang,
    // and the declaration xmlns:x as an attribute named x.
    EXPECT_EQ(local_attribute_name("xml:lang"), "xml:lang");
    EXPECT_EQ(local_attribute_name("xmlns:x"), "xmlns:x");
}

}  // namespace
}  // namespace tolvane::engine::project
