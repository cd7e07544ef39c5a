// The snapshot and waveform texts the desk publishes for the web remote.
#include <gtest/gtest.h>

#include "cue_manager/cue_manager_rig.hpp"
#include "model/builders.hpp"
#include "server/remote_publishing.hpp"

namespace cue_manager_test {
namespace {

using tolvane::server::append_overview_byte;
using tolvane::server::WaveformTexts;

// Follows the texts for the web remote from the store and the cue list to the receiving end of a
// watch channel. The snapshot publisher finds its sender in the store, so the sender has to be
// placed there first, while the waveform publisher is given one directly. Work is avoided at each
// stage: an equal snapshot is not sent, an unchanged cue's waveform is not computed again, and no
// waveform is built until a client subscribes.
TEST(RemotePublishing, SnapshotOfTheStoreIsPublishedOnlyWhenItChanges) {
    Rig r;
    auto [tx, server_rx] = runtime::watch::channel(std::string("{}"));
    r.h.store->field(&GlobalStore::remote, StoreField::remote).update([&tx](RemoteServerState& s) {
        s.snapshot = std::make_shared<runtime::watch::Sender<std::string>>(std::move(tx));
    });
    Cue cue = make_cue("c1");
    cue.number = 4;
    cue.tracks.push_back(tolvane::engine::test::audio("a", 2.5));
    r.h.set_cues({cue});
    r.h.store->field(&GlobalStore::go_select_seq, StoreField::go_select_seq).write(3);
    DeskTime time = r.parts().time;

    EXPECT_TRUE(tolvane::server::publish_remote_snapshot(*r.h.store, time));
    const std::string text = server_rx.borrow();
    EXPECT_TRUE(text.starts_with(
              R"({"cues":[{"id":"c1","number":4,"name":"c1","text":"","playing":false,"started_at_epoch_ms":0,)"
              R"("length_ms":2500,"finished":false,"pinned":false,"group":""}],"selected_cue":0,"go_select_seq":3,)"))
        << text;
    EXPECT_FALSE(tolvane::server::publish_remote_snapshot(*r.h.store, time)) << "an equal text wakes nobody";

    r.start_live("c1", LiveCue{});
    r.write_live([](LivePlayback& t) {
        t.live_cues["c1"].started_at_ms = 1'700'000'000'000;
        t.live_cues["c1"].length = Duration::from_secs(9);
    });
    EXPECT_TRUE(tolvane::server::publish_remote_snapshot(*r.h.store, time));
    EXPECT_NE(server_rx.borrow().find(R"("playing":true,"started_at_epoch_ms":1700000000000,"length_ms":9000)"),
              std::string::npos);
}

TEST(RemotePublishing, OverviewBytes) {
    // A value is scaled to 255 and rounded, so 0.5 gives 127.5, then 128, written as 80. Values
    // outside 0 to 1 are clamped, and NaN becomes 00.
    const std::vector<std::pair<float, const char*>> cases{
        {0.0f, "00"}, {1.0f, "ff"}, {0.5f, "80"}, {1.2f, "ff"}, {-0.3f, "00"}, {NAN, "00"}, {1.0f / 255.0f, "01"}};
    for (const auto& [value, expected] : cases) {
        std::string out;
        append_overview_byte(out, value);
        EXPECT_EQ(out, expected) << value;
    }
}

// With as many frames per peak as samples per second, each peak covers one second, so four values
// fill the four-second tracks below.
std::shared_ptr<WaveformPeaks> peaks(std::vector<float> values) {
    auto p = std::make_shared<WaveformPeaks>();
    p->peaks = std::move(values);
    p->frames_per_peak = 48000;
    p->sample_rate = 48000;
    return p;
}

TEST(RemotePublishing, WaveformTextsAreSortedByIdAndRecomputedOnlyForChangedCues) {
    Cue b = make_cue("b");
    b.tracks.push_back(tolvane::engine::test::audio("t", 4));
    b.tracks[0].audio()->peaks = peaks({1, 1, 1, 1});
    Cue a = b;
    a.id = "a";
    Cue silent = make_cue("silent");
    WaveformTexts texts;
    // An overview is 800 hex digits, or 400 bytes, and peaks of 1 at full volume make each byte
    // ff.
    const std::string full(800, 'f');
    EXPECT_EQ(texts.build({b, a, silent}, {}), R"({"a":")" + full + R"(","b":")" + full + R"("})");
    // The cue without tracks is computed as well, although it adds nothing to the text.
    EXPECT_EQ(texts.computed(), 3u);
    texts.build({b, a, silent}, {});
    EXPECT_EQ(texts.computed(), 3u);
    // Only b differs from the last build, so the count rises by one, from 3 to 4, and a's text is
    // reused.
    b.tracks[0].audio()->volume = 0.5;
    const std::string text = texts.build({b, a}, {});
    EXPECT_EQ(texts.computed(), 4u);
    EXPECT_TRUE(text.starts_with(R"({"a":")" + full + R"(",)"));
    EXPECT_NE(text.find(R"("b":")"), std::string::npos);
    EXPECT_EQ(texts.build({}, {}), "{}");
}

TEST(RemotePublishing, WaveformsAreBuiltOnlyWhileAClientListens) {
    Harness h;
    Cue cue = make_cue("c");
    cue.tracks.push_back(tolvane::engine::test::audio("t", 4));
    cue.tracks[0].audio()->peaks = peaks({0, 1, 0.5f, 0});
    h.set_cues({cue});
    auto [tx, server_rx] = runtime::watch::channel(std::string("{}"));
    auto publisher = h.executor.spawn(tolvane::server::publish_cue_waveforms(*h, tx));
    h.settle(3s);
    // The receiver made together with the channel does not count as a listening client; the
    // subscription below does.
    EXPECT_EQ(server_rx.borrow(), "{}");
    auto browser = tx.subscribe();
    h.settle(1s);
    const std::string text = browser.borrow();
    // The opening {"c":" takes 6 characters and the closing "} takes 2, around the 800 digits.
    ASSERT_EQ(text.size(), 8u + 800u);
    EXPECT_EQ(text.substr(0, 6), R"({"c":")");
    EXPECT_EQ(text.substr(6, 2), "00");
    EXPECT_NE(text.find("ff"), std::string::npos);
}

}  // namespace
}  // namespace cue_manager_test
