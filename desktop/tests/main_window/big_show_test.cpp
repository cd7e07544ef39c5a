// A hostile show as a file may hold it within the reader's bounds: one cue named with 20 MB, one
// with a 100 MB text, one of 100,000 tracks. It opens with one notice saying what shows cut; the
// main window's list and text panel and the remote snapshot stay small; the store and the file
// written from it keep every stored value whole.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "components/tooltip/tooltip.hpp"
#include "engine/project/project_reader.hpp"
#include "engine/project/project_writer.hpp"
#include "engine/state/alert_store.hpp"
#include "engine/state/project_files.hpp"
#include "engine/state/row_playback.hpp"
#include "reactive/component.hpp"
#include "reactive/store.hpp"
#include "reactive/test_renderer.hpp"
#include "row_playback/row_playback.hpp"
#include "server/remote_publishing.hpp"
#include "state/state_harness.hpp"
#include "support/idle_cue_list_callbacks.hpp"
#include "ui/components/rows/row_types.hpp"
#include "ui/windows/main/cue_text_panel.hpp"
#include "ui/windows/main/main_cue_list.hpp"
#include "utility/shown_text.hpp"

namespace main_window_test {
namespace {

using namespace state_test;
namespace main = tolvane::ui::windows::main;
namespace rows = tolvane::ui::components::rows;
using shared_ui::utility::shown_cue_text_bytes;
using shared_ui::utility::shown_name_bytes;

// Name and text are made of one repeated ASCII letter, so bytes equal characters, and a cut value
// can be told by its last letter and the ellipsis after it.
constexpr std::size_t huge_name = 20'000'000;
constexpr std::size_t huge_text = 100'000'000;
constexpr std::size_t many_tracks = 100'000;

// Puts each kind of excess in a cue of its own. The tests below rely on the order: index 0 holds
// the long name, index 1 the long text, index 2 the tracks.
project::Project hostile_show() {
    project::Project show;
    Cue named = make_cue("named");
    named.number = 1;
    named.name = std::string(huge_name, 'n');
    Cue texted = make_cue("texted");
    texted.number = 2;
    texted.text = std::string(huge_text, 't');
    Cue tracked = make_cue("tracked");
    tracked.number = 3;
    tracked.tracks.reserve(many_tracks);
    for (std::size_t i = 0; i < many_tracks; ++i) {
        Track track;
        // Ids run from t0 to t99999 and the name repeats the id, so the last track can be
        // recognised by name after a round trip through the file.
        track.id = "t" + std::to_string(i);
        track.name = track.id;
        track.kind = AudioTrack{.output = "o"};
        tracked.tracks.push_back(std::move(track));
    }
    show.cues = {std::move(named), std::move(texted), std::move(tracked)};
    show.outputs = {new_output("Main")};
    show.outputs[0].id = "o";  // the tracks play on an output of the show: no notice of their own
    return show;
}

// Adds up the sizes of the edit batches the renderer holds. A limit on this sum catches an uncut
// value in the edits themselves, which a look at the finished tree alone would miss.
std::size_t batch_bytes(const reactive::TestRenderer& r) {
    std::size_t bytes = 0;
    for (const auto& batch : r.batches()) bytes += batch.size();
    return bytes;
}

// Every test gets a fresh harness and opens the show again, so a changed selection or remote state
// does not reach the next test.
class BigShow : public testing::Test {
protected:
    // The loader is replaced before the open, because the project is to come from it. The lambda
    // ignores the path, so no file has to exist under that name.
    void SetUp() override {
        (*h).services().load_project = [](const std::filesystem::path&) { return ProjectLoad(hostile_show()); };
        h.run(open_project_file(*h.store, alerts.lens(), "/shows/hostile.tvproject"));
    }

    Harness h;
    // Kept as a member because the open is given a lens into this store.
    reactive::Store<AlertStore> alerts;
};

TEST_F(BigShow, OpensWithOneNoticeNamingWhatShowsCut) {
    // Notifications of other levels are passed over; the claim is about warnings only.
    const auto& notes = (*h).peek().notifications;
    std::vector<std::string> warnings;
    for (const auto& n : notes)
        if (n.level == NotificationLevel::Warning) warnings.push_back(n.text);
    // This has to be an ASSERT, as the next check reads element 0. The third cue adds nothing to
    // the expected text: a large number of tracks is not a cut text.
    ASSERT_EQ(warnings.size(), 1u) << testing::PrintToString(warnings);
    EXPECT_EQ(warnings[0],
              "Some texts of this show are too long to show whole: 1 cue name, 1 cue text. They are shown cut; the "
              "project file keeps them as they are.");
}

TEST_F(BigShow, TheMainListAndTextPanelRenderOnlyWhatIsShown) {
    // The callbacks do nothing, since the test only renders. The three contexts are provided at
    // the root before the first render.
    const main::MainCueListProps props{h.store.get(), test_support::idle_cue_list_callbacks()};
    reactive::TestRenderer list(reactive::component(main::main_cue_list, props), [this](reactive::VirtualDom& dom) {
        dom.provide_root_context(rows::DeskRowsContext{h.store.get()});
        dom.provide_root_context(shared_ui::RowPlaybackHandle(std::make_shared<EngineRowPlayback>(*h.store)));
        dom.provide_root_context(shared_ui::components::TooltipStore());
    });
    list.render();
    // 64 * 1024 is 65,536 bytes, while the name alone has 20,000,000: one uncut copy would pass
    // the limit about 300 times over.
    EXPECT_LT(batch_bytes(list), 64 * 1024u) << "the edits of three rows";
    const auto names = list.dom().query_all(".marquee-text");
    ASSERT_EQ(names.size(), 3u) << list.html().substr(0, 2000);
    // The outer HTML includes the span's own tags, hence the 64 bytes on top of the name's limit.
    // The ellipsis must directly follow an n, which shows that the name was cut and not replaced.
    const std::string shown = list.dom().outer_html(*names[0]);
    EXPECT_LE(shown.size(), shown_name_bytes + 64) << "the name's span";
    EXPECT_TRUE(shown.ends_with("n\u2026</span>")) << shown.substr(shown.size() - 20);

    (*h).selected_index().write(1);
    // The selection was moved to index 1 just before, so the panel is created with the long text
    // as its cue.
    reactive::TestRenderer panel(reactive::component(main::cue_text_panel, main::CueTextPanelProps{h.store.get()}));
    panel.render();
    EXPECT_LT(batch_bytes(panel), shown_cue_text_bytes + 4096) << "the shown part of the text and the panel";
    const auto* body = panel.dom().query(".cue-text-body");
    ASSERT_NE(body, nullptr);
    // The inner HTML may be unset, so it is checked before it is dereferenced.
    ASSERT_TRUE(body->inner_html);
    EXPECT_TRUE(body->inner_html->ends_with("t\u2026"));
}

TEST_F(BigShow, TheRemoteSnapshotHoldsTheShownPartsOnly) {
    // The sender moves into the store's remote state, where publishing can reach it; the receiver
    // stays here to read the latest snapshot.
    auto [tx, rx] = runtime::watch::channel(std::string("{}"));
    (*h).field(&GlobalStore::remote, StoreField::remote).update([&tx](RemoteServerState& s) {
        s.snapshot = std::make_shared<runtime::watch::Sender<std::string>>(std::move(tx));
    });
    EXPECT_TRUE(tolvane::server::publish_remote_snapshot(*h.store, tolvane::server::desk_time()));
    const std::string& text = rx.borrow();
    // Room for one cut name, one cut text and 4096 bytes for the rest of the snapshot, the third
    // cue included.
    EXPECT_LT(text.size(), shown_cue_text_bytes + shown_name_bytes + 4096);
    // The fragments tie each cut to its field: the long name ends in the ellipsis and is followed
    // by its cue's empty text, and the long text ends the same way before the next key.
    EXPECT_NE(text.find("nnn\u2026\",\"text\":\"\""), std::string::npos);
    EXPECT_NE(text.find("ttt\u2026\",\"playing\""), std::string::npos);
}

TEST_F(BigShow, TheStoreAndTheFileWrittenFromItKeepEveryValueWhole) {
    // One check serves both the store and the file. An ASSERT in here leaves only the lambda, but
    // it still guards the indexing that follows it.
    const auto check = [](const std::vector<Cue>& cues, std::string_view where) {
        ASSERT_EQ(cues.size(), 3u) << where;
        EXPECT_EQ(cues[0].name, std::string(huge_name, 'n')) << where;
        EXPECT_EQ(cues[1].text, std::string(huge_text, 't')) << where;
        ASSERT_EQ(cues[2].tracks.size(), many_tracks) << where;
        EXPECT_EQ(cues[2].tracks.back().name, "t99999") << where;
    };
    check((*h).peek().project.cues, "store");
    // The project is written to XML and read back, so a value shortened by either the writer or
    // the reader fails the second check.
    const std::string file = project::project_to_xml((*h).peek().project, std::nullopt);
    auto read = project::read_project_text(file);
    ASSERT_TRUE(read) << read.error().message;
    check(read->cues, "file");
}

}  // namespace
}  // namespace main_window_test
