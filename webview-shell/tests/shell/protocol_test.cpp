// The custom scheme as the page meets it: routes, the index page and its bootstrap, the
// synchronous event route and the asset table.
#include <gtest/gtest.h>

#include <string>

#include "core/base64.hpp"
#include "webview_shell/assets.hpp"
#include "webview_shell/protocol.hpp"

using namespace webview_shell;
using core::base64_encode;

namespace {

TEST(Protocol, RoutesByPathWithSlashesTrimmed) {
    struct Case {
        const char* uri;
        Route route;
    };
    // "index.html" is the host in these addresses, so only an empty path is the index; the same
    // name as a path is an ordinary asset. Queries are dropped and outer slashes trimmed before
    // matching, which is case-sensitive: "__Events" falls through to the assets.
    const Case cases[] = {
        {"tarsin://index.html/", Route::Index},
        {"tarsin://index.html", Route::Index},
        {"tarsin://index.html/?a=b", Route::Index},
        {"tarsin://index.html/index.html", Route::Asset},
        {"tarsin://index.html/__events", Route::Events},
        {"tarsin://index.html//__events", Route::Events},
        {"tarsin://index.html/__events/", Route::Events},
        {"tarsin://index.html/__Events", Route::Asset},
        {"tarsin://index.html//__file_dialog", Route::FileDialog},
        {"tarsin://index.html/assets/a.css", Route::Asset},
    };
    for (const auto& c : cases) EXPECT_EQ(route_of_path(uri_path(c.uri)), c.route) << c.uri;
}

TEST(Protocol, DefaultIndexPageAndContextMenuScriptHaveTheirExactSizes) {
    // Exact sizes make any change to these embedded texts show up here, even a single space or
    // line ending, so an intended edit must update the numbers too.
    EXPECT_EQ(default_index_page().size(), 329u);
    EXPECT_EQ(std::count(default_index_page().begin(), default_index_page().end(), '\n'), 12);
    EXPECT_EQ(context_menu_script().size(), 332u);
}

TEST(Protocol, HeadAndLoaderLandBeforeTheFirstClosingTags) {
    // The `true` and both strings come back below as script arguments: the flag in the
    // NativeInterpreter call, the address and key in waitForRequest.
    PageBootstrap page{"main", true, "ws://127.0.0.1:9/0/KEY", "SERVERKEY"};
    auto text = build_index_page(std::nullopt, std::string("<style>x</style>"), page);
    ASSERT_TRUE(text);
    // The head snippet goes directly before the closing head tag, after a line break and four
    // spaces of its own.
    EXPECT_NE(text->find("\r\n    <style>x</style></head>"), std::string::npos);
    EXPECT_NE(text->find("\r\n    \n<script type=\"module\">"), std::string::npos);
    EXPECT_NE(text->find("new NativeInterpreter(\"tarsin://index.html/\", true)"), std::string::npos);
    EXPECT_NE(text->find("waitForRequest(\"ws://127.0.0.1:9/0/KEY\", \"SERVERKEY\")"), std::string::npos);
    EXPECT_NE(text->find("window.createQuery"), std::string::npos);

    auto two_bodies = build_index_page(std::string("<head></head><body></body><body></body>"), std::nullopt, page);
    ASSERT_TRUE(two_bodies);
    // The text before the first closing body tag is 19 characters long and the loader starts with
    // a line break, so the script tag must be at 20. Landing before the second closing tag would
    // give a larger position.
    EXPECT_EQ(two_bodies->find("<script"), std::string("<head></head><body>").size() + 1);

    // A missing tag is an error rather than a page without its script. The head tag is looked for
    // here because there is a head snippet to insert.
    EXPECT_EQ(build_index_page(std::string("<body></body>"), std::string("x"), page).error(), "Head element to exist");
    EXPECT_EQ(build_index_page(std::string("<head></head>"), std::nullopt, page).error(), "Body element to exist");

    auto response = index_response(std::nullopt, std::nullopt, page);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.headers, (HeaderList{{"Content-Type", "text/html"}, {"Access-Control-Allow-Origin", "*"}}));
}

// The tested header comes second, behind an unrelated one, so it has to be found by name and not
// by position.
HttpRequest event_request(std::string header_name, std::string value) {
    HttpRequest r;
    r.method = "POST";
    r.uri = "tarsin://index.html//__events";
    r.headers = {{"Content-Type", "application/json"}, {std::move(header_name), std::move(value)}};
    return r;
}

TEST(Protocol, SynchronousEventRequestAnswersTheHandlersVerdict) {
    const std::string click = R"({"name":"click","element":4,"bubbles":true,"data":{}})";
    struct Case {
        const char* label;
        HttpRequest request;
        int status;
        const char* body;
        bool dispatched;
    };
    // A header that is missing or cannot be decoded gives 400. Once it decodes, the answer is 200
    // whatever it holds: text that is no known event just reports false and does not reach the
    // handler. A line feed after the JSON is harmless, an "x" is not. "YQ" fails because base64
    // needs its length padded to a multiple of four.
    const Case cases[] = {
        {"prevented", event_request("tarsin-data", base64_encode(click)), 200, R"({"preventDefault":true})", true},
        {"header in capitals", event_request("TARSIN-DATA", base64_encode(click)), 200, R"({"preventDefault":true})", true},
        {"trailing line feed", event_request("tarsin-data", base64_encode(click + "\n")), 200, R"({"preventDefault":true})", true},
        {"trailing garbage", event_request("tarsin-data", base64_encode(click + "x")), 200, R"({"preventDefault":false})", false},
        {"unknown event", event_request("tarsin-data", base64_encode(R"({"name":"transitionstart","element":1,"bubbles":true,"data":{}})")),
         200, R"({"preventDefault":false})", false},
        {"no header", event_request("other", "x"), 400, "tarsin-data header not set", false},
        {"not utf-8", event_request("tarsin-data", "\xff\xfe"), 400, "tarsin-data header is not a valid (utf-8) string", false},
        {"no padding", event_request("tarsin-data", "YQ"), 400, "tarsin-data header is not a base64 string", false},
        {"line break", event_request("tarsin-data", "YW\nJj"), 400, "tarsin-data header is not a base64 string", false},
    };
    for (const auto& c : cases) {
        // Recorded separately because a false verdict alone would not tell a handler that declined
        // from one that was not called.
        bool dispatched = false;
        auto response = handle_event_request(c.request, [&](const reactive::PageEvent& e) {
            dispatched = true;
            return e.name == "click";
        });
        EXPECT_EQ(response.status, c.status) << c.label;
        EXPECT_EQ(response.body, c.body) << c.label;
        EXPECT_TRUE(response.headers.empty()) << c.label;
        EXPECT_EQ(dispatched, c.dispatched) << c.label;
    }
}

TEST(Assets, OnlyTheEmbeddedTableIsServed) {
    static constexpr std::string_view css = "body{}";
    static constexpr std::string_view png = "\x89PNG";
    AssetTable table;
    table.add("main-3f2a.css", css);
    // Stored under its plain name and requested below as "a%20b.png", so the path is
    // percent-decoded before the lookup.
    table.add("a b.png", png);
    // Holds the style sheet's bytes on purpose: the type served for it must come from the
    // extension, not the content.
    table.add("icon.svg", css);

    auto ok = serve_asset("/assets/main-3f2a.css", table);
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.headers, (HeaderList{{"Content-Type", "text/css; charset=utf-8"}, {"Access-Control-Allow-Origin", "*"}}));
    EXPECT_EQ(ok.body, css);
    EXPECT_EQ(serve_asset("/assets/a%20b.png", table).headers[0].second, "image/png");
    EXPECT_EQ(serve_asset("/assets/icon.svg", table).headers[0].second, "image/svg+xml");

    // Names are looked up in the table and not on disk, so climbing paths simply match no entry,
    // also when the dots are percent-encoded. A stored name without the "/assets/" prefix is not
    // served either.
    for (const char* path : {"/assets/missing.png", "/assets", "/etc/passwd", "/assets/../../etc/passwd",
                             "/assets/%2e%2e/main-3f2a.css", "main-3f2a.css"}) {
        auto r = serve_asset(path, table);
        EXPECT_EQ(r.status, 404) << path;
        EXPECT_EQ(r.body, "Not Found") << path;
        EXPECT_TRUE(r.headers.empty()) << path;
    }
}

TEST(Assets, ExtensionsAndContentTypes) {
    struct Case {
        const char* path;
        const char* type;
    };
    // Only the last extension counts, so "a.tar.gz" is judged as gz. A leading dot starts a name
    // rather than an extension, matching is case-sensitive, and whatever is not recognised becomes
    // a plain byte stream, even "notes.txt".
    const Case cases[] = {
        {"a.tar.gz", "application/octet-stream"}, {".profile", "application/octet-stream"},
        {"README", "application/octet-stream"},   {"x/..", "application/octet-stream"},
        {"song.wav", "audio/wav"},                {"app.JS", "application/octet-stream"},
        {"app.js", "text/javascript; charset=utf-8"}, {"C:\\dir.v2\\cue.mp3", "audio/mpeg"},
        {"notes.txt", "application/octet-stream"},
    };
    for (const auto& c : cases) EXPECT_EQ(content_type_of_path(c.path), c.type) << c.path;
    EXPECT_EQ(path_extension("a.tar.gz"), std::optional<std::string>("gz"));
    // A trailing dot gives an extension that is present but empty, unlike a dot file, which has
    // none at all.
    EXPECT_EQ(path_extension("name."), std::optional<std::string>(""));
    EXPECT_EQ(path_extension(".hidden"), std::nullopt);
}

}  // namespace
