#pragma once
// Store<T>: a record on the UI thread whose parts are subscribed to separately. A part is named
// by a path of segments from the root: a field index for a field (given by the code that narrows
// the lens), an element index for a list entry (up to 16 segments deep in practice).
//
// Lenses (Lens<V>) address one part and are copyable; they share the store. Reading through a
// lens subscribes the current observer to that path. A write through a lens notifies the readers
// of that path, of every path above it (they read a value that contains it) and of every path
// below it (their part may have changed); readers of sibling paths are not told. A render or an
// effect re-runs once however many of its paths one write touches, so one update() of several
// fields notifies once. Writes always notify, also when the value did not change (writing a list
// entry re-runs its readers). Lenses index lists by position: after an insert or a removal a row
// lens addresses whatever entry is at its index now.
//
// A batch (`batch()`, held while it lives) makes many writes one change for the readers: each
// write is made and remembered at once, and when the outermost batch of the store ends every
// reader of any path written is told once. Memos read inside a batch still hold their value
// from before it. Use it where one step writes many entries (a pass over every track).
//
// A reader of a whole list is woken by a write to any one entry. To redo only that entry's share
// of its work it takes a mark before reading (`write_mark()`) and asks on the next run which
// entries were written since (`entries_written_since(mark)`).
//
//   Store<Project> store(project);
//   auto cues = store.lens().field(&Project::cues, 2);   // path [2]
//   auto name = cues.at(3).field(&Cue::name, 0);          // path [2, 3, 0]
//   name.read();  name.write("Intro");                    // notifies [2,3,0], [2,3], [2], []
#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "reactive/graph.hpp"

namespace reactive {

using Path = std::vector<std::uint32_t>;

// The subscribers of a store, by path.
class PathSubscriptions {
public:
    void track(const Path& path);
    void notify(const Path& path);

    // While any batch is open, notify() only collects the readers to tell; the end of the
    // outermost one tells each of them once.
    void begin_batch() noexcept { ++batch_depth_; }
    void end_batch();

    // The number of writes so far.
    std::uint64_t write_count() const noexcept { return writes_; }
    // The paths written after the first `since` writes, oldest first; none when more writes than
    // the store remembers happened since.
    std::optional<std::vector<Path>> writes_since(std::uint64_t since) const;

private:
    struct Node {
        Source source;
        std::map<std::uint32_t, std::unique_ptr<Node>> children;
        bool held = false;  // in held_, to be told when the batch ends
    };
    static void collect_below(Node& node, std::vector<Node*>& out);
    void tell(const std::vector<Node*>& targets);
    Node root_;
    int batch_depth_ = 0;
    // Nodes are never removed while the store lives, so these stay valid until the batch ends.
    std::vector<Node*> held_;
    // The newest paths written, enough for the writes of one event; an older mark asks its
    // reader to redo everything.
    static constexpr std::size_t remembered_writes = 64;
    std::deque<Path> recent_;
    std::uint64_t writes_ = 0;
};

// Holds a store's notifications for its lifetime (see above). Move-only.
class StoreBatch {
public:
    explicit StoreBatch(std::shared_ptr<PathSubscriptions> subs) : subs_(std::move(subs)) { subs_->begin_batch(); }
    StoreBatch(StoreBatch&& other) noexcept = default;
    StoreBatch& operator=(StoreBatch&&) = delete;
    StoreBatch(const StoreBatch&) = delete;
    StoreBatch& operator=(const StoreBatch&) = delete;
    ~StoreBatch() {
        if (subs_) subs_->end_batch();
    }

private:
    std::shared_ptr<PathSubscriptions> subs_;
};

template <class V>
class Lens {
public:
    using Getter = std::function<V*()>;
    Lens(std::shared_ptr<PathSubscriptions> subs, Getter get, Path path)
        : subs_(std::move(subs)), get_(std::move(get)), path_(std::move(path)) {}

    // The value (copied); subscribes. Throws std::out_of_range when the entry does not exist.
    V read() const {
        subs_->track(path_);
        return require();
    }
    std::optional<V> try_read() const {
        subs_->track(path_);
        V* v = get_();
        return v ? std::optional<V>(*v) : std::nullopt;
    }
    // Reads without copying: `f(const V&)`; subscribes.
    template <class F>
    decltype(auto) with(F&& f) const {
        subs_->track(path_);
        return std::forward<F>(f)(std::as_const(require()));
    }
    // Without subscribing.
    const V& peek() const { return require(); }
    bool exists() const { return get_() != nullptr; }

    void write(V value) const {
        require() = std::move(value);
        subs_->notify(path_);
    }
    // Edits in place (`f(V&)`), then notifies once. Use it for list inserts, removals and moves.
    template <class F>
    void update(F&& f) const {
        std::forward<F>(f)(require());
        subs_->notify(path_);
    }

    // A lens on a field of V, addressed by `index` in paths.
    template <class M, class C>
        requires std::is_same_v<C, V>
    Lens<M> field(M C::*member, std::uint32_t index) const {
        Path p = path_;
        p.push_back(index);
        return Lens<M>(subs_, [get = get_, member]() -> M* {
            V* v = get();
            return v ? &(v->*member) : nullptr;
        }, std::move(p));
    }
    // A lens on alternative A of the variant V, at V's own path (so A's field lenses sit under
    // it); the entry does not exist while V holds another alternative.
    template <class A>
    Lens<A> alternative() const {
        return Lens<A>(subs_, [get = get_]() -> A* {
            V* v = get();
            return v ? std::get_if<A>(v) : nullptr;
        }, path_);
    }
    // A lens on entry `i` of a list V (anything with size() and operator[]).
    auto at(std::size_t i) const {
        using E = std::remove_reference_t<decltype(std::declval<V&>()[0])>;
        Path p = path_;
        p.push_back(static_cast<std::uint32_t>(i));
        return Lens<E>(subs_, [get = get_, i]() -> E* {
            V* v = get();
            return v && i < v->size() ? &(*v)[i] : nullptr;
        }, std::move(p));
    }

    // Holds the whole store's notifications until the result goes (see above).
    [[nodiscard]] StoreBatch batch() const { return StoreBatch(subs_); }

    // A mark for `entries_written_since`: the store's writes so far.
    std::uint64_t write_mark() const noexcept { return subs_->write_count(); }
    // The entries of this list written since `mark`, by index, ascending, each once: a write to
    // an entry or to a part of it names the entry. None when a write since covered the list as a
    // whole (an insert, a removal, a move, a new value of the list or of a part above it) or
    // when the store no longer remembers that far back. Writes elsewhere in the store are not
    // counted.
    std::optional<std::vector<std::size_t>> entries_written_since(std::uint64_t mark) const {
        std::optional<std::vector<Path>> writes = subs_->writes_since(mark);
        if (!writes) return std::nullopt;
        std::vector<std::size_t> entries;
        for (const Path& written : *writes) {
            if (!std::equal(written.begin(), written.begin() + std::min(written.size(), path_.size()), path_.begin()))
                continue;
            if (written.size() <= path_.size()) return std::nullopt;
            entries.push_back(written[path_.size()]);
        }
        std::sort(entries.begin(), entries.end());
        entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
        return entries;
    }

    const Path& path() const noexcept { return path_; }
    // Same store and same path.
    bool operator==(const Lens& o) const noexcept { return subs_ == o.subs_ && path_ == o.path_; }

private:
    V& require() const {
        V* v = get_();
        if (!v) throw std::out_of_range("reactive: store entry does not exist");
        return *v;
    }
    std::shared_ptr<PathSubscriptions> subs_;
    Getter get_;
    Path path_;
};

template <class T>
class Store {
public:
    Store() : Store(T{}) {}
    explicit Store(T initial)
        : value_(std::make_shared<T>(std::move(initial))), subs_(std::make_shared<PathSubscriptions>()) {}

    // The whole record (path []). The lens keeps the store's value alive.
    Lens<T> lens() const {
        // The getter holds the value, so a lens keeps the store's value alive.
        return Lens<T>(subs_, [value = value_]() -> T* { return value.get(); }, Path{});
    }
    T read() const { return lens().read(); }
    const T& peek() const { return *value_; }
    template <class F>
    void update(F&& f) const {
        lens().update(std::forward<F>(f));
    }
    [[nodiscard]] StoreBatch batch() const { return StoreBatch(subs_); }
    bool operator==(const Store& o) const noexcept { return value_ == o.value_; }

private:
    std::shared_ptr<T> value_;
    std::shared_ptr<PathSubscriptions> subs_;
};

}  // namespace reactive
