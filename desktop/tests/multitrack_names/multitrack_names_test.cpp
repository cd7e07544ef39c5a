// The naming and matching rules of the Add Multitrack Cue window, as plain functions: short names
// for new outputs, the words of names, word scores, matching tracks to outputs with its ties, the
// stems, the option lists and the waiting DeZuVodo sets.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "engine/project/ops/multitrack_names.hpp"

namespace {

namespace ops = tolvane::engine::project_ops;
namespace state = tolvane::engine::state;
using Names = std::vector<std::string>;

// Lets a case write its list of names as one string. A text without "; " gives a list of one name,
// and a text that ends in "; " gives an empty last name.
std::vector<std::string> split_names(const std::string& joined) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const auto at = joined.find("; ", start);
        // For the last piece at is npos, and npos - start is still larger than what is left, so
        // substr stops at the end of the string.
        out.push_back(joined.substr(start, at - start));
        if (at == std::string::npos) return out;
        start = at + 2;
    }
}

// A part can only be shared between several names: both "Take 3" and "Band 2024-06-01" go because
// the two names carry them, while the lone "Kick_Take 2" keeps its take. "Kick; Kick" and "01; 02"
// come back unchanged, since dropping their shared parts or numbers would leave nothing of them.
TEST(ShortenTrackNames, DropsCodesNumbersAndSharedParts) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"Ch01_Kick In_03", "Kick In"},
        {"Ch01_Kick In_03; Ch02_Snare Top_03", "Kick In; Snare Top"},
        {"Gig_Kick; Gig_Snare; Gig_Bass DI", "Kick; Snare; Bass DI"},
        {"Drums_OH L; Drums_OH R", "OH L; OH R"},
        {"Band 2024-06-01_Kick_Take 3; Band 2024-06-01_Snare_Take 3", "Kick; Snare"},
        {"2024-05-01 Kick", "Kick"},
        {"Kick_Take 2", "Kick Take 2"},
        {"Track 12; Track 13", "Track 12; Track 13"},
        {"Audio 1-01", "Audio 1"},
        {"Bass.DI.take2", "Bass DI"},
        {"Mic3; Mic4", "Mic3; Mic4"},
        {"Kick; Kick", "Kick; Kick"},
        {"01; 02", "01; 02"},
        {"Vox (Lead) [T3]", "Vox  Lead   T3"},
        // Shared parts compare with full Unicode lower-casing; letters are Unicode letters.
        {"ÜBER_Gitarre; über_Bass", "Gitarre; Bass"},
    };
    // The result is joined again before it is compared, so a failure prints the whole list of
    // names beside the input.
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(fmt::format("{}", fmt::join(ops::shorten_track_names(split_names(in)), "; ")), out) << in;
    }
    // As many names out as in, the empty name staying empty.
    EXPECT_EQ(ops::shorten_track_names({"", "Kick", ""}), (Names{"", "Kick", ""}));
    // Checked on the list itself, because joined text looks the same for no names and for one
    // empty name.
    EXPECT_TRUE(ops::shorten_track_names({}).empty());
}

TEST(PlannedTrackNames, StemsOfTheSourcesShortenedOnRequest) {
    const std::vector<std::pair<std::string, std::string>> stems{
        {"/rec/take.01.wav", "take.01"}, {"/rec/mix.", "mix"},     {"/rec/.hidden", ".hidden"},
        {"/rec/", ""},                   {"/rec/..", ""},          {"Ch 03", "Ch 03"},
        {"/rec/bad\xff name.wav", "bad\xEF\xBF\xBD name"},
    };
    // Only the last extension goes, so "take.01.wav" keeps its ".01". A name that starts with its
    // only dot is all stem, and a path ending in a separator or ".." has none. The byte FF is not
    // valid UTF-8 and comes back as the three bytes of U+FFFD.
    for (const auto& [path, stem] : stems) EXPECT_EQ(ops::track_stem(path), stem) << path;
    const std::vector<ops::PlannedTrack> one{{"/rec/take.01.wav", "o1", "Main"}};
    // The same track with and without shortening: the plain stem is "take.01", and shortening then
    // drops the number at its end.
    EXPECT_EQ(ops::planned_track_names(one, false), Names{"take.01"});
    EXPECT_EQ(ops::planned_track_names(one, true), Names{"take"});
}

// The number is cut from the end of each word, not just from the end of the name: "Tom2_Floor"
// gives "tom". A word that is all ASCII digits has nothing left and is dropped, so "123" has no
// words, while "2a" stays because its digit is not at the end.
TEST(MatchWords, LowerCasedLettersAndDigitsWithoutTrailingNumbers) {
    const std::vector<std::pair<std::string, Names>> cases{
        {"Tom2_Floor", {"tom", "floor"}},
        {"OH_L", {"oh", "l"}},
        {"Vox2 Lead", {"vox", "lead"}},
        {"Kick In_03", {"kick", "in"}},
        {"123", {}},
        {"ÜBER-Straße", {"über", "straße"}},
        {"Ch٣ 2a", {"ch٣", "2a"}},  // an Arabic-Indic digit is a digit, not a trailing ASCII one
        {"", {}},
    };
    for (const auto& [name, words] : cases) EXPECT_EQ(ops::match_words(name), words) << name;
}

TEST(CommonWords, ExactOrLowerCasedWithRepetitions) {
    const std::vector<Names> lists{{"Gig", "kick", "gig"}, {"gig", "snare", "Gig"}};
    // Exact comparison keeps "Gig" and "gig" apart, and the result follows the order of the first
    // list, not the second.
    EXPECT_EQ(ops::common_words(lists), (Names{"Gig", "gig"}));
    // Lower-cased, each list holds "gig" twice, so the shared word is returned twice as well.
    EXPECT_EQ(ops::common_lowercase_tokens(lists), (Names{"gig", "gig"}));
    EXPECT_EQ(ops::common_lowercase_tokens({{"ÜBER"}, {"über"}}), Names{"über"});
    EXPECT_TRUE(ops::common_words({{"a", "b"}}).empty()) << "one list shares nothing";
    EXPECT_TRUE(ops::common_lowercase_tokens({}).empty());
}

// An abbreviation needs its letters in order within the longer word, and three times the longer
// length must reach five times the shorter: gtr in guitar gives 18 ≥ 15. An edit is one letter
// added, dropped or replaced, or two neighbours swapped. In these cases it counts from five
// letters in the shorter word, so bass / base scores 0 and vocal / vocals 1.
TEST(WordMatchScore, EqualAbbreviationOrOneEdit) {
    struct Case {
        const char* a;
        const char* b;
        int score;
    };
    const std::vector<Case> cases{
        {"kick", "kick", 2}, {"gtr", "guitar", 1}, {"guitar", "gtr", 1},  {"vocal", "vocals", 1},
        {"snare", "sanre", 1}, {"snare", "snore", 1}, {"snare", "sn", 1},   // 3·5 ≥ 5·2, in order
        {"kik", "kick", 0},     // 3·4 < 5·3
        {"vox", "voc", 0},      // too short for an edit
        {"k", "kick", 0},       // a one-character word never matches another
        {"bass", "base", 0},    {"snare", "nares", 0}, {"gtr", "tgr", 0},
        {"über", "übers", 0},   {"ühmm", "ü", 0},      {"straße", "strasse", 0},
        {"gitarre", "gitare", 1}, {"snare", "snaer", 1},  {"guitar", "gitar", 1},  {"snare", "sxarx", 0},
        {"abcdef", "abcfed", 0},  {"snares", "snare", 1},
    };
    // Lengths count characters, not bytes. In UTF-8 "über" has five bytes, so by bytes über /
    // übers would be long enough for an edit, and ü / ühmm would pass as an abbreviation with 15 ≥
    // 10.
    for (const auto& c : cases) EXPECT_EQ(ops::word_match_score(c.a, c.b), c.score) << c.a << " / " << c.b;
}

// The expected values are zero-based positions in the outputs, one per track. Two tracks may get
// the same output, as both "Kick" tracks do. In the "Band Kick" case each output matches one word
// exactly, and "Band" wins the tie because it has one word against two.
TEST(MatchOutputs, BestScoreThenNumberThenFewerWordsThenEarlier) {
    using Positions = std::vector<std::optional<std::size_t>>;
    struct Case {
        const char* name;
        Names tracks;
        Names outputs;
        Positions expect;
    };
    const std::vector<Case> cases{
        {"plain names", {"Kick", "Snare", "Gtr"}, {"Snare", "Guitar", "Kick"}, {2, 0, 1}},
        {"no words or no score gets none", {"123", "Flute"}, {"Kick", "Snare"}, {std::nullopt, std::nullopt}},
        {"the equal last number wins a tie", {"Tom 2"}, {"Tom 1", "Tom 2", "Tom 3"}, {1}},
        {"no number match: fewer words, then earlier", {"Tom"}, {"Tom Floor", "Tom", "Tom"}, {1}},
        {"equal in everything: the earlier", {"Vox 3"}, {"Vox 1", "Vox 2"}, {0}},
        // Words every track has are ignored: "band" would otherwise tie both outputs.
        {"shared track words ignored", {"Band Kick", "Band Snare"}, {"Band Snare", "Kick"}, {1, 0}},
        // Words every output has are ignored too: only "flute" is left, which no output has.
        {"shared output words ignored", {"Stage Flute"}, {"Stage A", "Stage B"}, {std::nullopt}},
        {"a track of shared output words only keeps them", {"Stage"}, {"Stage A", "Stage B"}, {0}},
        {"a track of shared words only keeps them", {"Kick", "Kick"}, {"Snare", "Kick"}, {1, 1}},
        {"one track ignores nothing", {"Band Kick"}, {"Band", "Kick In"}, {0}},
        {"no outputs", {"Kick"}, {}, {std::nullopt}},
    };
    for (const auto& c : cases) EXPECT_EQ(ops::match_outputs(c.tracks, c.outputs), c.expect) << c.name;
}

TEST(OutputChoices, DefaultPositionAndInsertedOptions) {
    tolvane::engine::project::Project p;
    EXPECT_EQ(ops::default_output(p), (ops::OutputChoice{"", ""})) << "no outputs";
    for (auto [id, name] : {std::pair{"a", "Main"}, std::pair{"b", "Monitor"}}) {
        tolvane::engine::Output o;
        o.id = id;
        o.name = name;
        p.outputs.push_back(o);
    }
    p.settings.defaultoutput = "b";
    EXPECT_EQ(ops::default_output(p), (ops::OutputChoice{"b", "Monitor"}));
    // A default that names no output of the project falls back to the first output.
    p.settings.defaultoutput = "deleted";
    EXPECT_EQ(ops::default_output(p), (ops::OutputChoice{"a", "Main"}));

    const auto choices = ops::output_choices(p);
    EXPECT_EQ(ops::output_at_position(choices, 1), (ops::OutputChoice{"b", "Monitor"}));
    // Two outputs fill positions 0 and 1, so position 2 is past the end and stands for a new
    // output, as having no position does.
    EXPECT_EQ(ops::output_at_position(choices, 2), ops::new_output_choice());
    EXPECT_EQ(ops::output_at_position(choices, std::nullopt), ops::new_output_choice());

    const std::vector<ops::OutputChoice> options{{"a", "A"}, {"b", "B"}, {"b", "B again"}};
    const std::vector<ops::OutputChoice> extra{{"x", "X"}, {"y", "Y"}};
    using Choices = std::vector<ops::OutputChoice>;
    // Two options carry the value "b"; the extra ones go in after the first of them and keep their
    // own order.
    EXPECT_EQ(ops::insert_output_options(options, "b", extra),
              (Choices{{"a", "A"}, {"b", "B"}, {"x", "X"}, {"y", "Y"}, {"b", "B again"}}));
    EXPECT_EQ(ops::insert_output_options(options, "", extra),
              (Choices{{"x", "X"}, {"y", "Y"}, {"a", "A"}, {"b", "B"}, {"b", "B again"}}));
}

TEST(PendingMultitrackFiles, TakesOffTheFirstEqualSetOnly) {
    state::AppStore store{state::GlobalStore{}, state::Services{}};
    using Set = std::vector<std::filesystem::path>;
    const Set set{"/rec/a.wav", "/rec/b.wav"};
    store.field(&state::GlobalStore::pending_multitrack_files, state::StoreField::pending_multitrack_files)
        .write({Set{"/rec/a.wav"}, set, Set{"/other.wav"}, Set{"/rec//a.wav", "/rec/b.wav"}});
    // The queue also holds a set with just one of the two files, which must stay: whole lists are
    // compared. The equal set with the doubled separator comes later and survives this first call.
    ops::remove_pending_multitrack_files(store, set);
    EXPECT_EQ(store.peek().pending_multitrack_files,
              (std::vector<Set>{Set{"/rec/a.wav"}, Set{"/other.wav"}, Set{"/rec//a.wav", "/rec/b.wav"}}));
    // Paths compare by component: a doubled separator is the same path.
    ops::remove_pending_multitrack_files(store, set);
    EXPECT_EQ(store.peek().pending_multitrack_files, (std::vector<Set>{Set{"/rec/a.wav"}, Set{"/other.wav"}}));
    // This file was part of the removed set, but a set of it alone was never queued.
    ops::remove_pending_multitrack_files(store, Set{"/rec/b.wav"});
    EXPECT_EQ(store.peek().pending_multitrack_files.size(), 2u) << "no equal set: nothing removed";
}

}  // namespace
