#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "web_remote/snapshot.hpp"

namespace web_remote {

namespace {

// Where the top-level "cues" array and each of its entries stand in a document. The scan only
// finds boundaries; what lies between them is read (and so checked) by the JSON reader, or is the
// same bytes as an entry read before. Anything the scan does not expect gives no spans, and the
// document is then read whole.
struct Span {
    std::size_t begin = 0;
    std::size_t end = 0;
};

struct CueSpans {
    Span array;  // from '[' to just past ']'
    std::vector<Span> entries;
};

class Scan {
public:
    explicit Scan(std::string_view text) : text_(text) {}

    std::optional<CueSpans> cue_spans() {
        std::optional<CueSpans> found;
        skip_space();
        if (!take('{')) return std::nullopt;
        skip_space();
        if (take('}')) return std::nullopt;  // "{}": read whole
        while (true) {
            skip_space();
            const std::size_t key_begin = at_;
            if (!skip_string()) return std::nullopt;
            const std::string_view key = text_.substr(key_begin + 1, at_ - key_begin - 2);
            // An escaped key could spell "cues" too: such a document is read whole.
            if (key.find('\\') != std::string_view::npos) return std::nullopt;
            skip_space();
            if (!take(':')) return std::nullopt;
            skip_space();
            if (key == "cues") {
                if (found) return std::nullopt;  // a second "cues": read whole
                found = array_entries();
                if (!found) return std::nullopt;
            } else if (!skip_value()) {
                return std::nullopt;
            }
            skip_space();
            if (take(',')) continue;
            if (take('}')) break;
            return std::nullopt;
        }
        skip_space();
        if (at_ != text_.size()) return std::nullopt;
        return found;
    }

private:
    bool done() const { return at_ >= text_.size(); }
    char peek() const { return text_[at_]; }
    bool take(char c) {
        if (done() || peek() != c) return false;
        ++at_;
        return true;
    }
    void skip_space() {
        while (!done() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) ++at_;
    }
    // At a '"': past the closing quote.
    bool skip_string() {
        if (!take('"')) return false;
        while (!done()) {
            const char c = text_[at_++];
            if (c == '"') return true;
            if (c == '\\') ++at_;
        }
        return false;
    }
    // Past one value: a string, a nested object or array (its brackets counted outside strings),
    // or a literal or number (up to the next delimiter).
    bool skip_value() {
        if (done()) return false;
        if (peek() == '"') return skip_string();
        if (peek() == '{' || peek() == '[') {
            std::size_t depth = 0;
            while (!done()) {
                const char c = peek();
                if (c == '"') {
                    if (!skip_string()) return false;
                    continue;
                }
                ++at_;
                if (c == '{' || c == '[') ++depth;
                if ((c == '}' || c == ']') && --depth == 0) return true;
            }
            return false;
        }
        const std::size_t begin = at_;
        while (!done() && peek() != ',' && peek() != '}' && peek() != ']' && peek() != ' ' && peek() != '\t' &&
               peek() != '\n' && peek() != '\r')
            ++at_;
        return at_ > begin;
    }
    std::optional<CueSpans> array_entries() {
        CueSpans spans;
        spans.array.begin = at_;
        if (!take('[')) return std::nullopt;
        skip_space();
        if (!take(']')) {
            while (true) {
                skip_space();
                Span entry{at_, 0};
                if (!skip_value()) return std::nullopt;
                entry.end = at_;
                spans.entries.push_back(entry);
                skip_space();
                if (take(',')) continue;
                if (take(']')) break;
                return std::nullopt;
            }
        }
        spans.array.end = at_;
        return spans;
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

}  // namespace

core::expected<RemoteSnapshot, std::string> SnapshotReader::parse(std::string_view text) {
    // Read whole, the reader forgets what it knew: the next document's cues are read anew.
    const auto whole = [&] {
        known_.clear();
        return parse_snapshot(text);
    };
    const std::optional<CueSpans> spans = Scan(text).cue_spans();
    if (!spans) return whole();

    std::string rest;
    rest.reserve(text.size() - (spans->array.end - spans->array.begin) + 2);
    rest.append(text.substr(0, spans->array.begin)).append("[]").append(text.substr(spans->array.end));
    auto snapshot = parse_snapshot(rest);
    if (!snapshot) return whole();

    std::vector<KnownCue> read;
    read.reserve(spans->entries.size());
    for (std::size_t i = 0; i < spans->entries.size(); ++i) {
        const Span entry = spans->entries[i];
        const std::string_view entry_text = text.substr(entry.begin, entry.end - entry.begin);
        if (i < known_.size() && known_[i].text == entry_text) {
            read.push_back(std::move(known_[i]));
            continue;
        }
        auto cue = parse_cue(entry_text, i);
        // The error of a whole read names the first fault in the document's order.
        if (!cue) return whole();
        read.push_back(KnownCue{std::string(entry_text), std::move(*cue)});
    }
    snapshot->cues.reserve(read.size());
    for (const KnownCue& known : read) snapshot->cues.push_back(known.cue);
    known_ = std::move(read);
    return snapshot;
}

core::expected<void, std::string> SnapshotReader::apply(const SnapshotStore& store, std::string_view text) {
    auto parsed = parse(text);
    if (!parsed) return core::unexpected(std::move(parsed.error()));
    merge_snapshot(store, std::move(*parsed));
    return {};
}

}  // namespace web_remote
