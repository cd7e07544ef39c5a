#include "engine/go_cycles.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "engine/cue_timing.hpp"

namespace tolvane::engine {
namespace {

constexpr std::size_t none = ~std::size_t{0};

// The Play Cue go tracks that fire at once, between cues, as a graph over the cues that have one
// or are the target of one (most cues of a show are neither): node i stands for cue `cue[i]`, cues
// in list order, and its go tracks lead to the nodes `next[first[i]]` up to `next[first[i + 1]]`.
// A target is the first cue with its id, as the go track finds it when it plays.
struct PlayGraph {
    std::vector<std::size_t> cue;
    std::vector<std::size_t> first;
    std::vector<std::size_t> next;

    std::size_t size() const noexcept { return cue.size(); }
    std::size_t node_of(std::size_t cue_index) const noexcept {
        const auto it = std::lower_bound(cue.begin(), cue.end(), cue_index);
        return it != cue.end() && *it == cue_index ? static_cast<std::size_t>(it - cue.begin()) : none;
    }
};

bool every_tag(const TrackTag&) { return true; }

// The Play Cue go tracks of the cue that fire as it starts (at 0 s of a play from the start).
std::vector<const Track*> plays_at_start(const Cue& cue) {
    std::vector<const Track*> plays;
    const auto plays_a_cue = [](const Track& t) {
        const GoTrack* go = t.go();
        return go && go->mode == GoAction::PlayCue && !go->target.empty();
    };
    if (std::none_of(cue.tracks.begin(), cue.tracks.end(), plays_a_cue)) return plays;
    for (const ScheduledTrack& s : cue_track_schedule(cue, every_tag).tracks)
        if (s.start.is_zero() && plays_a_cue(*s.track)) plays.push_back(s.track);
    return plays;
}

// The cue indices of the first cue of each id that `ids` holds.
std::unordered_map<std::string_view, std::size_t> first_cues(std::span<const Cue> cues,
                                                              std::unordered_map<std::string_view, std::size_t> ids) {
    for (std::size_t i = 0; i < cues.size(); ++i)
        if (const auto it = ids.find(cues[i].id); it != ids.end() && it->second == none) it->second = i;
    return ids;
}

// Whether the go track plays cue `to` from its start: without a start override, or on a cue of no
// length (whose start fraction is 0).
bool plays_from_start(std::span<const Cue> cues, const GoTrack& go, std::size_t to) {
    return go.startoverride.is_zero() || cue_total_duration(cues[to], every_tag).is_zero();
}

PlayGraph play_graph(std::span<const Cue> cues) {
    std::vector<std::pair<std::size_t, const GoTrack*>> plays;
    std::unordered_map<std::string_view, std::size_t> targets;
    for (std::size_t i = 0; i < cues.size(); ++i)
        for (const Track* track : plays_at_start(cues[i])) {
            plays.emplace_back(i, track->go());
            targets.emplace(track->go()->target, none);
        }
    PlayGraph graph;
    if (plays.empty()) return graph;
    targets = first_cues(cues, std::move(targets));
    std::vector<std::pair<std::size_t, std::size_t>> edges;
    for (const auto& [from, go] : plays)
        if (const std::size_t to = targets.find(go->target)->second; to != none && plays_from_start(cues, *go, to))
            edges.emplace_back(from, to);
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    for (const auto& [from, to] : edges) {
        graph.cue.push_back(from);
        graph.cue.push_back(to);
    }
    std::sort(graph.cue.begin(), graph.cue.end());
    graph.cue.erase(std::unique(graph.cue.begin(), graph.cue.end()), graph.cue.end());
    graph.first.assign(graph.size() + 1, 0);
    for (const auto& [from, to] : edges) ++graph.first[graph.node_of(from) + 1];
    for (std::size_t i = 0; i < graph.size(); ++i) graph.first[i + 1] += graph.first[i];
    graph.next.reserve(edges.size());
    for (const auto& [from, to] : edges) graph.next.push_back(graph.node_of(to));  // edges are sorted by `from`
    return graph;
}

// The shortest way of at least one step from node `from` to node `to`, as cue indices.
std::vector<std::size_t> shortest_way(const PlayGraph& graph, std::size_t from, std::size_t to) {
    std::vector<std::size_t> parent(graph.size(), none);
    std::vector<std::size_t> queue{from};
    for (std::size_t at = 0; at < queue.size(); ++at) {
        const std::size_t v = queue[at];
        for (std::size_t e = graph.first[v]; e < graph.first[v + 1]; ++e) {
            const std::size_t w = graph.next[e];
            if (w == to) {
                std::vector<std::size_t> way{graph.cue[to]};
                for (std::size_t back = v; back != from; back = parent[back]) way.push_back(graph.cue[back]);
                way.push_back(graph.cue[from]);
                std::reverse(way.begin(), way.end());
                return way;
            }
            if (parent[w] != none || w == from) continue;
            parent[w] = v;
            queue.push_back(w);
        }
    }
    return {};
}

// The strongly connected knots of the graph that hold a circle (two nodes or more, or one that
// leads to itself), each by its first node (Tarjan's, without recursion: a show may chain
// thousands of cues).
std::vector<std::size_t> knotted_roots(const PlayGraph& graph) {
    const std::size_t n = graph.size();
    std::vector<std::size_t> index(n, none), low(n, 0), stack;
    std::vector<char> on_stack(n, 0);
    std::vector<std::pair<std::size_t, std::size_t>> calls;  // node, next edge to follow
    std::vector<std::size_t> roots;
    std::size_t counter = 0;
    const auto enter = [&](std::size_t v) {
        index[v] = low[v] = counter++;
        stack.push_back(v);
        on_stack[v] = 1;
        calls.emplace_back(v, graph.first[v]);
    };
    for (std::size_t start = 0; start < n; ++start) {
        if (index[start] != none) continue;
        enter(start);
        while (!calls.empty()) {
            const std::size_t v = calls.back().first;
            if (const std::size_t e = calls.back().second; e < graph.first[v + 1]) {
                ++calls.back().second;
                const std::size_t w = graph.next[e];
                if (index[w] == none) enter(w);
                else if (on_stack[w]) low[v] = std::min(low[v], index[w]);
                continue;
            }
            calls.pop_back();
            if (!calls.empty()) low[calls.back().first] = std::min(low[calls.back().first], low[v]);
            if (low[v] != index[v]) continue;
            std::size_t root = v, members = 0;
            for (std::size_t w = none; w != v; ++members) {
                w = stack.back();
                stack.pop_back();
                on_stack[w] = 0;
                root = std::min(root, w);
            }
            const auto self = graph.next.begin() + static_cast<std::ptrdiff_t>(graph.first[v]);
            const auto end = graph.next.begin() + static_cast<std::ptrdiff_t>(graph.first[v + 1]);
            if (members > 1 || std::find(self, end, v) != end) roots.push_back(root);
        }
    }
    std::sort(roots.begin(), roots.end());
    return roots;
}

}  // namespace

std::vector<std::vector<std::size_t>> go_cycles(std::span<const Cue> cues) {
    const PlayGraph graph = play_graph(cues);
    std::vector<std::vector<std::size_t>> cycles;
    for (const std::size_t root : knotted_roots(graph)) cycles.push_back(shortest_way(graph, root, root));
    return cycles;
}

std::vector<std::size_t> go_circle_through(std::span<const Cue> cues, std::size_t cue, std::string_view track_id) {
    if (cue >= cues.size()) return {};
    const std::vector<const Track*> plays = plays_at_start(cues[cue]);
    const auto track = std::find_if(plays.begin(), plays.end(), [&](const Track* t) { return t->id == track_id; });
    if (track == plays.end()) return {};
    const GoTrack& go = *(*track)->go();
    const std::size_t to = first_cues(cues, {{go.target, none}}).begin()->second;
    if (to == none || !plays_from_start(cues, go, to)) return {};
    if (to == cue) return {cue, cue};
    const PlayGraph graph = play_graph(cues);
    std::vector<std::size_t> circle = shortest_way(graph, graph.node_of(to), graph.node_of(cue));
    if (!circle.empty()) circle.insert(circle.begin(), cue);
    return circle;
}

}  // namespace tolvane::engine
