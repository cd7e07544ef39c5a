/*
 * Mounts the row under a small host component that reads the row's props from a signal, so a write
 * to that signal reaches the row as it would from a parent. `set`, `play`, `stop` and `fire`
 * render after their change, so the queries that follow see its result. A test that writes the
 * store, a signal or the playback state directly has to render before it looks at the elements.
 * TrackRows and PlainRows drive the same component through other sets of traits.
 */
#pragma once
// One cue_row on the TestRenderer, as a list renders it: the records in a store, the window's
// RowPlayback in the context, the selection and seek position in signals, and every handler
// writing what it was called with into a log. A test changes the props through `set`.
#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "components/cue_row/cue_row.hpp"
#include "reactive/component.hpp"
#include "reactive/event_data.hpp"
#include "reactive/test_renderer.hpp"
#include "support/row_fixture.hpp"

namespace shared_ui::testing {

// A track-like record type: an icon per kind and a preview entry; the status has the preview flag.
struct TrackRecord {
    std::string id;
    std::string name;
    bool click = false;  // the kind, which picks the icon
    friend bool operator==(const TrackRecord&, const TrackRecord&) = default;
};
struct TrackRows : NamedRows<TrackRecord> {
    static constexpr components::RowType type = components::RowType::Track;
    // The record is read with try_read because the index may lie past the end of a list that has
    // just become shorter. In that case the status is the default one.
    static components::RowStatus row_status(const reactive::Lens<std::vector<Record>>& items, std::size_t index,
                                            const RowPlayback& playback, bool preview_tracking, const Context&) {
        auto record = items.at(index).try_read();
        if (!record) return {};
        components::RowStatus status;
        // The playback is asked only when preview_tracking is on. Without it the status stays
        // default even while the track previews.
        status.previewing = preview_tracking && playback.is_previewing(record->id);
        return status;
    }
    static const Asset* kind_icon(const Record& r) {
        return &asset(r.click ? "icons/audio-lines.svg" : "icons/file-output.svg");
    }
};
// Checks the traits here, so a missing or mistyped member is reported at this line and not deep
// inside the row's template.
static_assert(components::RowTraits<TrackRows>);

// A device-like record type: a name and nothing else.
struct PlainRecord {
    std::string id;
    std::string name;
    friend bool operator==(const PlainRecord&, const PlainRecord&) = default;
};
struct PlainRows : NamedRows<PlainRecord> {
    static constexpr components::RowType type = components::RowType::Plain;
    // The status is the same for each record, so no argument is read and a plain row never shows
    // an indicator from here.
    static components::RowStatus row_status(const reactive::Lens<std::vector<Record>>&, std::size_t,
                                            const RowPlayback&, bool, const Context&) {
        return {};
    }
};
static_assert(components::RowTraits<PlainRows>);

template <class Traits>
struct RowHostProps {
    // The props are held through a signal and not by value. The harness keeps the same signal and
    // can change the row's props after the mount without building a new renderer.
    reactive::Signal<components::CueRowProps<Traits>> row;
    friend bool operator==(const RowHostProps&, const RowHostProps&) = default;
};

template <class Traits>
reactive::Element row_host(const RowHostProps<Traits>& p) {
    // Reading the signal during the render is what ties the host to it: an update makes the host
    // render again and pass the new props down.
    return reactive::el("div").cls("host").child(
        reactive::component(components::cue_row<Traits>, p.row.read()));
}

using Log = std::vector<std::string>;

template <class Traits>
struct RowHarness {
    using Record = typename Traits::Record;
    using Props = components::CueRowProps<Traits>;

    // The order of these members matters, because C++ initialises them as declared.
    // `initial_props` uses the store, the selection, the seek position and the log, so they come
    // before `row`, and the renderer comes last because it needs both `row` and `playback`.
    reactive::Store<std::vector<Record>> store;
    std::shared_ptr<FixturePlayback> playback = std::make_shared<FixturePlayback>();
    reactive::Signal<std::vector<std::size_t>> selection;
    reactive::Signal<double> seek_fraction{0.0};
    std::shared_ptr<Log> log = std::make_shared<Log>();
    reactive::Signal<Props> row;
    reactive::TestRenderer r;

    // A record row of `index` in the main cue list; `adjust` changes the props before the first
    // render.
    RowHarness(std::vector<Record> records, std::optional<std::size_t> index,
               const std::function<void(Props&)>& adjust = {})
        : store(std::move(records)),
          row(initial_props(index, adjust)),
          r(reactive::component(row_host<Traits>, RowHostProps<Traits>{row}), [this](reactive::VirtualDom& dom) {
              dom.provide_root_context(RowPlaybackHandle(playback));
          }) {}

    void set(const std::function<void(Props&)>& change) {
        // The change is applied to the current props, so settings from earlier calls stay. A test
        // that moves the row to another record sets index and report_index together.
        row.update(change);
        r.render();
    }
    void play(const std::string& id, FixturePlay play) {
        // Playback is keyed by the record's id and not by its index, so a second call for the same
        // id replaces the first.
        playback->state.update([&](FixturePlaybackState& s) { s.playing[id] = play; });
        r.render();
    }
    void stop(const std::string& id) {
        playback->state.update([&](FixturePlaybackState& s) { s.playing.erase(id); });
        r.render();
    }

    // Dispatches as the page does, then renders what the handlers changed; true when the default
    // was prevented.
    template <class Target>
    bool fire(Target target, std::string_view name, std::any data = {}) {
        // The target is either a selector or the id of an element found by a query, as the menu
        // tests use it. The answer is taken before the render, which may remove the element, for
        // example when a click closes the menu.
        const bool prevented = r.dispatch(target, name, std::move(data));
        r.render();
        return prevented;
    }

    std::string attribute(std::string_view selector, std::string_view name) const {
        const reactive::TestDom::Node* n = const_cast<reactive::TestRenderer&>(r).dom().query(selector);
        // The two marker texts keep a missing element and a missing attribute apart from an
        // attribute that is present but empty, which many tests expect.
        if (n == nullptr) return "<no element>";
        const std::string* v = n->attribute(name);
        return v ? *v : "<no attribute>";
    }
    bool has(std::string_view selector) const { return const_cast<reactive::TestRenderer&>(r).id_of(selector) != 0; }
    // The texts of the elements matching `selector`, in document order.
    std::vector<std::string> texts(std::string_view selector) {
        std::vector<std::string> out;
        for (const auto* n : r.dom().query_all(selector)) {
            // An element without text adds an empty string and is not skipped, so the result also
            // tells how many elements matched.
            std::string text;
            collect_text(*n, text);
            out.push_back(text);
        }
        return out;
    }
    std::vector<std::string> menu_labels() { return texts(".context-menu-item"); }
    // Taking the log also empties it, so each check sees only the calls made since the one before.
    std::vector<std::string> take_log() { return std::exchange(*log, {}); }

private:
    static void collect_text(const reactive::TestDom::Node& n, std::string& out) {
        if (n.kind == reactive::TestDom::Node::Kind::text) out += n.text;
        // Children are visited depth first and joined without a separator, so "00:00:22.5"
        // followed by "TC 10:00:11:05" reads as one word in between.
        for (const auto* c : n.children) collect_text(*c, out);
    }

    Props initial_props(std::optional<std::size_t> index, const std::function<void(Props&)>& adjust) {
        Props p;
        p.index = index;
        p.items = store.lens();
        p.selection = selection;
        p.seek_fraction = seek_fraction;
        // The header has no index and reports 0.
        p.report_index = index.value_or(0);
        p.has_menu = true;
        p.seekable = true;
        // The waveform spans page x from 100 to 500. A pointer at 200 is therefore at (200 - 100)
        // / 400 = 0.25, which the tests expect as "left: 25%;".
        p.wave_left = 100;
        p.wave_width = 400;
        // The lambda holds its own shared pointer to the log, so the handlers can be copied along
        // with the props and still write to the one log.
        auto note = [calls = log](std::string s) { calls->push_back(std::move(s)); };
        p.on_click = [note](std::size_t i, reactive::Event&) { note(fmt::format("click {}", i)); };
        p.on_remove = [note](std::size_t i) { note(fmt::format("remove {}", i)); };
        p.on_edit = [note](std::size_t i) { note(fmt::format("edit {}", i)); };
        p.on_play_toggle = [note](std::size_t i) { note(fmt::format("play {}", i)); };
        p.on_handle_press = [note](std::size_t i, reactive::Event&) { note(fmt::format("handle {}", i)); };
        p.on_enter = [note](reactive::Event&, std::size_t i, std::uint8_t side) {
            note(fmt::format("enter {} {}", i, side));
        };
        p.on_touch_press = [note](std::size_t i) { note(fmt::format("touch {}", i)); };
        p.on_seek_start = [note](std::size_t i, double x, std::optional<std::int64_t> pointer) {
            // A seek by mouse comes without a pointer id and is logged as "mouse". Touch and pen
            // log their number.
            note(fmt::format("seek {} {} {}", i, x, pointer ? std::to_string(*pointer) : "mouse"));
        };
        p.on_copy = [note](std::size_t i) { note(fmt::format("copy {}", i)); };
        p.on_paste = [note](std::optional<std::size_t> i) { note(fmt::format("paste {}", i ? *i : 999)); };
        // The quotes make an empty group id visible in the log, as in "group 0 ''".
        p.on_set_group = [note](std::size_t i, std::string g) { note(fmt::format("group {} '{}'", i, g)); };
        // Runs last, so a test can override any of the defaults above, including the handlers.
        if (adjust) adjust(p);
        return p;
    }
};

inline reactive::PointerData pointer(std::string type, double page_x = 0, std::int64_t id = 1) {
    reactive::PointerData p;
    p.pointer_type = std::move(type);
    p.page_x = page_x;
    p.pointer_id = id;
    return p;
}
// Page and client positions are separate because the row uses them for different things: a seek
// reads page_x, while the menu opens at client_x and client_y.
inline reactive::MouseData mouse(double page_x = 0, std::int64_t button = 0, double client_x = 0,
                                 double client_y = 0) {
    reactive::MouseData m;
    m.page_x = page_x;
    m.button = button;
    m.client_x = client_x;
    m.client_y = client_y;
    return m;
}

inline std::string icon_src(const char* name) { return served_path(asset(name)); }
// Selects an image by its served path, the same text the row writes into src. Buttons are found by
// their icon in this way.
inline std::string img_with(const char* icon) { return "img[src=" + icon_src(icon) + "]"; }

}  // namespace shared_ui::testing
