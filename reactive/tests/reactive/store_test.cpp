/*
 * Checks which readers a write to a store reaches. Lenses name parts of one Project by path, and
 * effects that count their runs read through them. After each write the tests flush the effects
 * and compare the counts, so they catch both missed and needless notifications. Batches and write
 * marks are tested on the same store layout.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reactive/effect.hpp"
#include "reactive/memo.hpp"
#include "reactive/store.hpp"

namespace {

struct Cue {
    std::string name;
    int number = 0;
};
struct Project {
    std::string title;
    std::vector<Cue> cues;
};

// Counts the runs of an effect that reads one part of the store.
struct Reader {
    int runs = 0;
    // The effect's body holds a pointer to this Reader, so a Reader has to stay where it was
    // built; a copy would leave the counting with the old object.
    reactive::Effect effect;
    template <class Read>
    explicit Reader(Read read) : effect([this, read] {
        ++runs;
        read();
    }) {}
};

struct StoreTest : ::testing::Test {
    reactive::Store<Project> store{Project{"Show", {{"Intro", 1}, {"Storm", 2}, {"Bows", 3}}}};
    // The number given to field() is that field's step in the path: title is 0 and cues is 1,
    // which makes the third cue {1, 2}.
    reactive::Lens<std::string> title = store.lens().field(&Project::title, 0);
    reactive::Lens<std::vector<Cue>> cues = store.lens().field(&Project::cues, 1);
};

TEST_F(StoreTest, WriteNotifiesThePathItsAncestorsAndDescendantsOnly) {
    Reader whole([&] { (void)store.read(); });
    Reader title_reader([&] { (void)title.read(); });
    Reader list([&] { (void)cues.read(); });
    Reader row0([&] { (void)cues.at(0).read(); });
    Reader row1_name([&] { (void)cues.at(1).field(&Cue::name, 0).read(); });
    Reader row1_number([&] { (void)cues.at(1).field(&Cue::number, 1).read(); });
    reactive::flush_effects();

    struct Case {
        const char* what;
        std::function<void()> write;
        // Extra runs expected from this write alone, in the order of the readers list below.
        std::vector<int> runs;  // whole, title, list, row0, row1 name, row1 number
    };
    // The cases run in order on one store, so each starts from what the earlier ones left. Writing
    // the name of row 1 reaches the row's ancestors but not its sibling number, while writing the
    // whole row reaches both fields. The last case writes back an equal value and still notifies.
    const std::vector<Case> cases = {
        {"row 1 name", [&] { cues.at(1).field(&Cue::name, 0).write("Rain"); }, {1, 0, 1, 0, 1, 0}},
        {"row 1", [&] { cues.at(1).write(Cue{"Wind", 7}); }, {1, 0, 1, 0, 1, 1}},
        {"list insert", [&] { cues.update([](auto& v) { v.insert(v.begin(), Cue{"Pre", 0}); }); }, {1, 0, 1, 1, 1, 1}},
        {"title", [&] { title.write("Matinee"); }, {1, 1, 0, 0, 0, 0}},
        {"unchanged row 0", [&] { cues.at(0).write(cues.at(0).peek()); }, {1, 0, 1, 1, 0, 0}},
    };
    std::vector<Reader*> readers{&whole, &title_reader, &list, &row0, &row1_name, &row1_number};
    for (const auto& c : cases) {
        std::vector<int> before;
        // Each reader already ran in the first flush, so only the difference from here counts.
        for (auto* r : readers) before.push_back(r->runs);
        c.write();
        reactive::flush_effects();
        std::vector<int> delta;
        for (std::size_t i = 0; i < readers.size(); ++i) delta.push_back(readers[i]->runs - before[i]);
        EXPECT_EQ(delta, c.runs) << c.what;
    }
    // "Pre" went in at the front and pushed "Intro" from row 0 to row 1; a lens follows the index,
    // not the cue.
    EXPECT_EQ(cues.at(1).field(&Cue::name, 0).peek(), "Intro") << "the insert shifted the rows";
}

TEST_F(StoreTest, OneUpdateOfSeveralFieldsNotifiesOnce) {
    Reader row([&] {
        (void)cues.at(0).field(&Cue::name, 0).read();
        (void)cues.at(0).field(&Cue::number, 1).read();
    });
    reactive::flush_effects();
    // Both fields change inside one update, so the row's effect is queued once: one run from the
    // first flush and one from this.
    cues.at(0).update([](Cue& c) {
        c.name = "Overture";
        c.number = 10;
    });
    EXPECT_EQ(reactive::flush_effects(), 1u);
    EXPECT_EQ(row.runs, 2);
}

// A pass that writes every entry is one change for a reader of the whole list: a memo over it
// computes once when the outermost batch ends, not once per write, and sees every write then.
TEST_F(StoreTest, ABatchOfWritesTellsEachReaderOnceWhenItEnds) {
    int computes = 0;
    reactive::Memo<int> total([&] {
        ++computes;
        // Reads the title as well as the list, so that a batch writing both could trigger it
        // twice. At the start it gives 4 for "Show" plus 1 + 2 + 3, which is 10.
        int sum = static_cast<int>(title.read().size());
        cues.with([&](const std::vector<Cue>& list) {
            for (const Cue& c : list) sum += c.number;
        });
        return sum;
    });
    Reader list([&] { (void)cues.read(); });
    Reader title_reader([&] { (void)title.read(); });
    // Reads the name of an entry whose number alone gets written, so it must stay quiet.
    Reader sibling([&] { (void)cues.at(2).field(&Cue::name, 0).read(); });
    reactive::flush_effects();
    const std::uint64_t mark = cues.write_mark();
    {
        // Held until the closing brace. The inner batches end once a round, but they must not tell
        // anyone while this one is open.
        auto outer = store.batch();
        title.write("");
        for (int round = 0; round < 3; ++round) {
            auto inner = cues.batch();
            for (std::size_t i = 0; i < 3; ++i) cues.at(i).field(&Cue::number, 1).write(10 * (round + 1));
        }
        EXPECT_EQ(computes, 1) << "nothing is told before the outermost batch ends";
        // The numbers are already written, but the memo has not been told and still gives its old
        // value.
        EXPECT_EQ(total.peek(), 10);
    }
    EXPECT_EQ(computes, 2) << "a memo that read two written parts computes once";
    // The title is now empty and each of the three numbers is 30, so the total is 0 + 90.
    EXPECT_EQ(total.peek(), 90);
    EXPECT_EQ(reactive::flush_effects(), 2u) << "the list's and the title's readers run, once each";
    EXPECT_EQ(list.runs, 2);
    EXPECT_EQ(title_reader.runs, 2);
    EXPECT_EQ(sibling.runs, 1) << "a part nobody wrote is not told";
    // Nine writes hit three entries; each index is listed once, in ascending order.
    EXPECT_EQ(cues.entries_written_since(mark), (std::vector<std::size_t>{0, 1, 2}));
    cues.at(0).field(&Cue::number, 1).write(0);
    EXPECT_EQ(computes, 3) << "after the batch, writes tell their readers at once again";
}

TEST_F(StoreTest, MissingEntryReadsAsNoneAndLensesCompareByStoreAndPath) {
    // Making a lens to a missing entry is allowed. Only the access decides: exists() is false,
    // try_read() gives nullopt and write() throws.
    auto far = cues.at(10);
    EXPECT_FALSE(far.exists());
    EXPECT_EQ(far.try_read(), std::nullopt);
    EXPECT_THROW(far.write(Cue{}), std::out_of_range);
    EXPECT_EQ(cues.at(2), cues.at(2));
    EXPECT_FALSE(cues.at(2) == cues.at(1));
    // The path is the same as that of cues, so only the store can make the two lenses differ.
    reactive::Store<Project> other;
    EXPECT_FALSE(other.lens().field(&Project::cues, 1) == cues);
    EXPECT_EQ(cues.at(2).path(), (reactive::Path{1, 2}));
}

TEST_F(StoreTest, EntriesWrittenSinceAMarkNameTheWrittenEntriesOrNoneForAWholeListWrite) {
    using Entries = std::optional<std::vector<std::size_t>>;
    struct Case {
        const char* what;
        std::function<void()> writes;
        // An empty list means no entry was written. nullopt means the entries cannot be named, so
        // a caller has to treat the whole list as changed.
        Entries entries;
    };
    const std::vector<Case> cases = {
        {"nothing", [] {}, std::vector<std::size_t>{}},
        {"fields of two entries, one twice",
         [&] {
             cues.at(2).field(&Cue::name, 0).write("Rain");
             cues.at(0).write(Cue{"Pre", 0});
             cues.at(2).field(&Cue::number, 1).write(9);
         },
         std::vector<std::size_t>{0, 2}},
        {"elsewhere in the store", [&] { title.write("Matinee"); }, std::vector<std::size_t>{}},
        {"an entry, then an insert", [&] {
             cues.at(1).write(Cue{"Wind", 7});
             // The insert moves entries, so naming entry 1 alone would no longer be enough and the
             // answer becomes nullopt.
             cues.update([](auto& v) { v.push_back(Cue{"Encore", 4}); });
         }, std::nullopt},
        {"the whole record", [&] { store.update([](Project&) {}); }, std::nullopt},
        {"more writes than remembered", [&] {
             // All the writes go to entry 0, but there are more of them than the store keeps, so
             // it gives up on naming entries instead of returning a partial list.
             for (int i = 0; i < 100; ++i) cues.at(0).field(&Cue::number, 1).write(i);
         }, std::nullopt},
    };
    for (const auto& c : cases) {
        // A fresh mark for each case keeps the writes of earlier cases out of its answer.
        const std::uint64_t mark = cues.write_mark();
        c.writes();
        EXPECT_EQ(cues.entries_written_since(mark), c.entries) << c.what;
    }
}

}  // namespace
