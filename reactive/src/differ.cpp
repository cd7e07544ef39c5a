#include "differ.hpp"

#include <algorithm>
#include <cstring>
#include <exception>
#include <utility>
#include <unordered_map>
#include <unordered_set>

#include "core/log.hpp"
#include "reactive/event_kind.hpp"

namespace reactive {
namespace {

constexpr std::string_view differ_log_target = "reactive::diff";

// What a VNode is once shared wrappers are looked through.
const VNode& resolve(const VNode& node) {
    const VNode* n = &node;
    while (const SharedNode* s = std::get_if<SharedNode>(&n->content)) n = s->node.get();
    return *n;
}

const std::shared_ptr<const VNode>* shared_of(const VNode& node) {
    const SharedNode* s = std::get_if<SharedNode>(&node.content);
    return s ? &s->node : nullptr;
}

MountedNode::Kind kind_of(const VNode& node) {
    switch (node.content.index()) {
        case 0:
            return MountedNode::Kind::element;
        case 1:
            return MountedNode::Kind::text;
        case 2:
            return MountedNode::Kind::placeholder;
        default:
            return MountedNode::Kind::component;
    }
}

// String equality without a library call for the short strings a list re-render compares by the
// thousand (tags, attribute names, classes, keys, labels): overlapping word loads, all inside
// the strings.
[[gnu::always_inline]] inline bool same_text(std::string_view a, std::string_view b) {
    std::size_t n = a.size();
    if (n != b.size()) return false;
    const char* p = a.data();
    const char* q = b.data();
    auto word = []<class T>(const char* at, T) {
        T v;
        std::memcpy(&v, at, sizeof v);
        return v;
    };
    if (n < 4) return n == 0 || (p[0] == q[0] && p[n / 2] == q[n / 2] && p[n - 1] == q[n - 1]);
    if (n < 8)
        return word(p, std::uint32_t{}) == word(q, std::uint32_t{}) &&
               word(p + n - 4, std::uint32_t{}) == word(q + n - 4, std::uint32_t{});
    if (n <= 16)
        return word(p, std::uint64_t{}) == word(q, std::uint64_t{}) &&
               word(p + n - 8, std::uint64_t{}) == word(q + n - 8, std::uint64_t{});
    return std::memcmp(p, q, n) == 0;
}

[[gnu::always_inline]] inline bool same_key(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    return a.has_value() == b.has_value() && (!a || same_text(*a, *b));
}

[[gnu::always_inline]] inline bool same_value(const AttributeValue& a, const AttributeValue& b) {
    if (a.index() != b.index()) return false;
    if (const auto* text = std::get_if<std::string>(&a)) return same_text(*text, *std::get_if<std::string>(&b));
    return *std::get_if<bool>(&a) == *std::get_if<bool>(&b);
}

[[gnu::always_inline]] inline bool same_name(const Attribute& a, const Attribute& b) {
    return same_text(a.name, b.name) && same_text(a.ns, b.ns);
}

bool has_listener(const std::vector<Listener>& list, const std::string& name, std::size_t before) {
    for (std::size_t i = 0; i < before && i < list.size(); ++i)
        if (list[i].name == name) return true;
    return false;
}

bool has_listener(const std::vector<Listener>& list, const std::string& name) {
    return has_listener(list, name, list.size());
}

// Whether the children carry the same keys (or none) in the same order.
bool same_keys(const std::vector<std::unique_ptr<MountedNode>>& old, const std::vector<VNode>& fresh) {
    auto o = old.begin();
    auto n = fresh.begin();
    for (; o != old.end() && n != fresh.end(); ++o, ++n)
        if (!same_key((*o)->key, n->key)) return false;
    return o == old.end() && n == fresh.end();
}

// Whether both lists are keyed throughout (an empty list counts as keyed).
bool keyed(const std::vector<std::unique_ptr<MountedNode>>& old, const std::vector<VNode>& fresh) {
    return std::all_of(old.begin(), old.end(), [](const auto& c) { return c->key.has_value(); }) &&
           std::all_of(fresh.begin(), fresh.end(), [](const VNode& c) { return c.key.has_value(); });
}

// Indices (into `seq`) of a longest strictly increasing subsequence.
std::vector<std::size_t> longest_increasing(const std::vector<std::size_t>& seq) {
    std::vector<std::size_t> tails;  // indices into seq
    std::vector<std::size_t> prev(seq.size(), SIZE_MAX);
    for (std::size_t i = 0; i < seq.size(); ++i) {
        auto it = std::lower_bound(tails.begin(), tails.end(), seq[i],
                                   [&](std::size_t idx, std::size_t v) { return seq[idx] < v; });
        if (it != tails.begin()) prev[i] = *(it - 1);
        if (it == tails.end())
            tails.push_back(i);
        else
            *it = i;
    }
    std::vector<std::size_t> out(tails.size());
    std::size_t k = tails.empty() ? SIZE_MAX : tails.back();
    for (std::size_t i = out.size(); i-- > 0;) {
        out[i] = k;
        k = prev[k];
    }
    return out;
}

}  // namespace

std::unique_ptr<MountedNode> Differ::create(const VNode& node, MountedNode* parent, std::uint32_t depth) {
    auto m = std::make_unique<MountedNode>();
    m->parent = parent;
    m->key = node.key;
    if (const auto* shared = shared_of(node)) m->shared = *shared;
    const VNode& n = resolve(node);
    m->kind = kind_of(n);
    switch (m->kind) {
        case MountedNode::Kind::element:
            fill_element(*m, std::get<ElementNode>(n.content), depth);
            break;
        case MountedNode::Kind::text:
            m->id = dom_.next_id();
            dom_.by_id_[m->id] = m.get();
            m->text = std::get<TextNode>(n.content).text;
            w_.create_text(m->id, m->text);
            break;
        case MountedNode::Kind::placeholder:
            m->id = dom_.next_id();
            dom_.by_id_[m->id] = m.get();
            w_.create_placeholder(m->id);
            break;
        case MountedNode::Kind::component:
            fill_component(*m, std::get<std::shared_ptr<ComponentNode>>(n.content), depth);
            break;
    }
    return m;
}

void Differ::fill_element(MountedNode& m, const ElementNode& e, std::uint32_t depth) {
    m.id = dom_.next_id();
    dom_.by_id_[m.id] = &m;
    m.tag = e.tag;
    m.ns = e.ns;
    m.attributes = e.attributes;
    m.listeners = e.listeners;
    m.keep_removed = e.keep_removed;
    w_.create_element(m.id, m.tag, m.ns);
    for (const Attribute& a : m.attributes) {
        if (auto v = a.page_value()) w_.set_attribute(m.id, a.name, a.ns, *v);
    }
    for (std::size_t i = 0; i < m.listeners.size(); ++i) {
        const std::string& name = m.listeners[i].name;
        if (!has_listener(m.listeners, name, i)) w_.new_event_listener(m.id, name, event_bubbles(name));
    }
    for (const VNode& c : e.children) m.children.push_back(create(c, &m, depth));
    if (!m.children.empty()) w_.append_children(m.id, static_cast<std::uint32_t>(m.children.size()));
}

void Differ::fill_component(MountedNode& m, const std::shared_ptr<ComponentNode>& c, std::uint32_t depth) {
    m.component = c;
    m.instance = std::make_unique<ComponentInstance>();
    m.instance->node = &m;
    m.instance->depth = depth;
    m.instance->scope = &scope_->create_child();
    dom_.instances_[m.instance->scope] = m.instance.get();
    VNode out = render(m);
    Scope* outer = std::exchange(scope_, m.instance->scope);
    m.children.push_back(create(out, &m, depth + 1));
    scope_ = outer;
}

VNode Differ::render(MountedNode& m) {
    m.instance->dirty = false;
    Element e;
    bool outer = std::exchange(dom_.rendering_, true);
    try {
        e = m.instance->scope->render([&] { return m.component->render(); });
    } catch (const std::exception& error) {
        e = Element::failed(error.what());
    }
    dom_.rendering_ = outer;
    if (!e.ok()) {
        if (!e.error().empty())
            TLOG_WARN(differ_log_target, "component failed to render", core::log::kv("component", m.component->type_name()),
                      core::log::kv("error", e.error()));
        return placeholder();
    }
    return e.as_child();
}

void Differ::rerender(MountedNode& m) {
    VNode out = render(m);
    Scope* outer = std::exchange(scope_, m.instance->scope);
    diff(m.children.front(), out, m.instance->depth + 1);
    scope_ = outer;
}

// The common cases are inlined into the node compare; what changed goes out of line.
[[gnu::always_inline]] inline void Differ::diff_attributes(MountedNode& m, const ElementNode& e) {
    // The common case: the same names in the same order. Only changed values are sent.
    bool same_names = m.attributes.size() == e.attributes.size() &&
                      std::equal(e.attributes.begin(), e.attributes.end(), m.attributes.begin(),
                                 [](const Attribute& a, const Attribute& b) { return same_name(a, b); });
    if (!same_names) {
        diff_renamed_attributes(m, e);
        return;
    }
    Attribute* mounted = m.attributes.data();
    for (const Attribute& b : e.attributes) {
        Attribute& a = *mounted++;
        if (!(a.is_static && b.is_static) && !same_value(a.value, b.value)) update_attribute(m, a, b);
    }
}

[[gnu::always_inline]] inline void Differ::diff_listeners(MountedNode& m, const ElementNode& e) {
    bool same_names = m.listeners.size() == e.listeners.size() &&
                      std::equal(e.listeners.begin(), e.listeners.end(), m.listeners.begin(),
                                 [](const Listener& a, const Listener& b) { return same_text(a.name, b.name); });
    if (!same_names) {
        diff_renamed_listeners(m, e);
        return;
    }
    // The page keeps its listeners; the newest handlers run from now on.
    Listener* mounted = m.listeners.data();
    for (const Listener& l : e.listeners) {
        if (!(mounted->handler == l.handler)) mounted->handler = l.handler;
        ++mounted;
    }
}

// Inlined into its one caller: a long list runs it for every node.
[[gnu::always_inline]] inline void Differ::diff_content(std::unique_ptr<MountedNode>& old, const VNode& n,
                                                        std::uint32_t depth) {
    MountedNode& m = *old;
    switch (m.kind) {
        case MountedNode::Kind::element: {
            const auto& e = *std::get_if<ElementNode>(&n.content);
            if (!same_text(e.tag, m.tag) || !same_text(e.ns, m.ns)) {
                replace(old, n, depth);
                return;
            }
            // Most elements lack listeners or children; those compares are skipped outright.
            diff_attributes(m, e);
            if (!m.listeners.empty() || !e.listeners.empty()) diff_listeners(m, e);
            if (m.keep_removed != e.keep_removed) {
                m.keep_removed = e.keep_removed;
                drop_oldest_kept(m);
            }
            if (!m.children.empty() || !e.children.empty()) diff_children(m, e.children, depth);
            return;
        }
        case MountedNode::Kind::text: {
            const auto& t = *std::get_if<TextNode>(&n.content);
            if (!same_text(t.text, m.text)) {
                m.text = t.text;
                w_.set_text(m.id, m.text);
            }
            return;
        }
        case MountedNode::Kind::placeholder:
            return;
        case MountedNode::Kind::component: {
            const auto& c = std::get<std::shared_ptr<ComponentNode>>(n.content);
            if (!c->same_component(*m.component)) {
                replace(old, n, depth);
                return;
            }
            bool equal = c->props_equal(*m.component);
            // Keep the newest props either way, so the instance follows the newest handlers.
            m.component = c;
            if (!equal || m.instance->dirty) rerender(m);
            return;
        }
    }
}

void Differ::diff(std::unique_ptr<MountedNode>& old, const VNode& node, std::uint32_t depth) {
    const auto* shared = shared_of(node);
    if (shared && old->shared == *shared) return;  // the very same tree: nothing can differ
    if (!same_key(old->key, node.key)) {
        replace(old, node, depth);
        return;
    }
    diff_same_key(old, node, depth);
}

void Differ::diff_same_key(std::unique_ptr<MountedNode>& old, const VNode& node, std::uint32_t depth) {
    const auto* shared = shared_of(node);
    if (shared && old->shared == *shared) return;  // the very same tree: nothing can differ
    const VNode& n = resolve(node);
    if (old->kind != kind_of(n)) {
        replace(old, node, depth);
        return;
    }
    diff_content(old, n, depth);
    // Written only when it changes: rewriting every mounted node would dirty memory that the diff
    // of an unchanged row otherwise only reads.
    if (shared) {
        if (old->shared != *shared) old->shared = *shared;
    } else if (old->shared) {
        old->shared.reset();
    }
}

void Differ::replace(std::unique_ptr<MountedNode>& old, const VNode& node, std::uint32_t depth) {
    std::uint32_t old_id = old->page_id();
    MountedNode* parent = old->parent;
    std::unique_ptr<MountedNode> fresh = create(node, parent, depth);
    w_.replace_with(old_id, 1);
    unmount(*old);
    old = std::move(fresh);
}

void Differ::update_attribute(MountedNode& m, Attribute& a, const Attribute& b) {
    std::optional<std::string> nv = b.page_value();
    if (nv != a.page_value())
        w_.set_attribute(m.id, b.name, b.ns, nv ? std::optional<std::string_view>(*nv) : std::nullopt);
    a = b;
}

void Differ::diff_renamed_attributes(MountedNode& m, const ElementNode& e) {
    // Removed first, so a name that moves to the end of the list is set again afterwards.
    for (const Attribute& a : m.attributes) {
        bool kept =
            std::any_of(e.attributes.begin(), e.attributes.end(), [&](const Attribute& b) { return same_name(a, b); });
        if (!kept && a.page_value()) w_.set_attribute(m.id, a.name, a.ns, std::nullopt);
    }
    for (const Attribute& b : e.attributes) {
        auto old =
            std::find_if(m.attributes.begin(), m.attributes.end(), [&](const Attribute& a) { return same_name(a, b); });
        if (old != m.attributes.end() && old->is_static && b.is_static) continue;
        std::optional<std::string> nv = b.page_value();
        std::optional<std::string> ov = old != m.attributes.end() ? old->page_value() : std::nullopt;
        if (nv == ov) continue;
        w_.set_attribute(m.id, b.name, b.ns, nv ? std::optional<std::string_view>(*nv) : std::nullopt);
    }
    m.attributes = e.attributes;
}

void Differ::diff_renamed_listeners(MountedNode& m, const ElementNode& e) {
    for (std::size_t i = 0; i < m.listeners.size(); ++i) {
        const std::string& name = m.listeners[i].name;
        if (!has_listener(m.listeners, name, i) && !has_listener(e.listeners, name))
            w_.remove_event_listener(m.id, name, event_bubbles(name));
    }
    for (std::size_t i = 0; i < e.listeners.size(); ++i) {
        const std::string& name = e.listeners[i].name;
        if (!has_listener(e.listeners, name, i) && !has_listener(m.listeners, name))
            w_.new_event_listener(m.id, name, event_bubbles(name));
    }
    m.listeners = e.listeners;
}

void Differ::diff_children(MountedNode& m, const std::vector<VNode>& children, std::uint32_t depth) {
    // Keys in the same order (or no keys at all) pair up by position. That is nearly every
    // re-render, so it is settled first in one pass; whether every child has a key and whether
    // the new keys are unique only matter once the order changed.
    if (same_keys(m.children, children)) {
        const VNode* fresh = children.data();
        for (std::unique_ptr<MountedNode>& child : m.children) diff_same_key(child, *fresh++, depth);
        return;
    }
    if (keyed(m.children, children)) {
        std::unordered_set<std::string_view> seen;
        seen.reserve(children.size());
        bool unique =
            std::all_of(children.begin(), children.end(), [&](const VNode& c) { return seen.insert(*c.key).second; });
        if (unique) {
            diff_keyed(m, children, depth);
            return;
        }
        // Duplicate keys pair up by position too.
        TLOG_WARN(differ_log_target, "duplicate keys among children, compared by position", core::log::kv("tag", m.tag));
    }

    std::size_t common = std::min(m.children.size(), children.size());
    for (std::size_t i = 0; i < common; ++i) diff(m.children[i], children[i], depth);
    if (m.children.size() > children.size()) {
        for (std::size_t i = common; i < m.children.size(); ++i) {
            w_.remove(m.children[i]->page_id());
            unmount(*m.children[i]);
        }
        m.children.resize(common);
    } else if (children.size() > common) {
        std::uint32_t anchor = common > 0 ? m.children[common - 1]->page_id() : 0;
        for (std::size_t i = common; i < children.size(); ++i) m.children.push_back(create(children[i], &m, depth));
        auto added = static_cast<std::uint32_t>(children.size() - common);
        if (common > 0)
            w_.insert_after(anchor, added);
        else
            w_.append_children(m.id, added);
    }
}

// Keyed children: the nodes of keys that stay are diffed in place, and only those outside a
// longest run that is already in order move. The nodes of keys that leave are removed, or taken
// out of the page and kept (keep_removed); a new key gets the node kept for it, or a new one,
// where it belongs. This gives the fewest moves for a reorder.
void Differ::diff_keyed(MountedNode& m, const std::vector<VNode>& children, std::uint32_t depth) {
    std::unordered_map<std::string_view, std::size_t> old_index;
    old_index.reserve(m.children.size());
    for (std::size_t i = 0; i < m.children.size(); ++i) old_index.emplace(*m.children[i]->key, i);

    std::vector<std::size_t> source(children.size(), SIZE_MAX);  // old index per new child
    std::vector<bool> matched(m.children.size(), false);
    for (std::size_t i = 0; i < children.size(); ++i) {
        auto it = old_index.find(*children[i].key);
        if (it != old_index.end()) {
            source[i] = it->second;
            matched[it->second] = true;
        }
    }
    std::vector<std::unique_ptr<MountedNode>> leaving;
    for (std::size_t i = 0; i < m.children.size(); ++i) {
        if (matched[i]) continue;
        if (m.keep_removed > 0) {
            w_.detach(m.children[i]->page_id());
            leaving.push_back(std::move(m.children[i]));
        } else {
            w_.remove(m.children[i]->page_id());
            unmount(*m.children[i]);
        }
    }

    std::vector<std::unique_ptr<MountedNode>> old = std::move(m.children);
    m.children.clear();
    m.children.resize(children.size());
    std::vector<std::size_t> revived;  // new indices of children put back from the kept ones
    // Only a key that was not shown can come back from the kept ones: a render that brings none
    // (a selection move within the window) looks nothing up.
    const bool any_new = std::find(source.begin(), source.end(), SIZE_MAX) != source.end();
    if (!m.kept.empty() && any_new) {
        std::unordered_map<std::string_view, std::size_t> kept_index;
        kept_index.reserve(m.kept.size());
        for (std::size_t k = 0; k < m.kept.size(); ++k) kept_index.emplace(*m.kept[k]->key, k);
        for (std::size_t i = 0; i < children.size(); ++i) {
            if (source[i] != SIZE_MAX) continue;
            auto it = kept_index.find(*children[i].key);
            if (it == kept_index.end()) continue;
            m.children[i] = std::move(m.kept[it->second]);
            revived.push_back(i);
        }
        if (!revived.empty()) std::erase(m.kept, nullptr);
    }
    for (std::unique_ptr<MountedNode>& child : leaving) m.kept.push_back(std::move(child));
    drop_oldest_kept(m);

    std::vector<std::size_t> kept_positions;  // new indices of the children whose keys stay
    std::vector<std::size_t> kept_sources;
    for (std::size_t i = 0; i < children.size(); ++i) {
        if (source[i] == SIZE_MAX) continue;
        m.children[i] = std::move(old[source[i]]);
        diff(m.children[i], children[i], depth);
        kept_positions.push_back(i);
        kept_sources.push_back(source[i]);
    }
    std::vector<bool> stays(children.size(), false);
    for (std::size_t k : longest_increasing(kept_sources)) stays[kept_positions[k]] = true;

    // Each run of children that do not stay goes in before the next child that stays, or after
    // the last one that stays, or (none stays) into the parent.
    std::size_t i = 0;
    while (i < children.size()) {
        if (stays[i]) {
            ++i;
            continue;
        }
        std::size_t start = i;
        while (i < children.size() && !stays[i]) {
            if (m.children[i])
                w_.push_root(m.children[i]->page_id());
            else
                m.children[i] = create(children[i], &m, depth);
            ++i;
        }
        auto count = static_cast<std::uint32_t>(i - start);
        if (i < children.size())
            w_.insert_before(m.children[i]->page_id(), count);
        else if (start > 0)
            w_.insert_after(m.children[start - 1]->page_id(), count);
        else
            w_.append_children(m.id, count);
    }
    // Brought up to date once back in the page, where a node that must be replaced has a place.
    for (std::size_t at : revived) diff(m.children[at], children[at], depth);
}

// The kept children beyond the element's count leave the page and the runtime, oldest first.
void Differ::drop_oldest_kept(MountedNode& m) {
    if (m.kept.size() <= m.keep_removed) return;
    const std::size_t excess = m.kept.size() - m.keep_removed;
    for (std::size_t k = 0; k < excess; ++k) {
        w_.remove(m.kept[k]->page_id());
        unmount(*m.kept[k]);
    }
    m.kept.erase(m.kept.begin(), m.kept.begin() + static_cast<std::ptrdiff_t>(excess));
}

void Differ::unmount(MountedNode& node) {
    for (auto& c : node.children) unmount(*c);
    // Kept children are out of the page's tree: each is dropped there by itself.
    for (auto& k : node.kept) {
        w_.remove(k->page_id());
        unmount(*k);
    }
    node.kept.clear();
    if (node.id != 0) dom_.by_id_.erase(node.id);
    if (node.instance) {
        ComponentInstance& inst = *node.instance;
        // Whatever its flag says: a child its parent re-rendered is clean but still listed, and
        // an effect may unmount it before the render pass reaches that entry.
        std::erase(dom_.dirty_, &inst);
        inst.dirty = false;
        dom_.instances_.erase(inst.scope);
        // Ends the scope: its tasks are aborted and its hooks dropped (drop guards run now).
        Scope* scope = std::exchange(inst.scope, nullptr);
        if (Scope* parent = scope->parent()) parent->remove_child(*scope);
    }
}

}  // namespace reactive
