/*
 * Turns file and output names into words and compares them, so that imported tracks get short
 * names and find their outputs. Shortening cuts each name into tokens and pieces, looks for the
 * parts that the whole list shares, and builds every name from what is left. Matching cuts names
 * into lower-case words, sets aside the words common to one side, and scores the remaining track
 * words against the output words. Text is cut and compared as code points, and goes back to UTF-8
 * for results and for the lists of shared words. Only the removal of a pending file set writes to
 * the store.
 */
#include "engine/project/ops/multitrack_names.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <charconv>
#include <limits>

#include "engine/project/audio_files.hpp"
#include "engine/project/ops/add_files.hpp"

namespace tolvane::engine::project_ops {

namespace fs = std::filesystem;
using Text = std::u32string;  // code points

namespace {

// Accepts any bytes: an ill-formed sequence becomes a replacement character instead of ending the
// loop, so later steps need no error path. Reserving one code point per byte is an upper bound.
Text decode(std::string_view text) {
    Text out;
    out.reserve(text.size());
    std::int32_t i = 0;
    const auto length = static_cast<std::int32_t>(text.size());
    while (i < length) {
        UChar32 c = 0;
        U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), i, length, c);
        // U8_NEXT has already moved i past what it read, and reports an ill-formed sequence as a
        // negative c.
        out.push_back(c < 0 ? U'\uFFFD' : static_cast<char32_t>(c));
    }
    return out;
}

// The reserve is only a lower bound here, since one code point takes one to four bytes.
std::string encode(const Text& text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) {
        std::uint8_t bytes[4];
        std::int32_t n = 0;
        UBool error = false;
        U8_APPEND(bytes, n, 4, static_cast<UChar32>(c), error);
        // U8_APPEND sets error for a value UTF-8 cannot carry, such as a surrogate; that value is
        // left out and the rest of the text goes on.
        if (!error) out.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(n));
    }
    return out;
}

bool is_ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool is_letter(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC); }
// Characters with any Unicode numeric type count too, so "½" stays inside a word, while
// match_words strips only ASCII digits from a word's end.
bool is_word_character(char32_t c) {
    return is_letter(c) || is_ascii_digit(c) ||
           u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}
bool is_space(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }

Text trim(const Text& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && is_space(text[begin])) ++begin;
    while (end > begin && is_space(text[end - 1])) --end;
    // For text that is all blanks, begin has reached end, and the result is empty.
    return text.substr(begin, end - begin);
}

template <class Cut>
std::vector<Text> split(const Text& text, Cut cut) {
    // Starting with one part means the result is never empty: n cuts give n + 1 parts, and
    // neighbouring or outer cuts give empty ones ("a--b" gives "a", "", "b"). Callers drop the
    // empty parts themselves.
    std::vector<Text> parts(1);
    for (char32_t c : text) {
        if (cut(c)) {
            parts.emplace_back();
        } else {
            parts.back().push_back(c);
        }
    }
    return parts;
}

// Must lower-case the same way as common_lowercase_tokens, because short_name looks the result up
// in the lists built there.
std::string lower(const Text& text) { return project::unicode_lower(encode(text)); }

bool contains(const std::vector<std::string>& list, const std::string& word) {
    return std::find(list.begin(), list.end(), word) != list.end();
}

// The tokens of a name: brackets become blanks, cut at "_" and ".", trimmed, empty ones dropped.
std::vector<Text> name_tokens(const std::string& name) {
    Text text = decode(name);
    for (char32_t& c : text) {
        // A blank does not cut a token, so "Kick (In)" stays one token. The double blank left
        // inside it gives an empty word, which short_name skips when it joins words.
        if (c == U'(' || c == U')' || c == U'[' || c == U']' || c == U'{' || c == U'}') c = U' ';
    }
    std::vector<Text> tokens;
    for (const Text& part : split(text, [](char32_t c) { return c == U'_' || c == U'.'; })) {
        Text trimmed = trim(part);
        if (!trimmed.empty()) tokens.push_back(std::move(trimmed));
    }
    return tokens;
}

// A word such as Ch01, T3 or Mic4: a letter and a digit in one word.
bool mixes_letters_and_digits(const Text& word) {
    // The order of the two does not matter: "2nd" counts as a code just as "Ch01" does, while "03"
    // and "Kick" do not.
    return std::any_of(word.begin(), word.end(), is_letter) && std::any_of(word.begin(), word.end(), is_ascii_digit);
}

// The pieces of a name: tokens holding a mic or channel code are dropped whole, the others cut at
// "-".
std::vector<Text> name_pieces(const std::vector<Text>& tokens) {
    std::vector<Text> pieces;
    for (const Text& token : tokens) {
        const auto words = split(token, [](char32_t c) { return c == U'-' || is_space(c); });
        // One coded word takes the whole token with it: "Ch01-Kick" yields no piece, though "Kick"
        // alone would pass. A name that loses all its pieces this way is handled by the token
        // fallback in short_name.
        if (std::any_of(words.begin(), words.end(), mixes_letters_and_digits)) continue;
        // Blanks do not cut here, so "Lead Vox-Dry" gives "Lead Vox" and "Dry", and a piece is
        // later compared with the shared ones as a whole phrase.
        for (const Text& part : split(token, [](char32_t c) { return c == U'-'; })) {
            Text trimmed = trim(part);
            if (!trimmed.empty()) pieces.push_back(std::move(trimmed));
        }
    }
    return pieces;
}

std::vector<std::string> encoded(const std::vector<Text>& list) {
    std::vector<std::string> out;
    out.reserve(list.size());
    for (const Text& t : list) out.push_back(encode(t));
    return out;
}

// Tries in turn the words of the unshared pieces, the first unshared token, the first token, and
// the name itself. The result is therefore empty only when `name` is empty.
std::string short_name(const std::string& name, const std::vector<Text>& tokens, const std::vector<Text>& pieces,
                       const std::vector<std::string>& shared_pieces, const std::vector<std::string>& shared_tokens) {
    Text kept;
    for (const Text& piece : pieces) {
        if (contains(shared_pieces, lower(piece))) continue;
        // Counts the non-empty words of this piece, dropped ones included, and starts again at 0
        // for the next piece. "2 Kick 10 2024" gives "Kick 10": 2 leads, 10 is short and not
        // first, 2024 is too long.
        std::size_t index = 0;
        for (const Text& word : split(piece, is_space)) {
            if (word.empty()) continue;
            const bool number = std::all_of(word.begin(), word.end(), is_ascii_digit);
            // A leading or long number is a track number or part of a date; "Take 2" keeps its 2.
            if (!number || (index > 0 && word.size() <= 2)) {
                if (!kept.empty()) kept.push_back(U' ');
                kept += word;
            }
            ++index;
        }
    }
    if (!kept.empty()) return encode(kept);
    // No tokens means the name held only separators, brackets and blanks; it is returned
    // unchanged.
    if (tokens.empty()) return name;
    // Reached when every piece was shared, coded or a dropped number. "Ch01_Mix" and "Ch02_Mix"
    // share the piece "mix", so they become "Ch01" and "Ch02" here.
    for (const Text& token : tokens) {
        if (!contains(shared_tokens, lower(token))) return encode(token);
    }
    // Every token is shared, as with two equal names, so the results can be equal as well.
    return encode(tokens.front());
}

// The last run of ASCII digits as a 32-bit number; none without one or when it is too large.
std::optional<std::uint32_t> last_number(std::string_view name) {
    // Works on bytes without decoding, because no byte of a multi-byte UTF-8 character falls in
    // the ASCII digit range. "Tom 2 take 014" gives 14.
    std::size_t end = name.size();
    while (end > 0 && !(name[end - 1] >= '0' && name[end - 1] <= '9')) --end;
    if (end == 0) return std::nullopt;
    std::size_t begin = end;
    while (begin > 0 && name[begin - 1] >= '0' && name[begin - 1] <= '9') --begin;
    std::uint32_t value = 0;
    auto [ptr, error] = std::from_chars(name.data() + begin, name.data() + end, value);
    if (error != std::errc() || ptr != name.data() + end) return std::nullopt;
    return value;
}

// Whether the characters of `shorter` occur in `longer` in order.
bool in_order_within(const Text& shorter, const Text& longer) {
    // Taking the earliest match for each character is enough, since it leaves the most of `longer`
    // for the others. "gtr" is found in "guitar" at g, t and r.
    std::size_t at = 0;
    for (char32_t c : longer) {
        if (at < shorter.size() && shorter[at] == c) ++at;
    }
    return at == shorter.size();
}

// Whether the optimal-string-alignment distance is at most 1: the words are equal, or one
// insertion, deletion, substitution or swap of two neighbouring characters apart.
bool within_one_edit(const Text& a, const Text& b) {
    const Text& shorter = a.size() <= b.size() ? a : b;
    const Text& longer = a.size() <= b.size() ? b : a;
    if (longer.size() - shorter.size() > 1) return false;
    std::size_t i = 0;
    while (i < shorter.size() && shorter[i] == longer[i]) ++i;
    // The loop stops at the end of `shorter`, so i can equal the longer length only when both
    // lengths are the same.
    if (i == longer.size()) return true;  // equal
    // The extra character must sit at i, so the rest is compared with `longer` moved on by one.
    // For "vocal" and "vocals", i is 5 and both rests are empty, which counts as equal.
    if (shorter.size() < longer.size()) return std::equal(shorter.begin() + i, shorter.end(), longer.begin() + i + 1);
    // Same length: one substitution, or one swap of neighbours.
    if (std::equal(shorter.begin() + i + 1, shorter.end(), longer.begin() + i + 1)) return true;
    // The first test keeps the reads at i + 1 and the iterators at i + 2 in range. "snaer" and
    // "snare" differ first at 3, where e and r are crossed over.
    return i + 1 < shorter.size() && shorter[i] == longer[i + 1] && shorter[i + 1] == longer[i] &&
           std::equal(shorter.begin() + i + 2, shorter.end(), longer.begin() + i + 2);
}

}  // namespace

OutputChoice new_output_choice() { return {std::string(import_new_output), ""}; }

std::vector<PlannedTrack> plan_tracks(const std::vector<fs::path>& files, const OutputChoice& choice) {
    std::vector<PlannedTrack> out;
    out.reserve(files.size());
    for (const auto& file : files) out.push_back({file, choice.id, choice.label});
    return out;
}

OutputChoice default_output(const project::Project& project) {
    for (const auto& output : project.outputs) {
        if (output.id == project.settings.defaultoutput) return {output.id, output.name};
    }
    // Also taken when the setting holds an id that no output has. With no outputs the result has
    // an empty id, which is not the new-output choice.
    if (!project.outputs.empty()) return {project.outputs.front().id, project.outputs.front().name};
    return {};
}

std::vector<OutputChoice> output_choices(const project::Project& project) {
    // The order must stay that of the project: a position that match_outputs finds among the same
    // outputs' names can then be handed to output_at_position.
    std::vector<OutputChoice> out;
    out.reserve(project.outputs.size());
    for (const auto& output : project.outputs) out.push_back({output.id, output.name});
    return out;
}

OutputChoice output_at_position(const std::vector<OutputChoice>& choices, std::optional<std::size_t> position) {
    if (position && *position < choices.size()) return choices[*position];
    return new_output_choice();
}

std::vector<OutputChoice> insert_output_options(const std::vector<OutputChoice>& options, std::string_view key,
                                                const std::vector<OutputChoice>& extra) {
    std::vector<OutputChoice> out = options;
    auto at = std::find_if(out.begin(), out.end(), [&](const OutputChoice& o) { return o.id == key; });
    // `at` is searched in the copy because insert needs an iterator into `out` itself.
    auto where = at == out.end() ? out.begin() : std::next(at);
    out.insert(where, extra.begin(), extra.end());
    return out;
}

std::string track_stem(const fs::path& path) {
    const std::string name = path.filename().native();
    if (name.empty() || name == "." || name == "..") return {};
    // Only the last dot cuts, so "Kick.01.wav" gives "Kick.01"; a dot at position 0 cuts nothing.
    const auto dot = name.rfind('.');
    const std::string_view stem = dot == std::string::npos || dot == 0 ? std::string_view(name)
                                                                        : std::string_view(name).substr(0, dot);
    // The round trip leaves well-formed UTF-8 as it is and makes sure that the name passed on is
    // well-formed.
    return encode(decode(stem));
}

std::vector<std::string> planned_track_names(const std::vector<PlannedTrack>& tracks, bool shorten) {
    std::vector<std::string> stems;
    stems.reserve(tracks.size());
    for (const auto& track : tracks) stems.push_back(track_stem(track.source));
    // All stems go in together, because what counts as shared depends on the whole list.
    return shorten ? shorten_track_names(stems) : stems;
}

// Example: "Ch01_Kick In_03" and "Ch02_Snare_03" have the pieces "Kick In", "03" and "Snare",
// "03". "03" is shared, so the names become "Kick In" and "Snare".
std::vector<std::string> shorten_track_names(const std::vector<std::string>& names) {
    std::vector<std::vector<Text>> tokens;
    std::vector<std::vector<Text>> pieces;
    tokens.reserve(names.size());
    pieces.reserve(names.size());
    for (const auto& name : names) {
        tokens.push_back(name_tokens(name));
        pieces.push_back(name_pieces(tokens.back()));
    }
    std::vector<std::string> shared_pieces;
    std::vector<std::string> shared_tokens;
    // A single name shares nothing; measured against itself, all its parts would count as shared.
    if (names.size() >= 2) {
        std::vector<std::vector<std::string>> piece_texts, token_texts;
        for (std::size_t i = 0; i < names.size(); ++i) {
            piece_texts.push_back(encoded(pieces[i]));
            token_texts.push_back(encoded(tokens[i]));
        }
        // A name without pieces leaves this list empty, as a shared piece has to be in every name.
        // Tokens are compared separately for the same names.
        shared_pieces = common_lowercase_tokens(piece_texts);
        shared_tokens = common_lowercase_tokens(token_texts);
    }
    std::vector<std::string> out;
    out.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        out.push_back(short_name(names[i], tokens[i], pieces[i], shared_pieces, shared_tokens));
    }
    return out;
}

std::vector<std::string> match_words(std::string_view name) {
    std::vector<std::string> words;
    for (Text part : split(decode(project::unicode_lower(name)), [](char32_t c) { return !is_word_character(c); })) {
        while (!part.empty() && is_ascii_digit(part.back())) part.pop_back();
        // A part made of digits alone is empty by now and is dropped. "Tom 2" and "Tom 3" both
        // give just "tom"; match_outputs tells them apart by last_number.
        if (!part.empty()) words.push_back(encode(part));
    }
    return words;
}

std::vector<std::string> common_words(const std::vector<std::vector<std::string>>& lists) {
    if (lists.size() < 2) return {};
    std::vector<std::string> out;
    // Walking the first list is enough, since a word missing from it cannot be in every list.
    for (const auto& word : lists.front()) {
        if (std::all_of(lists.begin() + 1, lists.end(), [&](const auto& list) { return contains(list, word); }))
            out.push_back(word);
    }
    return out;
}

std::vector<std::string> common_lowercase_tokens(const std::vector<std::vector<std::string>>& lists) {
    if (lists.size() < 2) return {};
    std::vector<std::vector<std::string>> lowered;
    lowered.reserve(lists.size());
    for (const auto& list : lists) {
        auto& into = lowered.emplace_back();
        into.reserve(list.size());
        for (const auto& text : list) into.push_back(project::unicode_lower(text));
    }
    return common_words(lowered);
}

namespace {

// word_match_score on decoded words.
int score_words(const Text& wa, const Text& wb) {
    if (wa == wb) return 2;
    const Text& shorter = wa.size() <= wb.size() ? wa : wb;
    const Text& longer = wa.size() <= wb.size() ? wb : wa;
    const std::size_t s = shorter.size();
    const std::size_t l = longer.size();
    // Without this, a single letter would pass as an abbreviation of any longer word that starts
    // with it. It also keeps front() below from being called on an empty text.
    if (s < 2) return 0;
    // The 5/3 length rule in whole numbers: "gtr" and "guitar" give 18 >= 15 and pass, "kick" and
    // "kicks" give 15 >= 20 and fail.
    if (shorter.front() == longer.front() && 3 * l >= 5 * s && in_order_within(shorter, longer)) return 1;
    // The lower limit of five keeps short words that are one letter apart, such as "bass" and
    // "base", from matching.
    if (s >= 5 && within_one_edit(wa, wb)) return 1;
    return 0;
}

}  // namespace

int word_match_score(std::string_view a, std::string_view b) { return score_words(decode(a), decode(b)); }

std::vector<std::optional<std::size_t>> match_outputs(const std::vector<std::string>& track_names,
                                                      const std::vector<std::string>& output_names) {
    std::vector<std::vector<std::string>> track_words, output_words;
    track_words.reserve(track_names.size());
    output_words.reserve(output_names.size());
    for (const auto& name : track_names) track_words.push_back(match_words(name));
    for (const auto& name : output_names) output_words.push_back(match_words(name));
    // Both sides' common words are collected, but they are taken out of the track words only. If
    // every output is called "... Out", the word "out" cannot help to choose between them.
    std::vector<std::string> ignored = common_words(track_words);
    for (auto& word : common_words(output_words)) ignored.push_back(std::move(word));
    std::vector<std::optional<std::uint32_t>> output_numbers;
    output_numbers.reserve(output_names.size());
    for (const auto& name : output_names) output_numbers.push_back(last_number(name));
    // Decoded once: every track word meets every output word.
    std::vector<std::vector<Text>> output_texts;
    output_texts.reserve(output_words.size());
    for (const auto& words : output_words) {
        auto& texts = output_texts.emplace_back();
        for (const auto& w : words) texts.push_back(decode(w));
    }

    std::vector<std::optional<std::size_t>> out;
    out.reserve(track_names.size());
    for (std::size_t t = 0; t < track_names.size(); ++t) {
        std::vector<Text> words;
        for (const auto& w : track_words[t]) {
            if (!contains(ignored, w)) words.push_back(decode(w));
        }
        // A row made only of shared words is matched on all of them.
        if (words.empty()) {
            for (const auto& w : track_words[t]) words.push_back(decode(w));
        }
        const auto number = last_number(track_names[t]);

        std::optional<std::size_t> best;
        int best_score = 0;
        bool best_number = false;
        for (std::size_t o = 0; o < output_texts.size(); ++o) {
            // Adds up, for each track word, its best score against this output's words; one output
            // word may serve several track words. "Kick In" scores 2 on "Kick" and 4 on "Kick In".
            int score = 0;
            for (const auto& w : words) {
                int top = 0;
                for (const auto& ow : output_texts[o]) top = std::max(top, score_words(w, ow));
                score += top;
            }
            // An equal number alone is no match: "Ch 4" does not go to "Out 4".
            if (score <= 0) continue;
            const bool number_match = number && output_numbers[o] && *number == *output_numbers[o];
            // `!best` has to come first, because the last clause reads *best. The strict
            // comparisons keep the earlier output on a full tie. "Tom 2" scores 2 on both "Tom 1"
            // and "Tom 2", and the number then picks the second.
            const bool better = !best || score > best_score ||
                                (score == best_score && number_match && !best_number) ||
                                (score == best_score && number_match == best_number &&
                                 output_words[o].size() < output_words[*best].size());
            if (better) {
                best = o;
                best_score = score;
                best_number = number_match;
            }
        }
        // Outputs are not used up, so several tracks can get the same one.
        out.push_back(best);
    }
    return out;
}

void remove_pending_multitrack_files(state::AppStore& store, const std::vector<fs::path>& files) {
    store.field(&state::GlobalStore::pending_multitrack_files, state::StoreField::pending_multitrack_files)
        .update([&](std::vector<std::vector<fs::path>>& waiting) {
            // Takes out one set per call; a second equal set stays in the list.
            auto found = std::find(waiting.begin(), waiting.end(), files);
            if (found != waiting.end()) waiting.erase(found);
        });
}

}  // namespace tolvane::engine::project_ops
