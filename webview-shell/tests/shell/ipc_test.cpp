// Page-to-application messages are outside input: exactly-formed messages are read, everything
// else is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "webview_shell/ipc.hpp"

using namespace webview_shell;

namespace {

TEST(Ipc, ReadsOnlyWellFormedMessages) {
    struct Case {
        const char* text;
        bool ok;
        const char* method;
        const char* params;
    };
    // A message is an object with its members in either order or an array of exactly two. Unknown
    // extra members are tolerated in the object, yet a third array element is not. A repeated key
    // is refused even deep inside params, and so is anything but white space after the end.
    const Case cases[] = {
        {R"({"method":"initialize","params":{}})", true, "initialize", "{}"},
        {R"(["initialize", {}])", true, "initialize", "{}"},
        {R"({"method":"x","params":1,"extra":[{"a":[1,{}]}]})", true, "x", "1"},
        {" \t\r\n{\"params\":null,\"method\":\"m\"} \n", true, "m", "null"},
        {R"({"method":"initialize"})", false, "", ""},
        {R"({"method":"a","params":{},"method":"b"})", false, "", ""},
        {R"({"method":"a","params":{"k":1,"k":2}})", false, "", ""},
        {R"({"method":"a","params":{}}x)", false, "", ""},
        {R"({"method":"a","params":{}};)", false, "", ""},
        {R"(["a"])", false, "", ""},
        {R"(["a", {}, 3])", false, "", ""},
        {R"({"method":5,"params":{}})", false, "", ""},
        {R"("text")", false, "", ""},
        {"", false, "", ""},
    };
    for (const auto& c : cases) {
        auto m = read_ipc_message(c.text);
        // The fatal form is needed: it leaves the test before an empty result could be
        // dereferenced below.
        ASSERT_EQ(m.has_value(), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(m->method, c.method) << c.text;
        // Params are compared as JSON text, so the number 1 comes back as "1" and is left for a
        // later reader to interpret.
        EXPECT_EQ(m->params, c.params) << c.text;
    }
    // Method names match exactly, including case. An unknown one is a valid message of kind Other,
    // not a read error.
    EXPECT_EQ(parse_ipc_method("js_error"), IpcMethodKind::Other);
    EXPECT_EQ(parse_ipc_method("User_Event"), IpcMethodKind::Other);
    EXPECT_EQ(parse_ipc_method("user_event"), IpcMethodKind::UserEvent);
}

TEST(Ipc, QueryResultsNeedAnUnsignedIdAndAKnownVariant) {
    using K = QueryResult::Kind;
    struct Case {
        const char* params;
        bool ok;
        K kind;
        const char* data;  // nullptr: no value
    };
    // What data must hold depends on the variant: "return" may lack it, and null counts as lacking
    // it; "send" and "return_error" require it; "drop" ignores it, so its 5 is not kept. The id
    // must be written as an unsigned integer, so 4.0 is refused although its value is whole.
    const Case cases[] = {
        {R"({"id":4,"data":{"data":[1,2],"method":"return"}})", true, K::Return, "[1,2]"},
        {R"({"id":4,"data":{"method":"return"}})", true, K::Return, nullptr},
        {R"({"id":4,"data":{"method":"return","data":null}})", true, K::Return, nullptr},
        {R"({"id":0,"data":{"method":"return_error","data":"Invalid JS: x"}})", true, K::ReturnError, "\"Invalid JS: x\""},
        {R"([2,{"method":"send","data":{"a":1}}])", true, K::Send, "{\"a\":1}"},
        {R"({"id":4,"data":{"method":"drop","data":5}})", true, K::Drop, nullptr},
        {R"({"id":4.0,"data":{"method":"drop"}})", false, K::Drop, nullptr},
        {R"({"id":-1,"data":{"method":"drop"}})", false, K::Drop, nullptr},
        {R"({"id":1,"data":{"method":"send"}})", false, K::Drop, nullptr},
        {R"({"id":1,"data":{"method":"return_error"}})", false, K::Drop, nullptr},
        {R"({"id":1,"data":{"method":"other"}})", false, K::Drop, nullptr},
        {R"({"id":1,"data":{"method":"send","data":1,"data":2}})", false, K::Drop, nullptr},
        {R"({"id":1})", false, K::Drop, nullptr},
    };
    for (const auto& c : cases) {
        auto r = read_query_result(c.params);
        ASSERT_EQ(r.has_value(), c.ok) << c.params;
        if (!c.ok) continue;
        EXPECT_EQ(r->kind, c.kind) << c.params;
        // The data stays raw JSON, which is why the expected error text above keeps its quotes.
        EXPECT_EQ(r->data, c.data ? std::optional<std::string>(c.data) : std::nullopt) << c.params;
    }
}

TEST(Ipc, BrowserOpenTakesOnlyAStringHref) {
    EXPECT_EQ(browser_open_href(R"({"href":"https://a.b/"})"), std::optional<std::string>("https://a.b/"));
    EXPECT_EQ(browser_open_href(R"({"href":5})"), std::nullopt);
    EXPECT_EQ(browser_open_href(R"([])"), std::nullopt);
    // The scheme decides whether a link may go to the system: mailto passes, while file and
    // javascript links do not.
    EXPECT_TRUE(is_external_link("mailto:a@b"));
    EXPECT_FALSE(is_external_link("file:///etc/passwd"));
    EXPECT_FALSE(is_external_link("javascript:alert(1)"));
}

TEST(Ipc, NavigationPolicyLoadsThePageOnceAndSendsLinksOutside) {
    std::vector<std::string> opened;
    // With no custom predicate the built-in rules apply, and the callback records what is passed
    // on to the system browser.
    NavigationPolicy policy(nullptr, [&](std::string_view url) { opened.emplace_back(url); });
    EXPECT_TRUE(policy.allow("tarsin://index.html/"));
    // The page address is good for one load. The repeat is refused, and so is its https form,
    // without either being opened outside: only example.org ends up in the list.
    EXPECT_FALSE(policy.allow("tarsin://index.html/"));
    EXPECT_FALSE(policy.allow("https://tarsin.index.html/"));
    EXPECT_FALSE(policy.allow("https://example.org/"));
    EXPECT_TRUE(policy.allow("about:blank"));
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.org/"});
    policy.rearm_internal();  // recovery's reload
    EXPECT_TRUE(policy.allow("tarsin://index.html/"));

    // A custom predicate decides in place of the built-in rules. There is no opener here, so
    // refusing a URL must work without one.
    NavigationPolicy custom([](std::string_view url) { return url.starts_with("https://ok."); }, nullptr);
    EXPECT_TRUE(custom.allow("https://ok.example/"));
    EXPECT_FALSE(custom.allow("data:text/html,x"));
}

}  // namespace
