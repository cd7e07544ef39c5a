// The Send Project window on its real listener: the desks it lists, which one is selected, the
// password the field shows and remembers, what Send and Cancel do, and that an idle network
// renders nothing.
#include "send_window_rig.hpp"

#include <sstream>

#include "assets/assets.hpp"

namespace send_window_test {
namespace {

// Each desk is a real UDP socket on 127.0.`network`.`host`, while the listener forgets desks on
// the renderer's virtual clock. A test that wants a desk to stay listed must therefore resend its
// announcement as well as advance that clock; hear() records what refresh() resends.
struct SendWindow : ::testing::Test, SendWindowRig {
    std::uint8_t network = 0;  // the third octet of this case's desks
    std::map<int, std::unique_ptr<DeskSocket>> desks;
    std::map<int, std::pair<std::string, std::uint16_t>> announced;  // what each desk keeps announcing

    // Binds the socket on first use and hands out the same one afterwards, so `network` must be
    // set before a host is first used: a later change moves ip() but not a socket already bound.
    DeskSocket& desk(int host) {
        auto& socket = desks[host];
        if (!socket) socket = std::make_unique<DeskSocket>(network, static_cast<std::uint8_t>(host));
        return *socket;
    }
    std::string ip(int host) const { return fmt::format("127.0.{}.{}", network, host); }
    // Sends one datagram and returns without rendering, so the caller has to wait for the row with
    // render_until(). A second call for the same host replaces what refresh() repeats for it.
    void hear(int host, const std::string& name, std::uint16_t port = 8080) {
        announced[host] = {name, port};
        desk(host).announce(options->bound_port->load(), name, port);
    }
    // Every desk still announcing says so again, and the listener has taken it in.
    void refresh() {
        for (const auto& [host, ping] : announced) desk(host).announce(options->bound_port->load(), ping.first, ping.second);
        test_support::render_for(*r, 300ms);
    }
    // `host` stops announcing; the others go on, so only it is forgotten 5 s later.
    void silence(int host) {
        announced.erase(host);
        refresh();
        // Two halves with a resend between them keep the other desks listed: when the silent one
        // reaches 5 s, the others were last heard 2.5 s ago. A single step of 5 s would age them
        // all alike.
        r->advance(2500ms);
        refresh();
        r->advance(2500ms);
    }
    std::string seen() { return fmt::format("{} | {} | {}", rows(), password(), send_caption()); }
};

// One case: steps, each followed by what the window shows: "rows | password | Send caption".
//   hear H Name   desk 127.0.C.H announces Name (and keeps announcing)
//   quiet H       desk H falls silent until it is forgotten
//   click H       the operator clicks the row of desk H
//   type Text     the operator types Text (the field's whole new text)
//   reopen        the window is closed and opened again, and every desk falls silent
struct Step {
    std::string action;
    std::string expected;
};
struct Case {
    const char* name;
    std::vector<Step> steps;
};

TEST_F(SendWindow, SelectionAndPasswordMemory) {
    // Rows are expected in the window's order, not in the order heard: Booth@5 is announced before
    // Booth@4 yet stands after it. That pair also shows that passwords are not kept by name alone,
    // since clicking Booth@4 empties the field that held pw for Booth@5.
    const Case cases[] = {
        {"the only desk is selected by itself and keeps the password typed before it, also after a reopen",
         {{"type secret", "waiting | secret | Send (disabled)"},
          {"hear 2 Booth", "Booth@2* | secret | Send to Booth"},
          {"click 2", "Booth@2* | secret | Send to Booth"},
          {"reopen", "waiting |  | Send (disabled)"},
          {"hear 2 Booth", "Booth@2* | secret | Send to Booth"}}},
        {"a password typed for a desk that leaves does not pass to the desk selected in its place",
         {{"hear 2 Alpha", "Alpha@2* |  | Send to Alpha"},
          {"hear 3 Beta", "Alpha@2* Beta@3 |  | Send to Alpha"},
          {"type a1", "Alpha@2* Beta@3 | a1 | Send to Alpha"},
          {"quiet 2", "Beta@3* |  | Send to Beta"}}},
        {"a password typed with nothing selected binds to the row clicked next",
         {{"hear 2 Alpha", "Alpha@2* |  | Send to Alpha"},
          {"hear 3 Beta", "Alpha@2* Beta@3 |  | Send to Alpha"},
          {"hear 4 Gamma", "Alpha@2* Beta@3 Gamma@4 |  | Send to Alpha"},
          {"quiet 2", "Beta@3 Gamma@4 |  | Send (disabled)"},
          {"type secret", "Beta@3 Gamma@4 | secret | Send (disabled)"},
          {"click 4", "Beta@3 Gamma@4* | secret | Send to Gamma"},
          {"click 3", "Beta@3* Gamma@4 |  | Send to Beta"},
          {"click 4", "Beta@3 Gamma@4* | secret | Send to Gamma"}}},
        {"switching swaps the remembered passwords; a reopened window offers them again",
         {{"hear 2 Alpha", "Alpha@2* |  | Send to Alpha"},
          {"type a1", "Alpha@2* | a1 | Send to Alpha"},
          {"hear 3 Beta", "Alpha@2* Beta@3 | a1 | Send to Alpha"},
          {"click 3", "Alpha@2 Beta@3* |  | Send to Beta"},
          {"type b1", "Alpha@2 Beta@3* | b1 | Send to Beta"},
          {"click 2", "Alpha@2* Beta@3 | a1 | Send to Alpha"},
          {"type a2", "Alpha@2* Beta@3 | a2 | Send to Alpha"},
          {"click 3", "Alpha@2 Beta@3* | b1 | Send to Beta"},
          {"click 2", "Alpha@2* Beta@3 | a2 | Send to Alpha"},
          {"quiet 2", "Beta@3* | b1 | Send to Beta"},
          {"reopen", "waiting |  | Send (disabled)"},
          {"hear 3 Beta", "Beta@3* | b1 | Send to Beta"},
          {"hear 2 Alpha", "Alpha@2 Beta@3* | b1 | Send to Beta"}}},
        {"the selected desk leaves with several left: nothing is selected and the field empties",
         {{"hear 2 Alpha", "Alpha@2* |  | Send to Alpha"},
          {"type a1", "Alpha@2* | a1 | Send to Alpha"},
          {"hear 3 Beta", "Alpha@2* Beta@3 | a1 | Send to Alpha"},
          {"hear 4 Gamma", "Alpha@2* Beta@3 Gamma@4 | a1 | Send to Alpha"},
          {"quiet 2", "Beta@3 Gamma@4 |  | Send (disabled)"},
          {"quiet 3", "Gamma@4* |  | Send to Gamma"}}},
        {"two hosts announcing one name are two rows; clicking the selected row changes nothing",
         {{"hear 5 Booth", "Booth@5* |  | Send to Booth"},
          {"type pw", "Booth@5* | pw | Send to Booth"},
          {"hear 4 Booth", "Booth@4 Booth@5* | pw | Send to Booth"},
          {"click 5", "Booth@4 Booth@5* | pw | Send to Booth"},
          {"click 4", "Booth@4* Booth@5 |  | Send to Booth"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Remembered passwords outlive open(), so each case moves to addresses no earlier case
        // used. Otherwise the secret kept for host 2 in the first case could turn up for Alpha in
        // the second.
        ++network;
        desks.clear();
        announced.clear();
        ASSERT_TRUE(open());
        for (const auto& step : c.steps) {
            std::istringstream words(step.action);
            std::string verb;
            std::string arg;
            words >> verb;
            // Takes the rest of the line, so a name or password may contain blanks; for reopen
            // nothing is left to read and the fresh string stays empty.
            std::getline(words >> std::ws, arg);
            if (verb == "hear") {
                const auto space = arg.find(' ');
                // Taken before the datagram leaves, as any difference from it ends the wait. A
                // hear step that left the rows as they were would use up the whole 5 s.
                const std::string before = rows();
                hear(std::stoi(arg.substr(0, space)), arg.substr(space + 1));
                render_until([&] { return rows() != before; });
            } else if (verb == "quiet") {
                silence(std::stoi(arg));
                render_until([&] { return seen() == step.expected; });
            } else if (verb == "click") {
                click_row(ip(std::stoi(arg)));
            } else if (verb == "type") {
                type(arg);
            } else if (verb == "reopen") {
                // Without this, a later quiet step would resend the desks from before the reopen.
                // The sockets themselves stay and serve the next hear.
                announced.clear();
                ASSERT_TRUE(open());
            }
            EXPECT_EQ(seen(), step.expected) << step.action;
        }
    }
}

TEST_F(SendWindow, SendPostsTheRequestForTheSelectedDeskAndCloses) {
    network = 100;
    ASSERT_TRUE(open());
    EXPECT_EQ(seen(), "waiting |  | Send (disabled)");
    // The event goes straight to the button's id even though it is disabled, so the two checks
    // below cover the click itself and not just the caption.
    r->dispatch(send_button().id, "click");
    r->render();
    EXPECT_FALSE(main_window->try_recv()) << "nothing to send to";
    EXPECT_TRUE(loop.closed.empty());

    // The port differs from hear()'s default of 8080, so the 9090 checked below has to come from
    // this announcement.
    hear(7, "Front of house", 9090);
    ASSERT_TRUE(render_until([&] { return rows() == "Front of house@7*"; })) << rows();
    type("s3cret");
    r->dispatch(send_button().id, "click");
    r->render();
    auto posted = main_window->try_recv();
    ASSERT_TRUE(posted);
    // get_if gives null when the event is of another kind, and the assertion then ends the test
    // before the fields are read.
    const auto* request = std::get_if<tolvane::engine::SendProjectRequest>(&*posted);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->ip, ip(7));
    EXPECT_EQ(request->port, 9090);
    EXPECT_EQ(request->name, "Front of house");
    EXPECT_EQ(request->password, "s3cret");
    EXPECT_EQ(loop.closed, (std::vector<webview_shell::WindowId>{42}));
}

TEST_F(SendWindow, CancelAndEscapeCloseTheWindowAndTheEyeShowsThePassword) {
    network = 101;
    ASSERT_TRUE(open());
    const auto eye = [&] {
        const Node* path_row = r->dom().query(".path-row");
        return find_tag(*path_row->children.back(), "button");
    };
    const auto eye_icon = [&] { return attr(*find_tag(*eye(), "img"), "src"); };
    EXPECT_EQ(eye_icon(), shared_ui::served_path(shared_ui::asset("icons/eye.svg")));
    const std::string masked = r->html_of("input");
    r->dispatch(eye()->id, "click");
    r->render();
    EXPECT_NE(r->html_of("input"), masked) << "the field is no longer masked";
    EXPECT_EQ(eye_icon(), shared_ui::served_path(shared_ui::asset("icons/eye-off.svg")));

    for (const Node* b : r->dom().query_all("button"))
        if (text_of(*b) == "Cancel") r->dispatch(b->id, "click");
    r->render();
    // The shell double only records the request, so the window is still there for Escape to ask a
    // second time.
    EXPECT_EQ(loop.closed.size(), 1u);
    // Stands in for the page: the key press is sent as JSON through the channel of each evaluated
    // script that contains this text, and the render after the loop lets the window act on it.
    for (auto& evaluation : page->evaluations)
        if (evaluation.script.find("await new Promise") != std::string::npos)
            (void)evaluation.to_app.send(R"({"type":"keydown","code":"Escape"})");
    r->render();
    EXPECT_EQ(loop.closed.size(), 2u);
    EXPECT_FALSE(main_window->try_recv()) << "neither sends anything";
}

// This desk's own server announces itself too: left out when it ran as the window opened.
TEST_F(SendWindow, ThisDesksOwnAnnouncementIsLeftOutWhenItsServerRanAtOpening) {
    store.root().update([](state::GlobalStore& g) {
        g.remote_server_running = true;
        g.remote_server_port = 8080;
    });
    network = 0;  // 127.0.0.1, one of this computer's addresses
    ASSERT_TRUE(open());
    desk(1).announce(options->bound_port->load(), "This desk", 8080);
    hear(1, "Second copy", 8081);
    ASSERT_TRUE(render_until([&] { return rows() != "waiting"; }));
    EXPECT_EQ(rows(), "Second copy@1*");
}

TEST_F(SendWindow, IdleTicksWithDesksStillAnnouncingRenderNothing) {
    network = 102;
    ASSERT_TRUE(open());
    hear(2, "Alpha");
    ASSERT_TRUE(render_until([&] { return rows() == "Alpha@2*"; })) << rows();
    hear(3, "Beta");
    ASSERT_TRUE(render_until([&] { return rows() == "Alpha@2* Beta@3"; })) << rows();
    r->advance(2s);  // the window has been revealed: nothing else is pending
    const std::size_t batches = r->batches().size();
    for (int tick = 0; tick < 10; ++tick) {
        // Without the resend both desks would pass 5 s of silence within the ten rounds, and their
        // leaving would change the rows.
        refresh();
        r->advance(1s);
    }
    EXPECT_EQ(rows(), "Alpha@2* Beta@3");
    EXPECT_EQ(r->batches().size(), batches) << "ten one-second wake-ups rendered the window";
}

}  // namespace
}  // namespace send_window_test
