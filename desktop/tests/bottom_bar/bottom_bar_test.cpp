// The status bar over a real application store: the cue-count and analysis texts, the warning
// icons from the device manager's reports, the address list from a scripted interface listing
// (run on the blocking pool, refreshed on the virtual clock), the discovery and web-server
// buttons and what their clicks do, and where the bell and the export status sit.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "assets/assets.hpp"
#include "components/tooltip/tooltip.hpp"
#include "engine/state/remote_server.hpp"
#include "reactive/component.hpp"
#include "reactive/event_data.hpp"
#include "reactive/test_renderer.hpp"
#include "state/state_harness.hpp"
#include "engine/export/job_host.hpp"
#include "engine/state/notifications.hpp"
#include "ui/components/bottom_bar/bottom_bar.hpp"
#include "ui/components/bottom_bar/error_tally.hpp"
#include "reactive/memo.hpp"
#include "ui/components/export_status/export_status.hpp"
#include "ui/components/notifications/notifications.hpp"

namespace {

using namespace state_test;
using namespace std::chrono_literals;
using playback::RouteState;
using timecode::AdapterAddress;
using shared_ui::components::TooltipState;
using shared_ui::components::TooltipStore;
using tolvane::ui::components::bottom_bar::bottom_bar;
using tolvane::ui::components::bottom_bar::BottomBarProps;
using tolvane::ui::components::bottom_bar::ErrorFlags;
using tolvane::ui::components::bottom_bar::ErrorTally;

// The third field tells IPv4 from IPv6; the bar is expected to show only addresses with true here.
AdapterAddress v4(std::string address) { return {"eth0", std::move(address), true, std::nullopt}; }
AdapterAddress v6(std::string address) { return {"eth0", std::move(address), false, std::nullopt}; }
// The listing every Bar starts with. No case uses this address, so seeing it means that the first
// pass is done, and seeing it gone means that a later one is.
AdapterAddress first_address() { return v4("10.9.9.9"); }

// The interface listing the bar's task calls on the pool thread; the test changes it between passes.
class ScriptedInterfaces {
public:
    void set(std::optional<std::vector<AdapterAddress>> list, bool throws = false) {
        std::lock_guard lock(mutex_);
        list_ = std::move(list);
        throws_ = throws;
    }
    std::optional<std::vector<AdapterAddress>> list() {
        std::lock_guard lock(mutex_);
        if (throws_) throw std::runtime_error("listing job failed");
        return list_;
    }

private:
    std::mutex mutex_;
    std::optional<std::vector<AdapterAddress>> list_ = std::vector{first_address()};
    bool throws_ = false;
};

Track audio(std::string id) { return make_track(std::move(id), AudioTrack{}); }
Track click(std::string id) { return make_track(std::move(id), ClickTrack{}); }
Track control(std::string id) { return make_track(std::move(id), ControlTrack{}); }

// Mounts the bar on a store harness and reads back what it shows. Members are initialised in the
// order they are declared, and the renderer comes last because its initialiser uses all the
// others: props() reads the store, the listing and both slots, and the setup callback reads the
// tooltips.
struct Bar {
    // With a tooltip store the icons and buttons show their texts on a mouse hover; without one
    // the buttons carry them as their title.
    explicit Bar(bool with_tooltips = false) : tooltips(with_tooltips ? std::optional(TooltipStore(TooltipState{})) : std::nullopt) {}

    std::optional<TooltipStore> tooltips;
    Harness h;
    // Held by a shared pointer so that a listing job still on the pool can share ownership with
    // the Bar.
    std::shared_ptr<ScriptedInterfaces> interfaces = std::make_shared<ScriptedInterfaces>();
    reactive::Element notifications = reactive::Element(reactive::el("div").cls("bell").build());
    reactive::Element export_status = reactive::Element(reactive::el("div").cls("export").build());
    // The bar's task asks the renderer's executor for the pool at the first render.
    reactive::TestRenderer r{reactive::component(bottom_bar, props()),
                             [this](reactive::VirtualDom& dom) {
                                 r.executor().set_blocking_pool(&h.pool);
                                 if (tooltips) dom.provide_root_context(*tooltips);
                             }};

    BottomBarProps props() {
        // The lister captures its own copy of the shared pointer rather than `this`, so a late job
        // does not depend on the Bar being alive.
        auto lister = std::make_shared<const timecode::InterfaceLister>([s = interfaces] { return s->list(); });
        return BottomBarProps{h.store.get(), notifications, export_status, std::move(lister)};
    }

    // Renders until `done` holds: the listing job runs on the pool in real time. The bound only
    // keeps a broken build from hanging.
    // The first pass (at the first render) has listed the addresses and waits for the next second.
    bool first_pass_done() {
        return render_until([&] { return address_text() == "10.9.9.9"; });
    }
    template <class F>
    bool render_until(F done) {
        // Gives up after 10,000 tries with a 1 ms sleep each, so at least ten seconds. The
        // condition is checked right after each render, and an already settled page returns on the
        // first try.
        for (int i = 0; i < 10000; ++i) {
            r.render();
            if (done()) return true;
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }
    using Node = reactive::TestDom::Node;
    // Skips text nodes, so positions count elements only. If the selector finds nothing the result
    // is empty, and the at() calls of the helpers below throw.
    std::vector<const Node*> element_children(std::string_view selector) {
        std::vector<const Node*> out;
        if (const Node* node = r.dom().query(selector)) {
            for (const Node* child : node->children)
                if (child->kind == Node::Kind::element) out.push_back(child);
        }
        return out;
    }
    // Joins the text of the direct children only; text deeper in the tree is not included.
    static std::string text(const Node* node) {
        std::string out;
        for (const Node* child : node->children) out += child->text;
        return out;
    }
    // Keeps an attribute that is not there apart from an empty one. This matters for the broadcast
    // wrapper, whose class is "" while the broadcast runs.
    static std::string attribute(const Node* node, std::string_view name) {
        const std::string* value = node->attribute(name);
        return value ? *value : "(absent)";
    }
    std::string count_text() { return text(element_children(".center").at(0)); }
    std::string analysis_text() {
        // The label is in the page only during an analysis, so it is looked up by class and not by
        // position.
        for (const Node* child : element_children(".start"))
            if (attribute(child, "class") == "label") return text(child);
        return "(none)";
    }
    // The list's element must be in the page, even with no addresses in it: the query's result is
    // used without a check for null.
    std::string address_text() { return text(r.dom().query(".ip-list")); }
    // The discovery button's wrapper, after the address list.
    const Node* broadcast_wrapper() { return element_children(".end").at(1); }
    // The right column holds the address list, the broadcast wrapper and the server button, in
    // this order; a new element before them shifts both positions.
    const Node* server_button() { return element_children(".end").at(2); }
    // The tooltip a mouse hover over `node` shows.
    std::string hover_text(const Node* node) {
        // The test page has no layout, so the node is given a rectangle for the tooltip to be
        // placed by. The Bar must have been made with tooltips, since the store is read at the
        // end.
        r.page().rects[node->id] = reactive::ClientRect{10, 10, 16, 16};
        reactive::PointerData mouse;
        mouse.pointer_type = "mouse";
        r.dispatch(node->id, "pointerenter", mouse);
        r.render();
        return tooltips->peek().text;
    }
    // "file-x E Some audio files not found; volume-x W ...": each warning icon's file, severity
    // and tooltip, in order.
    std::string icons() {
        // Maps the served address of each icon back to its short name. It is built once, and at()
        // further down throws for any icon that is not one of the three.
        static const std::map<std::string, std::string> names = [] {
            std::map<std::string, std::string> m;
            for (const char* stem : {"file-x", "volume-x", "telescope"})
                m[shared_ui::served_path(shared_ui::asset(std::string("icons/") + stem + ".svg"))] = stem;
            return m;
        }();
        // "(no row)" means that the row itself is absent, which an empty row would not give.
        if (!r.dom().query(".error-icons-row")) return "(no row)";
        std::string out;
        for (const auto* icon : r.dom().query_all(".icon-error")) {
            const std::string& style = *icon->attribute("style");
            // Cuts the address out of a style such as "url(X)": the 4 skips "url(" and the text
            // runs up to the closing bracket.
            const auto from = style.find("url(") + 4;
            const std::string url = style.substr(from, style.find(')', from) - from);
            const std::string& cls = *icon->attribute("class");
            if (!out.empty()) out += "; ";
            // W or E comes from whether the class holds "warning"; the tooltip text is fetched by
            // hovering over each icon in turn.
            out += names.at(url) + (cls.find("warning") != std::string::npos ? " W " : " E ") + hover_text(icon);
        }
        return out;
    }
    // Writes to the status the way the device manager does. The key is cue and track together, so
    // a second report for the same track replaces the first.
    void report(const std::string& cue, const std::string& track, RouteState route, bool missing) {
        (*h).field(&GlobalStore::device_status, StoreField::device_status).update([&](PlaybackDeviceStatus& s) {
            s.tracks[{cue, track}] = {route, missing};
        });
    }
};

TEST(BottomBar, CueCountFollowsTheGroupTabAndAnalysisShowsItsText) {
    // One entry in cue_groups is one cue, and its text is that cue's group. With tab "a", the
    // groups a, b, a count 2 cues; a tab that no cue belongs to counts 0. Both texts switch to the
    // singular at exactly 1.
    struct Case {
        std::vector<std::string> cue_groups;
        std::string active_group;
        std::uint64_t analyzing;
        std::string count_text;
        std::string analysis_text;  // "(none)": no label
        std::string icons;
    };
    const std::vector<Case> cases = {
        {{}, "", 0, "0 cues", "(none)", "(no row)"},
        {{""}, "", 1, "1 cue", "Analyzing 1 file\u2026", "telescope W Analyzing audio files"},
        {{"", ""}, "", 3, "2 cues", "Analyzing 3 files\u2026", "telescope W Analyzing audio files"},
        {{"a", "b", "a"}, "a", 0, "2 cues", "(none)", "(no row)"},
        {{"a", "b"}, "b", 0, "1 cue", "(none)", "(no row)"},
        {{"a", "a"}, "nobody", 0, "0 cues", "(none)", "(no row)"},
    };
    for (const Case& c : cases) {
        // A new Bar for each case, so no count, tab or icon is carried over.
        Bar bar(true);
        std::vector<Cue> cues;
        for (std::size_t i = 0; i < c.cue_groups.size(); ++i) cues.push_back(make_cue("c" + std::to_string(i), c.cue_groups[i]));
        bar.h.set_cues(std::move(cues));
        (*bar.h).active_group().write(c.active_group);
        (*bar.h).field(&GlobalStore::analysis_count, StoreField::analysis_count).write(c.analyzing);
        bar.r.render();
        SCOPED_TRACE(testing::Message() << c.cue_groups.size() << " cues, tab '" << c.active_group << "', analyzing "
                                        << c.analyzing);
        EXPECT_EQ(bar.count_text(), c.count_text);
        EXPECT_EQ(bar.analysis_text(), c.analysis_text);
        EXPECT_EQ(bar.icons(), c.icons);
    }
}

TEST(BottomBar, WarningIconsFollowTheTrackReports) {
    struct Report {
        std::string track;
        RouteState route;
        bool missing;
    };
    struct Case {
        const char* what;
        std::vector<Report> reports;
        std::string icons;
    };
    // There is a single output icon, and unavailable outranks backup: with one track on each, only
    // the error shows. The file and output icons are independent and can stand side by side. A
    // missing flag on a click track, and any report on a control track, must not raise an icon.
    const std::vector<Case> cases = {
        {"nothing wrong", {{"a1", RouteState::Direct, false}, {"k1", RouteState::Direct, false}}, "(no row)"},
        {"missing file and unavailable output", {{"a1", RouteState::NoOutput, true}}, "file-x E Some audio files not found; volume-x E Some output devices unavailable"},
        {"backup and unavailable", {{"a1", RouteState::ViaBackup, false}, {"a2", RouteState::NoOutput, false}},
         "volume-x E Some output devices unavailable"},
        {"click track on backup", {{"k1", RouteState::ViaBackup, false}}, "volume-x W Some outputs playing through backup devices"},
        // A click track has no file; control tracks have neither file nor output.
        {"click and control reports skipped", {{"k1", RouteState::Direct, true}, {"x1", RouteState::NoOutput, true}},
         "(no row)"},
        {"missing file only", {{"a2", RouteState::Direct, true}}, "file-x E Some audio files not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bar bar(true);
        Cue first = make_cue("c0");
        // Cue c0 holds a1 and k1, cue c1 holds x1 and a2. The reports below name just the track,
        // and the choice between "c0" and "c1" there must match this layout.
        first.tracks = {audio("a1"), click("k1")};
        Cue second = make_cue("c1");
        second.tracks = {control("x1"), audio("a2")};
        bar.h.set_cues({first, second});
        bar.r.render();
        EXPECT_EQ(bar.icons(), "(no row)");
        // Reported after the first render: the icons follow the device manager's writes.
        for (const Report& report : c.reports) {
            bar.report(report.track == "a1" || report.track == "k1" ? "c0" : "c1", report.track, report.route,
                       report.missing);
        }
        bar.r.render();
        EXPECT_EQ(bar.icons(), c.icons);
    }
}

TEST(BottomBar, AddressesComeFromTheListingInItsOrder) {
    struct Case {
        const char* what;
        std::optional<std::vector<AdapterAddress>> listed;
        bool throws;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"loopback and IPv6 only", std::vector{v4("127.0.0.1"), v6("::1"), v6("fe80::1"), v4("127.0.1.1")}, false, ""},
        {"system order, no sorting", std::vector{v4("192.168.1.20"), v6("fe80::1"), v4("10.0.0.5")}, false,
         "192.168.1.20, 10.0.0.5"},
        {"repeats kept", std::vector{v4("10.0.0.5"), v4("10.0.0.5")}, false, "10.0.0.5, 10.0.0.5"},
        {"listing failed", std::nullopt, false, ""},
        {"job failed", std::vector{v4("10.0.0.5")}, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bar bar(true);
        // The first pass ran at the first render; a changed listing shows at the next pass.
        ASSERT_TRUE(bar.first_pass_done());
        bar.interfaces->set(c.listed, c.throws);
        // Moves the virtual clock to the next pass. The job itself runs on a pool thread in real
        // time, so its result has to be waited for.
        bar.r.advance(1s);
        EXPECT_TRUE(bar.render_until([&] { return bar.address_text() == c.text; })) << bar.address_text();
        // A list cut short by the ellipsis can still be read in the tooltip.
        if (!c.text.empty()) {
            EXPECT_EQ(bar.hover_text(bar.r.dom().query(".ip-list")), c.text);
        }
    }
}

TEST(BottomBar, ButtonsShowTheServerAndBroadcastState) {
    struct Case {
        bool running;
        DiscoveryStatus status;
        bool enabled;
        bool needs_privilege;
        std::string wrapper_class;
        std::string tower_title;
        std::string server_icon;
        std::string server_title;
    };
    // While the server does not run, the title explains why a click may not help: disabled in the
    // settings, or a port that needs privileges. The first three cases show that the broadcast's
    // own status matters only while the server runs.
    const std::vector<Case> cases = {
        {true, DiscoveryStatus::Running, true, false, "", "Discovery broadcast running, click to restart", "wifi",
         "Web server running at port 8080"},
        {true, DiscoveryStatus::Failed, true, false, "broadcast-failed", "Discovery broadcast failed, click to restart",
         "wifi", "Web server running at port 8080"},
        {true, DiscoveryStatus::Off, true, false, "broadcast-off", "Discovery broadcast off", "wifi",
         "Web server running at port 8080"},
        // Not running: the broadcast counts as off whatever the server thread wrote last.
        {false, DiscoveryStatus::Running, true, false, "broadcast-off", "Discovery broadcast off", "wifi-off",
         "Click to restart web server"},
        {false, DiscoveryStatus::Failed, false, false, "broadcast-off", "Discovery broadcast off", "wifi-off",
         "Web server disabled in Settings > Remote"},
        {false, DiscoveryStatus::Off, true, true, "broadcast-off", "Discovery broadcast off", "wifi-off",
         "Port 8080 needs privileges: change Server Port in Settings > Remote"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "running " << c.running << ", status " << static_cast<int>(c.status)
                                        << ", enabled " << c.enabled << ", privilege " << c.needs_privilege);
        Bar bar;
        // Once the first pass is done the task waits for its next second, so the flags written
        // below are read by the pass that advance() sets off.
        ASSERT_TRUE(bar.first_pass_done());
        (*bar.h).field(&GlobalStore::remote_server_running, StoreField::remote_server_running).write(c.running);
        (*bar.h).field(&GlobalStore::remote_server_port, StoreField::remote_server_port).write(8080);
        (*bar.h).settings().update([&](settings::Settings& s) { s.server_enabled = c.enabled; });
        (*bar.h).peek().discovery->status.store(static_cast<std::uint8_t>(c.status));
        (*bar.h).peek().discovery->port_needs_privilege.store(c.needs_privilege ? 1 : 0);
        // The task reads the server thread's flags once a second.
        bar.r.advance(1s);
        ASSERT_TRUE(bar.render_until([&] { return Bar::attribute(bar.broadcast_wrapper(), "class") == c.wrapper_class; }))
            << Bar::attribute(bar.broadcast_wrapper(), "class");
        // The Bar has no tooltip store here, so the texts are found in the title attributes.
        EXPECT_EQ(Bar::attribute(bar.broadcast_wrapper()->children.at(0), "title"), c.tower_title);
        EXPECT_EQ(Bar::attribute(bar.server_button(), "title"), c.server_title);
        // Looks for the icon's whole served path, because the word "wifi" alone is also part of
        // "wifi-off".
        EXPECT_NE(bar.r.dom().outer_html(*bar.server_button()).find(
                      shared_ui::served_path(shared_ui::asset("icons/" + c.server_icon + ".svg"))),
                  std::string::npos);
    }
}

TEST(BottomBar, ClicksRestartTheBroadcastAlwaysAndTheServerOnlyWhenEnabled) {
    Bar bar;
    (*bar.h).field(&GlobalStore::remote, StoreField::remote).update([](RemoteServerState& r) {
        // A server that returns at once: the test sees that it was started without opening a real
        // port.
        r.runner = [](RemoteServerShared) {};
    });
    (*bar.h).settings().update([](settings::Settings& s) {
        s.server_enabled = false;
        // A port of its own, so that 9090 in the store can only come from the start that this test
        // causes.
        s.server_port = 9090;
    });
    bar.r.render();

    // The broadcast shows off (the server does not run); the click asks all the same.
    EXPECT_EQ(Bar::attribute(bar.broadcast_wrapper(), "class"), "broadcast-off");
    // The wrapper carries the state's class, but the button is its first child, so the click goes
    // there.
    bar.r.dispatch(bar.broadcast_wrapper()->children.at(0)->id, "click");
    EXPECT_EQ((*bar.h).peek().discovery->restart_requested.load(), 1);

    // With the server disabled the click must leave no trace: the port stays 0 and no thread is
    // created.
    bar.r.dispatch(bar.server_button()->id, "click");
    bar.r.render();
    EXPECT_EQ((*bar.h).peek().remote_server_port, 0) << "disabled: the click changes nothing";
    EXPECT_EQ((*bar.h).peek().remote.server.thread, nullptr);

    (*bar.h).settings().update([](settings::Settings& s) { s.server_enabled = true; });
    bar.r.render();
    bar.r.dispatch(bar.server_button()->id, "click");
    // The start is not finished when dispatch returns, so the port is waited for before the thread
    // is checked.
    ASSERT_TRUE(bar.render_until([&] { return (*bar.h).peek().remote_server_port == 9090; }));
    EXPECT_NE((*bar.h).peek().remote.server.thread, nullptr);
}

// Servers that run until stopped, counted: a restart that started a server beside the running one
// leaves two running.
TEST(BottomBar, ClicksInQuickSuccessionLeaveOneServerRunning) {
    // `started` only grows, while `running` drops again when a server ends; together they tell a
    // restart from a second server running beside the first.
    struct Counts {
        std::atomic<int> started{0};
        std::atomic<int> running{0};
    };
    // The runner holds its own reference to the counts, since it works on another thread and may
    // outlast this function's locals.
    auto counts = std::make_shared<Counts>();
    Bar bar;
    (*bar.h).field(&GlobalStore::remote, StoreField::remote).update([&](RemoteServerState& r) {
        r.runner = [counts](RemoteServerShared parts) {
            ++counts->started;
            ++counts->running;
            while (!parts.stop.is_cancelled()) std::this_thread::sleep_for(1ms);
            // Reached only after the server has been told to stop, so `running` counts servers
            // that are really still in their loop.
            --counts->running;
        };
    });
    bar.r.render();

    // The first click starts a server at once; the next two each wait for the one before to stop.
    for (int i = 0; i < 3; ++i) bar.r.dispatch(bar.server_button()->id, "click");
    // Both counts are needed: three starts prove that no click was lost, and one running proves
    // that each earlier server ended. They settle in real time, hence the waiting.
    EXPECT_TRUE(bar.render_until([&] { return counts->started == 3 && counts->running == 1; }))
        << counts->started << " started, " << counts->running << " running";

    (*bar.h).peek().remote.server.stop.cancel();
    // Stops the last server and waits for its loop to end, so that it does not go on running after
    // the test.
    EXPECT_TRUE(bar.render_until([&] { return counts->running == 0; }));
}

TEST(BottomBar, BellFirstAndExportStatusLastInTheLeftColumn) {
    Bar bar;
    (*bar.h).field(&GlobalStore::analysis_count, StoreField::analysis_count).write(2);
    bar.r.render();
    const auto* left = bar.r.dom().query(".start");
    ASSERT_NE(left, nullptr);
    std::vector<std::string> classes;
    for (const auto& child : left->children) {
        // A child without a class would be skipped, so the list below is the order of the classed
        // children only.
        if (const std::string* cls = child->attribute("class")) classes.push_back(*cls);
    }
    EXPECT_EQ(classes, (std::vector<std::string>{"bell", "error-icons-row inline", "label", "export"}));
    // The first div found is the outermost one, the bar itself.
    EXPECT_EQ(*bar.r.dom().query("div")->attribute("class"), "grid-3 bottom-bar");
}

// The jobs of an export that the export status samples.
class RunningJobs final : public exporting::JobHost {
public:
    std::shared_ptr<exporting::JobProgress> running_job() const override { return job; }
    void set_running_job(std::shared_ptr<exporting::JobProgress> j) override { job = std::move(j); }
    void notify(exporting::NoticeLevel, std::string) override {}
    project::Project project_copy() const override { return {}; }
    std::filesystem::path project_path() const override { return {}; }
    platform::FileDialog* file_dialog() override { return nullptr; }
    std::shared_ptr<exporting::JobProgress> job;
};

// As the main window mounts it: the bell and the export status built once and handed in.
TEST(BottomBar, TheBellAndTheExportStatusPlugIntoTheirSlots) {
    // The store and the job host are declared before the renderer and so outlive it; the mounted
    // components hold plain pointers to both.
    Harness h;
    RunningJobs jobs;
    namespace components = tolvane::ui::components;
    BottomBarProps props{h.store.get(),
                         reactive::Element(reactive::component(components::notifications::notifications,
                                                               components::notifications::NotificationsProps{h.store.get()})),
                         reactive::Element(reactive::component(components::export_status::export_status,
                                                               components::export_status::ExportStatusProps{&jobs})),
                         {}};
    reactive::TestRenderer r(reactive::component(bottom_bar, std::move(props)),
                             [&](reactive::VirtualDom&) { r.executor().set_blocking_pool(&h.pool); });
    const auto left = [&] {
        std::vector<std::string> classes;
        for (const auto* child : r.dom().query(".start")->children)
            if (const std::string* cls = child->attribute("class")) classes.push_back(*cls);
        return classes;
    };
    EXPECT_EQ(left(), std::vector<std::string>{"notifications"}) << "no job: the export status shows nothing";

    push_notification(*h, NotificationLevel::Warning, "Output 1 unavailable", false);
    // Setting the job tells nobody. The export status finds it by sampling on the clock, so
    // nothing appears before the advance() below, and the job can be filled in step by step until
    // then.
    jobs.job = std::make_shared<exporting::JobProgress>();
    jobs.job->label = "Exporting Show.zip";
    jobs.job->total = 200;
    jobs.job->done = 50;
    r.advance(500ms);
    // The export status now stands after the bell as "horizontal"; 50 of 200 done reads as 25 %.
    EXPECT_EQ(left(), (std::vector<std::string>{"notifications", "horizontal"}));
    // The angle brackets make the badge's text exactly 1; a count of 10 or 21 would not match.
    EXPECT_NE(r.html_of(".notification-badge").find(">1<"), std::string::npos) << r.html_of(".notifications");
    EXPECT_NE(r.html_of(".start").find("Exporting Show.zip\u2026 25 %"), std::string::npos) << r.html_of(".start");
}

// The bar's flags as a memo over the tally, through a sequence of edits: each step's flags must be
// what a walk over the whole show would give.
struct TallyMemo {
    Harness h;
    std::shared_ptr<ErrorTally> tally = std::make_shared<ErrorTally>();
    // Empty until start(), so a test can set up the show first and have the first run of the memo
    // see all of it.
    std::optional<reactive::Memo<ErrorFlags>> flags;
    // update() reads the store inside the memo, so later writes to what it read make the memo run
    // again. The tests just edit the store and look at shown().
    void start() { flags.emplace([this] { return tally->update(*h); }); }
    void report(const std::string& cue, const std::string& track, RouteState route, bool missing) {
        (*h).field(&GlobalStore::device_status, StoreField::device_status).update([&](PlaybackDeviceStatus& s) {
            s.tracks[{cue, track}] = {route, missing};
        });
    }
    // Names the raised flags in a fixed order: missing, unavailable, backup. Unlike the bar's
    // icon, unavailable and backup can both appear here.
    std::string shown() const {
        const ErrorFlags f = flags->peek();
        std::string out = f.files_missing ? "missing" : "";
        if (f.outputs_unavailable) out += out.empty() ? "unavailable" : " unavailable";
        if (f.outputs_on_backup) out += out.empty() ? "backup" : " backup";
        return out.empty() ? "none" : out;
    }
};

TEST(BottomBarTally, FlagsFollowReportsAndEditsOfTheShow) {
    TallyMemo t;
    Cue first = make_cue("c0");
    first.tracks = {audio("a1"), click("k1")};
    Cue second = make_cue("c1");
    second.tracks = {control("x1"), audio("a2")};
    t.h.set_cues({first, second});
    t.start();
    // Looks up the cue by its present position on each call. After c2 is inserted at the front and
    // c0 removed, the list is c2, c1: position 1 is c1 again and position 0 is c2.
    const auto tracks_of = [&](std::size_t cue) { return (*t.h).cue(cue).field(&Cue::tracks, cue_tracks_step); };
    struct Step {
        const char* what;
        std::function<void()> edit;
        std::string flags;
    };
    // The steps build on each other and cannot be reordered. Removing track a2 does not remove its
    // report, so putting the track back raises the flag again without a new report. A report whose
    // track is not in the show counts for nothing until such a track appears.
    const std::vector<Step> steps = {
        {"nothing reported", [] {}, "none"},
        {"a file missing", [&] { t.report("c1", "a2", RouteState::Direct, true); }, "missing"},
        {"a rename elsewhere keeps it", [&] { (*t.h).cue(0).field(&Cue::name, 0).write("Intro"); }, "missing"},
        {"the track removed", [&] { tracks_of(1).update([](auto& v) { v.pop_back(); }); }, "none"},
        {"the track back", [&] { tracks_of(1).update([](auto& v) { v.push_back(audio("a2")); }); }, "missing"},
        {"click on backup, its file ignored", [&] { t.report("c0", "k1", RouteState::ViaBackup, true); },
         "missing backup"},
        {"a report for a track not in the show", [&] { t.report("c9", "z", RouteState::NoOutput, false); },
         "missing backup"},
        {"a cue inserted before the flagged ones",
         [&] {
             // Inserting at the front moves each flagged cue by one, so flags kept by position
             // would now belong to the wrong cues.
             Cue added = make_cue("c2");
             added.tracks = {audio("a3")};
             (*t.h).cues().update([&](auto& v) { v.insert(v.begin(), added); });
         },
         "missing backup"},
        {"the inserted cue's track unavailable", [&] { t.report("c2", "a3", RouteState::NoOutput, false); },
         "missing unavailable backup"},
        {"the cue with the backup track removed",
         [&] { (*t.h).cues().update([](auto& v) { v.erase(v.begin() + 1); }); }, "missing unavailable"},
        {"the missing file found, one write to its cue",
         [&] {
             // The report clears the flag, and the write to the track's path follows at once. The
             // two changes arrive one after the other and must leave the tally right.
             t.report("c1", "a2", RouteState::Direct, false);
             tracks_of(1).update([](auto& v) { v.back().audio()->path = "/m/found.wav"; });
         },
         "unavailable"},
        {"the last flagged track becomes a control track",
         [&] { tracks_of(0).update([](auto& v) { v[0] = control("a3"); }); }, "none"},
    };
    for (const Step& step : steps) {
        step.edit();
        // Each step is checked against the flags that the whole show should give at that point, so
        // an error in the running count shows at the step that causes it.
        EXPECT_EQ(t.shown(), step.flags) << step.what;
    }
}

// A write to one cue costs that cue's tracks, not the show's: 1,000 per-cue writes on a show of
// 1,000 two-track cues look at about 2,000 tracks after the first walk, where a walk per write
// would look at 2,000,000. A batch of writes is one walk.
TEST(BottomBarTally, OneCuesWriteExaminesThatCueAlone) {
    TallyMemo t;
    // Large enough that a walk over the whole show per write would stand out plainly in the count.
    constexpr std::size_t cues = 1000;
    std::vector<Cue> list;
    for (std::size_t i = 0; i < cues; ++i) {
        Cue cue = make_cue("c" + std::to_string(i));
        cue.tracks = {audio("a" + std::to_string(i)), click("k" + std::to_string(i))};
        list.push_back(cue);
    }
    t.h.set_cues(list);
    // Reported before the start, so the first walk has to find it. It then stays raised through
    // all the writes that follow.
    t.report("c5", "a5", RouteState::NoOutput, false);
    t.start();
    // The first run looks at every track once: 1,000 cues with two tracks each make 2,000.
    EXPECT_EQ(t.tally->tracks_examined(), 2 * cues);
    for (std::size_t i = 0; i < cues; ++i) {
        (*t.h).cue(i).field(&Cue::tracks, cue_tracks_step).at(0).update([](Track& track) {
            // A field that no flag depends on. The write still makes the tally look at its cue
            // again, but must not change the result.
            track.audio()->analysis_count = 1;
        });
    }
    // 1,000 writes at two tracks each add another 2,000. The count is read before the flags are,
    // so the memo has already run for each write.
    EXPECT_EQ(t.tally->tracks_examined(), 4 * cues);
    EXPECT_EQ(t.shown(), "unavailable");
    {
        // Holds back notifications until the block ends. The 1,000 reports then cost one walk over
        // the 2,000 tracks, which brings the total to 6,000.
        auto batch = (*t.h).batch();
        for (std::size_t i = 0; i < cues; ++i) t.report("c" + std::to_string(i), "k" + std::to_string(i), RouteState::ViaBackup, false);
    }
    EXPECT_EQ(t.tally->tracks_examined(), 6 * cues);
    // Track a5 still has no output while all click tracks are on backup, so both flags are raised.
    EXPECT_EQ(t.shown(), "unavailable backup");
}

}  // namespace

