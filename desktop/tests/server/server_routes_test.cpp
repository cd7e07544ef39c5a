// A real server on loopback: router, host filter, compression, state and event stream, assets.
#include <gtest/gtest.h>

#include <zlib.h>

#include "server/web_assets.hpp"
#include "server_harness.hpp"
#include "support/wait_for.hpp"
#include "stand_in_assets.hpp"

namespace tolvane::server::testing {
namespace {

// Inflates one complete gzip text in a single call. The output buffer is fixed at 1 MiB, which
// bounds the texts this helper can be used for; everything compared through it here is far
// shorter.
std::string gunzip(const std::string& data) {
    z_stream zs{};
    // 15 is zlib's largest window, and adding 16 makes it expect a gzip header and trailer; with
    // plain 15 it would look for a zlib header and reject the body.
    inflateInit2(&zs, 15 + 16);
    std::string out(1 << 20, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    inflate(&zs, Z_FINISH);
    // The buffer was created full of zero bytes, so it has to be cut to the bytes actually
    // produced before it can equal the expected text.
    out.resize(zs.total_out);
    inflateEnd(&zs);
    return out;
}

// At 77 bytes this is above the 32 from which answers are compressed, while the initial state "{}"
// is below it. The compression checks need one text on each side.
const std::string long_snapshot = R"({"cues":[],"selected_cue":0,"go_select_seq":0,"settings":{"multiplay":false}})";

TEST(RemoteRouter, RoutesMethodsHostsAndCompression) {
    Harness h;
    auto c = h.client();
    auto state = c.request(http::verb::get, "/api/state");
    EXPECT_EQ(state.status, 200);
    EXPECT_EQ(state.header("content-type"), "application/json");
    EXPECT_EQ(state.body, "{}");

    auto slash = c.request(http::verb::get, "/api/state/");
    EXPECT_EQ(slash.status, 404);  // the app's handler: an "api/" path it does not know

    // HEAD must describe the answer GET would give: the length is 2, for the "{}" seen above,
    // although no body is sent.
    auto head = c.request(http::verb::head, "/api/state");
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.header("content-type"), "application/json");
    EXPECT_EQ(head.header("content-length"), "2");
    EXPECT_EQ(head.body, "");

    auto wrong = c.request(http::verb::post, "/api/state");
    EXPECT_EQ(wrong.status, 405);
    EXPECT_EQ(wrong.header("allow"), "GET,HEAD");
    // A GET on a route that takes POST, the reverse of the request before; the Allow header names
    // what each route does accept.
    auto wrong_post = c.request(http::verb::get, "/api/action");
    EXPECT_EQ(wrong_post.status, 405);
    EXPECT_EQ(wrong_post.header("allow"), "POST");

    // Path and method are the ones that got 200 above, so the Host header alone causes the
    // refusal.
    auto foreign = c.request(http::verb::get, "/api/state", {{"Host", "example.com"}});
    EXPECT_EQ(foreign.status, 403);
    EXPECT_EQ(foreign.body, "");
    EXPECT_FALSE(foreign.has("content-type"));

    // gzip from 32 bytes on, never below.
    auto small = c.request(http::verb::get, "/api/state", {{"Accept-Encoding", "gzip"}});
    EXPECT_FALSE(small.has("content-encoding"));
    h.snapshots.send(long_snapshot);
    // Several encodings are offered and gzip has the lower weight; any weight above zero still
    // permits it, and gzip is what the server picks.
    auto packed = c.request(http::verb::get, "/api/state", {{"Accept-Encoding", "br, gzip;q=0.5"}});
    EXPECT_EQ(packed.header("content-encoding"), "gzip");
    EXPECT_EQ(gunzip(packed.body), long_snapshot);
    // A weight of zero forbids gzip, so the body must equal the text without being inflated.
    auto refused = c.request(http::verb::get, "/api/state", {{"Accept-Encoding", "gzip;q=0"}});
    EXPECT_EQ(refused.body, long_snapshot);

    // The event stream is never compressed.
    EventReader events(h.port, {{"Accept-Encoding", "gzip"}});
    EXPECT_EQ(events.headers()["content-type"], "text/event-stream");
    EXPECT_EQ(events.headers()["cache-control"], "no-cache");
    EXPECT_FALSE(events.headers().contains("content-encoding"));
    EXPECT_EQ(events.events(1, std::chrono::seconds(2)), std::vector<std::string>{"data: " + long_snapshot});
}

// Each request carries a wrong password or worse, so any status but 401 shows that an earlier
// check answered. The cases go through the checks in order: size, content type, JSON syntax, known
// action, and the password last.
TEST(RemoteRouter, JsonBodiesAreCheckedBeforeThePassword) {
    Harness h;
    h.context.password->set("sesame");
    const Headers json{{"Content-Type", "application/json"}, {"x-remote-password", "wrong"}};
    struct Case {
        Headers headers;
        std::string body;
        int status;
        std::string reason;
    };
    // 2,097,153 is one byte over 2 MiB. That body is all blanks and so not valid JSON either, yet
    // 413 is expected, because size is checked before parsing. In the 422 case the JSON is well
    // formed but "stop" is not an accepted type.
    const std::vector<Case> cases{
        {json, std::string(2'097'153, ' '), 413, "Failed to buffer the request body"},
        {{{"Content-Type", "text/plain"}, {"x-remote-password", "wrong"}}, R"({"type":"stop_all"})", 415,
         "Expected request with `Content-Type: application/json`"},
        {json, R"({"type":"stop_all"} x)", 400, "Failed to parse the request body as JSON"},
        {json, R"({"type":"stop"})", 422, "Failed to deserialize the JSON body into the target type"},
        {json, R"({"type":"stop_all"})", 401, ""},
    };
    // A new connection for each case keeps the way one refusal leaves its connection from
    // affecting the next.
    for (const auto& c : cases) {
        auto client = h.client();
        auto r = client.request(http::verb::post, "/api/action", c.headers, c.body);
        EXPECT_EQ(r.status, c.status) << c.reason;
        // Only the beginning is compared, so an answer may add detail after the reason. The empty
        // reason of the 401 case matches any body, which leaves that case to its status.
        EXPECT_TRUE(r.body.starts_with(c.reason)) << r.body;
    }
}

TEST(RemoteLogin, AnswersTheCheckWithoutReadingTheBody) {
    Harness h;
    auto c = h.client();
    EXPECT_EQ(c.request(http::verb::post, "/api/login").status, 204);  // no password: open
    h.context.password->set("sesame");
    // The body is neither JSON nor labelled with a content type, and would be refused if this
    // route examined it.
    EXPECT_EQ(c.request(http::verb::post, "/api/login", {{"x-remote-password", "sesame"}}, "ignored body").status, 204);
    auto c2 = h.client();
    EXPECT_EQ(c2.request(http::verb::post, "/api/login", {{"x-remote-password", "nope"}}).status, 401);
    // The password is right, but the wrong one just before has locked the address out, so the
    // answer is 429. The successful login above therefore has to come before the wrong guess.
    EXPECT_EQ(c2.request(http::verb::post, "/api/login", {{"x-remote-password", "sesame"}}).status, 429);
}

// Password guessing is told to the operator: once, naming the address, when it starts, and once
// when the address has stopped for 10 s; past four addresses the others are told together. A
// request without a password is no guess.
TEST(RemoteLogin, GuessingIsToldWhenItStartsAndWhenItEnds) {
    Harness h;
    h.context.password->set("sesame");
    // Collects the notices the main window has received so far as "level text", in order of
    // arrival. The list only grows, so later checks count the start notices as well.
    const auto notices = [&] {
        std::vector<std::string> texts;
        for (const auto& event : h.main_window->others())
            if (const auto* notice = std::get_if<engine::NoticeEvent>(&event))
                texts.push_back(std::to_string(notice->level) + " " + notice->text);
        return texts;
    };
    // Opens a new connection from the given loopback address on each call. The header argument is
    // either empty or a whole line with its own line ending.
    const auto login = [&](const std::string& from, const std::string& header) {
        RawClient c(h.port, from.c_str());
        c.send("POST /api/login HTTP/1.1\r\nHost: 127.0.0.1\r\n" + header + "Content-Length: 0\r\n\r\n");
        return c.status();
    };
    EXPECT_EQ(login("127.0.0.9", ""), 401);
    // Six addresses guess twice each: 2 to 5 are named one by one, 6 and 7 fall under "other
    // addresses". The second guess may already meet the lock-out, so 429 is as good as 401.
    for (int a = 2; a <= 7; ++a)
        for (int i = 0; i < 2; ++i) {
            const int status = login("127.0.0." + std::to_string(a), "x-remote-password: guess\r\n");
            EXPECT_TRUE(status == 401 || status == 429) << status;
        }
    const std::vector<std::string> started{
        "1 Wrong remote passwords from 127.0.0.2", "1 Wrong remote passwords from 127.0.0.3",
        "1 Wrong remote passwords from 127.0.0.4", "1 Wrong remote passwords from 127.0.0.5",
        "1 Wrong remote passwords from other addresses"};
    ASSERT_TRUE(test_support::wait_for([&] { return notices().size() >= 5; }, "the start notices", std::chrono::seconds(10)));
    EXPECT_EQ(notices(), started);
    // Moves the clock 11 s ahead, past the 10 s of quiet that end a series, without the test
    // having to wait.
    h.clock_offset_secs = 11;
    // Ten is the five start notices plus one end notice for each of them.
    ASSERT_TRUE(test_support::wait_for([&] { return notices().size() >= 10; }, "the end notices", std::chrono::seconds(10)));
    const auto told = notices();
    ASSERT_EQ(told.size(), 10u);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_TRUE(told[5 + i].starts_with("0 " + started[i].substr(2) + " ended (2 in ")) << told[5 + i];
    // Two guesses from each of the two unnamed addresses make four.
    EXPECT_TRUE(told[9].starts_with("0 Wrong remote passwords from other addresses ended (4 in ")) << told[9];
}

// The phone logs in before the guesser fails, because once the address is locked out even the
// right password gets 429. From then on the phone depends on its cookie alone.
TEST(RemoteLogin, AClientThatLoggedInKeepsItsAccessWhileItsAddressIsLockedOut) {
    Harness h;
    h.context.password->set("sesame");
    auto phone = h.client();
    const auto login = phone.request(http::verb::post, "/api/login", {{"x-remote-password", "sesame"}});
    ASSERT_EQ(login.status, 204);
    const std::string cookie = login.header("set-cookie");
    EXPECT_TRUE(cookie.starts_with("tolvane_login=")) << cookie;
    // 2,592,000 seconds are 30 days.
    EXPECT_TRUE(cookie.ends_with("; Path=/; Max-Age=2592000; HttpOnly; SameSite=Strict")) << cookie;
    // Keeps the name=value part before the first semicolon, which is the form a client sends back;
    // the attributes after it are meant for the client only.
    const std::string token = cookie.substr(0, cookie.find(';'));
    // A UUID in text form has 32 hexadecimal digits and 4 hyphens, 36 characters.
    EXPECT_EQ(token.size(), std::string("tolvane_login=").size() + 36) << "a random version-4 UUID";

    // A guess from the same address locks it out; the cookie passes before that record.
    auto guesser = h.client();
    EXPECT_EQ(guesser.request(http::verb::post, "/api/login", {{"x-remote-password", "nope"}}).status, 401);
    EXPECT_EQ(guesser.request(http::verb::post, "/api/login", {{"x-remote-password", "sesame"}}).status, 429);
    // Another cookie stands in front, so the login has to be found among several and not just at
    // the start of the header.
    const Headers with_cookie{{"Content-Type", "application/json"}, {"Cookie", "theme=dark; " + token}};
    EXPECT_EQ(phone.request(http::verb::post, "/api/action", with_cookie, R"({"type":"stop_all"})").status, 204);
    const auto again = phone.request(http::verb::post, "/api/login", {{"Cookie", token}});
    EXPECT_EQ(again.status, 204);
    EXPECT_FALSE(again.has("set-cookie")) << "a client logged in keeps its token";
    // This token has the same form as a real one, so it is refused for being unknown and not for
    // being malformed.
    EXPECT_EQ(phone.request(http::verb::post, "/api/login", {{"Cookie", "tolvane_login=00000000-0000-4000-8000-000000000000"}})
                  .status,
              401)
        << "an unknown token is no login";

    // A new password ends every login.
    h.context.password->set("open sesame");
    EXPECT_EQ(phone.request(http::verb::post, "/api/action", with_cookie, R"({"type":"stop_all"})").status, 401);
}

// A client that opens a stream and reads nothing would hold its event for good: past the stall
// time it is closed. One that reads takes a state larger than the system's buffers whole, though a
// loaded two-processor machine may leave its reading thread unrun for seconds: the stall time here
// is well beyond that, and still short of the desk's own.
TEST(RemoteEvents, AStreamWhoseClientTakesNothingIsClosed) {
    Harness h([](ServerContext& ctx) { ctx.hooks.event_stall_timeout = std::chrono::milliseconds(6000); });
    const std::string state(16 << 20, 'x');  // more than the buffers of both ends take unread
    // Published before either client connects, so this large state is the first event for both of
    // them.
    h.snapshots.send(state);
    RawClient unread(h.port);
    unread.send("GET /api/events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    ASSERT_EQ(unread.status(), 200);
    EventReader reader(h.port);
    const auto taken = reader.events(1, std::chrono::seconds(30));
    ASSERT_EQ(taken.size(), 1u);
    // The 6 extra characters are "data: ", including its space.
    EXPECT_EQ(taken[0].size(), state.size() + 6) << "data: and the state";
    std::this_thread::sleep_for(std::chrono::seconds(2));
    // The wait is longer than the 6 s stall time, which leaves a slow machine some margin.
    EXPECT_TRUE(unread.closed_within(std::chrono::seconds(15))) << "the stream nobody read";
}

TEST(RemoteEvents, StartsWithBothTextsCoalescesAndKeepsAlive) {
    Harness h;
    EventReader reader(h.port);
    // Both opening events are taken here; left unread, they would be mistaken for publications
    // below.
    EXPECT_EQ(reader.events(2, std::chrono::seconds(2)), (std::vector<std::string>{"data: {}", "event: waveforms\ndata: {}"}));

    // Three quick publications: the stream may wake between any two of them, so what it sends is
    // some of them in order, never an older one after a newer, and always ending with the newest.
    h.snapshots.send("{\"n\":1}");
    h.snapshots.send("{\"n\":2}");
    h.snapshots.send("{\"n\":3}");
    std::vector<std::string> seen;
    while (seen.empty() || seen.back() != "data: {\"n\":3}") {
        auto next = reader.events(1, std::chrono::seconds(2));
        ASSERT_EQ(next.size(), 1u) << "the newest publication never arrived";
        seen.push_back(next[0]);
    }
    // Each publication is sent at most once, so three is the upper bound; fewer means some were
    // skipped in favour of a newer one.
    ASSERT_LE(seen.size(), 3u);
    // Comparing as text gives the right order because the numbers have one digit; being strict, it
    // also rules out a repeat.
    for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_LT(seen[i - 1], seen[i]);
    for (const auto& event : seen) EXPECT_TRUE(event.starts_with("data: {\"n\":")) << event;
    // Nothing may arrive during 2.5 s of quiet, and the ping must follow within the next 2 s. A
    // ping sent too early fails this line, one sent too late fails the next.
    EXPECT_TRUE(reader.events(1, std::chrono::milliseconds(2500)).empty());
    EXPECT_EQ(reader.events(1, std::chrono::seconds(2)), std::vector<std::string>{"event: ping\ndata: 1"});
}

TEST(RemoteEvents, AStalledClientDelaysNoOther) {
    Harness h;
    EventReader stalled(h.port);  // never read past its headers
    EventReader live(h.port);
    // Takes the two opening events, so that each read in the loop gets the state just published.
    live.events(2, std::chrono::seconds(2));
    const std::string big(1 << 20, 'x');
    // Each state is over 1 MiB and must reach the live client before the next is published, so
    // none is merged away. The digit at the end shows which one arrived.
    for (int i = 0; i < 8; ++i) {
        h.snapshots.send("{\"big\":\"" + big + std::to_string(i) + "\"}");
        auto got = live.events(1, std::chrono::seconds(3));
        ASSERT_EQ(got.size(), 1u) << i;
        EXPECT_TRUE(got[0].ends_with(std::to_string(i) + "\"}")) << i;
    }
}

TEST(RemoteAssets, CatchAllManifestIconAndClock) {
    install_stand_in_assets();
    Harness h;
    auto c = h.client();
    struct Case {
        std::string target;
        int status;
        std::string type;
        std::string cache;  // "-" for none
    };
    // An unknown path without an extension gets the page, as "/cues/12" does, but with an
    // extension or under "/api" it is 404. The year-long caching needs both the "assets/" prefix
    // and a name like those with "-vqh"; "/assets/plain.css" has only the first.
    const std::vector<Case> cases{
        {"/", 200, "text/html; charset=utf-8", "no-cache"},
        {"/index.html", 200, "text/html; charset=utf-8", "no-cache"},
        {"/cues/12", 200, "text/html; charset=utf-8", "-"},
        {"/cues/12.txt", 404, "", "-"},
        {"/api/unknown", 404, "", "-"},
        {"/api", 404, "", "-"},
        {"/assets/main-vqh0c4d9e.css", 200, "text/css", "public, max-age=31536000, immutable"},
        {"//assets\\main-vqh0c4d9e.css", 200, "text/css", "no-cache"},  // found, but not "assets/"
        {"/assets/plain.css", 200, "text/css", "no-cache"},
        {"/assets/InterVariable-vqh3b8e60.woff2", 200, "application/octet-stream", "public, max-age=31536000, immutable"},
        {"/assets/play-vqh7a21b3.svg", 200, "image/svg+xml", "public, max-age=31536000, immutable"},
    };
    for (const auto& k : cases) {
        auto r = c.request(http::verb::get, k.target);
        EXPECT_EQ(r.status, k.status) << k.target;
        EXPECT_EQ(r.header("content-type"), k.type) << k.target;
        // The dash keeps a missing header distinct from one that is present but empty.
        EXPECT_EQ(r.has("cache-control") ? r.header("cache-control") : "-", k.cache) << k.target;
    }
    // The extension is matched with its case, so "CSS" falls back to the general type, as "woff2"
    // does above.
    EXPECT_EQ(content_type_for("MAIN.CSS"), "application/octet-stream");

    auto manifest = c.request(http::verb::get, "/manifest.json");
    EXPECT_EQ(manifest.header("content-type"), "application/manifest+json");
    // The whole text is compared, so indentation and line breaks count too.
    EXPECT_EQ(manifest.body,
              "{\n    \"name\": \"Tolvane\",\n    \"short_name\": \"Tolvane\",\n    \"display\": \"fullscreen\",\n"
              "    \"start_url\": \"/\",\n    \"icons\": [\n        {\n            \"src\": \"/icon.png?v=4\",\n"
              "            \"sizes\": \"1024x1024\",\n            \"type\": \"image/png\"\n        }\n    ]\n}");

    // The query does not take part in finding the file. Gzip is offered and must go unused,
    // although the icon is well over 32 bytes.
    auto icon = c.request(http::verb::get, "/icon.png?v=4", {{"Accept-Encoding", "gzip"}});
    EXPECT_EQ(icon.header("content-type"), "image/png");
    EXPECT_FALSE(icon.has("content-encoding"));
    // A PNG opens with 8 signature bytes and a 25-byte IHDR chunk, 33 in all. Stopping here on a
    // short body keeps the substr calls below within range.
    ASSERT_GT(icon.body.size(), 33u);
    EXPECT_EQ(icon.body.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(icon.body.substr(12, 4), "IHDR");
    // The length is given because the text contains zero bytes, at which a plain literal would
    // end. Width and height are big-endian: 00 00 04 00 is 4 x 256 = 1024.
    EXPECT_EQ(icon.body.substr(16, 8), std::string("\0\0\x04\0\0\0\x04\0", 8));  // 1024 x 1024
    EXPECT_EQ(icon.body.substr(24, 2), std::string("\x08\x06", 2));               // 8-bit RGBA

    auto t1 = std::stoull(c.request(http::verb::get, "/api/clock").body);
    auto t2 = std::stoull(c.request(http::verb::get, "/api/clock").body);
    // Two quick readings may be equal, so the clock only has to not run backwards.
    EXPECT_LE(t1, t2);
    EXPECT_GT(t1, 1'600'000'000'000ull);
}

}  // namespace
}  // namespace tolvane::server::testing
