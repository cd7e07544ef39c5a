/*
 * Checks how a snapshot text from the desk becomes records and how these are merged into a
 * SnapshotStore. The helpers build documents from cue texts and boil a store down to short
 * strings, so that tables of cases can compare order, names and writes. Writes are told by marks:
 * a test takes write_mark before a step and compares it afterwards. Two routes have to agree:
 * parse_snapshot and apply_snapshot_text, which are given each text by itself, and SnapshotReader,
 * which is kept from one document to the next.
 */
#include "web_remote/snapshot.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace web_remote {
namespace {

// A cue as the desk writes it: playing from a fixed start, or stopped.
std::string cue(const std::string& id, const std::string& name, bool playing = false) {
    // The id and name are pasted in unescaped, so they must already be valid inside a JSON string.
    return "{\"id\":\"" + id + "\",\"number\":1,\"name\":\"" + name + "\",\"text\":\"\",\"playing\":" +
           (playing ? "true,\"started_at_epoch_ms\":1700000000000" : "false,\"started_at_epoch_ms\":0") +
           ",\"length_ms\":5000,\"finished\":false,\"pinned\":false,\"group\":"
           "\"\"}";
}

// Puts the given texts into the list as they are, so a caller can also pass something that is no
// cue, such as "17". The selected index is not held to the number of cues: one test passes 3 with
// a single cue.
std::string doc(const std::vector<std::string>& cues, std::uint64_t selected = 0) {
    std::string out = "{\"cues\":[";
    for (std::size_t i = 0; i < cues.size(); ++i) out += (i ? "," : "") + cues[i];
    return out + "],\"selected_cue\":" + std::to_string(selected) +
           ",\"go_select_seq\":0,\"settings\":{\"multiplay\":false,\"select_next_"
           "cue_on_play\":true},"
           "\"outputs\":[{\"id\":\"o1\",\"name\":\"Main\",\"volume\":null}],"
           "\"timecodes\":[{\"id\":\"t1\",\"name\":\"LTC\",\"fps\":29."
           "97002997002997,\"nominal\":30,"
           "\"drop_frame\":true,\"anchor\":[1200,1700000000000]}],"
           "\"utc_offset_secs\":7200,\"groups\":[{\"id\":\"g1\",\"name\":"
           "\"Band\",\"color\":4}]}";
}

// Keeps the store's order, so a move shows: "a=A b=B" becomes "b=B a=A".
std::string names(const SnapshotStore& store) {
    std::string out;
    for (const auto& c : store.peek().cues) out += (out.empty() ? "" : " ") + c.id + "=" + c.name;
    return out;
}

// Which cue entries the merge wrote: "rows 1 2", "whole list" or "nothing".
std::string cue_writes(const SnapshotStore& store, std::uint64_t mark) {
    const auto cues = cues_lens(store);
    if (cues.write_mark() == mark) return "nothing";
    const auto entries = cues.entries_written_since(mark);
    // No entry list means the write cannot be put down to single rows, which is what the merge
    // test expects when cues are added, removed or moved.
    if (!entries) return "whole list";
    std::string out = "rows";
    for (auto i : *entries) out += " " + std::to_string(i);
    return out;
}

TEST(Snapshot, ReadsEveryMemberAsTheDeskWritesIt) {
    const auto s = parse_snapshot(doc({cue("c1", "Intro", true)}, 0));
    ASSERT_TRUE(s) << s.error();
    ASSERT_EQ(s->cues.size(), 1u);
    EXPECT_EQ(s->cues[0], (RemoteCue{"c1", 1, "Intro", "", true, 1700000000000, 5000, false, false, ""}));
    EXPECT_TRUE(s->settings.select_next_cue_on_play);
    // A null volume has to stay apart from a number, so it reads as nullopt and not as 0.
    EXPECT_EQ(s->outputs.at(0), (RemoteOutput{"o1", "Main", std::nullopt}));
    // The document's decimal 29.97002997002997 has to compare equal to the quotient 30000.0 /
    // 1001.0.
    EXPECT_EQ(s->timecodes.at(0),
              (RemoteTimecode{"t1", "LTC", 30000.0 / 1001.0, 30, true, TimecodeAnchor{1200, 1700000000000}}));
    EXPECT_EQ(s->utc_offset_secs, 7200);
    EXPECT_EQ(s->groups.at(0), (RemoteGroup{"g1", "Band", 4}));
}

TEST(Snapshot, MergeWritesOnlyWhatChanged) {
    struct Case {
        const char* what;
        std::vector<std::string> before;
        std::string after;
        const char* names;
        const char* writes;
    };
    const Case cases[] = {
        {"same document", {cue("a", "A"), cue("b", "B")}, doc({cue("a", "A"), cue("b", "B")}), "a=A b=B", "nothing"},
        {"renamed", {cue("a", "A"), cue("b", "B")}, doc({cue("a", "A"), cue("b", "Bee")}), "a=A b=Bee", "rows 1"},
        {"started playing",
         {cue("a", "A"), cue("b", "B")},
         doc({cue("a", "A", true), cue("b", "B")}),
         "a=A b=B",
         "rows 0"},
        {"added", {cue("a", "A")}, doc({cue("a", "A"), cue("b", "B")}), "a=A b=B", "whole list"},
        {"removed", {cue("a", "A"), cue("b", "B")}, doc({cue("b", "B")}), "b=B", "whole list"},
        {"moved", {cue("a", "A"), cue("b", "B")}, doc({cue("b", "B"), cue("a", "A")}), "b=B a=A", "whole list"},
        {"emptied by {}", {cue("a", "A")}, "{}", "", "whole list"},
    };
    for (const bool through_reader : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (through_reader ? ", through the reader" : ""));
            SnapshotStore store;
            // A fresh reader for each case, but the same one for both texts, so the second is read
            // by a reader that has already seen the first.
            SnapshotReader reader;
            const auto apply = [&](const std::string& text) {
                return through_reader ? reader.apply(store, text) : apply_snapshot_text(store, text);
            };
            ASSERT_TRUE(apply(doc(c.before)));
            // Taken after the first apply, so that filling the empty store does not count as a
            // write of the case.
            const auto mark = cues_lens(store).write_mark();
            const auto applied = apply(c.after);
            ASSERT_TRUE(applied) << applied.error();
            EXPECT_EQ(names(store), c.names);
            EXPECT_EQ(cue_writes(store, mark), c.writes);
        }
    }
}

// Whatever came before, the reader gives what a whole read gives: the same records, or the same
// error; a refused document leaves nothing behind that a later one could be read against.
TEST(Snapshot, TheReaderReadsEachDocumentAsAWholeReadDoes) {
    const std::string a = cue("a", "A");
    const std::string b = cue("b", "B");
    const std::string good = doc({a, b});
    // Swaps the first match only. The text looked for must occur, as replace throws when find
    // comes back with npos.
    auto replaced = [&](std::string t, const std::string& from, const std::string& to) {
        t.replace(t.find(from), from.size(), to);
        return t;
    };
    const std::string sequence[] = {
        good,
        good,
        doc({a, cue("b", "B", true)}),
        doc({cue("b", "B", true), a}),
        doc({a}),
        doc({}),
        doc({a, b, cue("c", "C")}),
        " \n{ \"cues\" : [ " + a + " ,\t" + b + " ] " + good.substr(good.find("],") + 1) + " \r\n",
        replaced(good, "\"name\":\"B\"", "\"name\":\"B \\\" ] } [ {\""),
        replaced(good, "\"name\":\"B\"", "\"name\":7"),
        good,
        replaced(good, "\"name\":\"A\"", "\"name\":\"A\",\"name\":\"Again\""),
        replaced(good, "{\"cues\":", "{\"\\u0063ues\":"),
        replaced(good, "{\"cues\":[", "{\"cues\":[],\"cues\":["),
        replaced(good, "\"selected_cue\":0", "\"selected_cue\":\"0\""),
        replaced(good, "],\"selected_cue\"", ",],\"selected_cue\""),
        replaced(good, "],\"selected_cue\"", "] x,\"selected_cue\""),
        good + "x",
        replaced(good, "\"utc_offset_secs\":7200", "\"utc_offset_secs\":[7200"),
        doc({a, "17", b}),
        "{}",
        good,
        good.substr(0, good.size() / 2),
        "{\"cues\":[" + a,
        good,
    };
    SnapshotReader reader;
    for (const std::string& text : sequence) {
        SCOPED_TRACE(text);
        const auto whole = parse_snapshot(text);
        const auto read = reader.parse(text);
        // The message is built only on a mismatch, where exactly one side failed; it prints the
        // error of that side.
        ASSERT_EQ(read.has_value(), whole.has_value()) << (whole ? read.error() : whole.error());
        if (whole) EXPECT_EQ(*read, *whole);
        else EXPECT_EQ(read.error(), whole.error());
    }
}

TEST(Snapshot, UnchangedMembersAreNotWritten) {
    SnapshotStore store;
    ASSERT_TRUE(apply_snapshot_text(store, doc({cue("a", "A")}, 0)));
    const auto root = store.lens();
    // The root's mark also counts writes outside the cue list: selected_cue going from 0 to 3
    // moves it by one.
    const auto mark = root.write_mark();
    ASSERT_TRUE(apply_snapshot_text(store, doc({cue("a", "A")}, 0)));
    EXPECT_EQ(root.write_mark(), mark);
    ASSERT_TRUE(apply_snapshot_text(store, doc({cue("a", "A")}, 3)));
    EXPECT_EQ(root.write_mark(), mark + 1);  // selected_cue alone
}

// An object without members is accepted, whereas one with cues but no selected_cue is refused in
// the next test.
TEST(Snapshot, EmptyObjectIsAnEmptyShow) {
    const auto s = parse_snapshot("{}");
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(*s, RemoteSnapshot{});
}

TEST(Snapshot, RefusesMalformedDocumentsAndKeepsTheStore) {
    struct Case {
        std::string text;
        const char* error;
    };
    const std::string good = doc({cue("a", "A")});
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string t = good;
        t.replace(t.find(from), from.size(), to);
        return t;
    };
    // Errors name the path to the member first, with list indexes from 0. The large numbers sit
    // just past a limit: 4294967296 is one more than 32 unsigned bits hold, 2147483648 one more
    // than 32 signed bits. Putting a 1 in front of the groups makes entry 0 the culprit.
    const Case cases[] = {
        {"", "snapshot: not well-formed JSON"},
        {"{\"cues\":[", "snapshot: not well-formed JSON"},
        {"[]", "snapshot: not an object"},
        {"{\"cues\":[]}", "selected_cue: missing"},
        {replaced("\"id\":\"a\"", "\"id\":7"), "cues[0].id: not a string"},
        {replaced("\"number\":1", "\"number\":-1"), "cues[0].number: not an unsigned integer"},
        {replaced("\"number\":1", "\"number\":4294967296"), "cues[0].number: out of range"},
        {replaced("\"playing\":false", "\"playing\":0"), "cues[0].playing: not a boolean"},
        {replaced("\"length_ms\":5000", "\"length_ms\":5.5"), "cues[0].length_ms: not an unsigned integer"},
        {"{\"cues\":{}}", "cues: not an array"},
        {replaced("\"settings\":{\"multiplay\":false,\"select_next_cue_on_play\":"
                  "true}",
                  "\"settings\":[]"),
         "settings: not an object"},
        {replaced("\"settings\":{\"multiplay\":false,", "\"settings\":{"), "settings.multiplay: missing"},
        {replaced("\"volume\":null", "\"volume\":\"1\""), "outputs[0].volume: not a number"},
        {replaced("\"anchor\":[1200,1700000000000]", "\"anchor\":[1200]"),
         "timecodes[0].anchor: not null or a [frame, unix_ms] pair"},
        {replaced("\"utc_offset_secs\":7200", "\"utc_offset_secs\":2147483648"),
         "utc_offset_secs: not a signed integer in range"},
        {replaced("\"groups\":[", "\"groups\":[1,"), "groups[0]: not an object"},
    };
    for (const bool through_reader : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.text + (through_reader ? ", through the reader" : ""));
            SnapshotStore store;
            SnapshotReader reader;
            const auto apply = [&](const std::string& text) {
                return through_reader ? reader.apply(store, text) : apply_snapshot_text(store, text);
            };
            // The store is filled first, so a refused text that cleared or half overwrote it would
            // show.
            ASSERT_TRUE(apply(good));
            // A copy, not a reference into the store; otherwise the later comparison would hold
            // the store against itself.
            const auto before = store.peek();
            const auto mark = store.lens().write_mark();
            const auto applied = apply(c.text);
            ASSERT_FALSE(applied);
            EXPECT_EQ(applied.error(), c.error);
            EXPECT_EQ(store.peek(), before);
            // Equal contents alone would miss a write that put the same value back.
            EXPECT_EQ(store.lens().write_mark(), mark);
        }
    }
}

}  // namespace
}  // namespace web_remote
