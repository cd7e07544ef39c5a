// Page queries and element handles against a scripted page: ids, scripts, replies, recovery.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <chrono>
#include <map>
#include <thread>

using namespace std::literals;

#include "runtime/executor.hpp"
#include "webview_shell/element.hpp"
#include "webview_shell/file_upload.hpp"
#include "webview_shell/query.hpp"

using namespace webview_shell;

namespace {

// Stands in for the page behind QueryPage. Each function call is recorded with its body and
// arguments and reported as a success, so a test reads what would have been sent instead of
// running it. Nothing is answered from here: replies reach the engine when a test passes them to
// deliver.
struct FakePage : QueryPage {
    struct Call {
        std::string body;
        std::map<std::string, std::string> args;
    };
    bool recovering = false;
    std::vector<Call> calls;
    bool in_recovery() const override { return recovering; }
    core::expected<void, std::string> evaluate_script(std::string) override {
        // Script text reaching the page fails the test, yet success is returned so that the
        // remaining checks still run.
        ADD_FAILURE() << "a query went to the page as script text";
        return {};
    }
    core::expected<void, std::string> call_function(std::string_view body, std::vector<ScriptArgument> arguments) override {
        Call call{std::string(body), {}};
        // Arguments are filed by name, so their order is not kept, and a repeated name would keep
        // just its last value.
        for (auto& argument : arguments) call.args[std::string(argument.name)] = std::move(argument.value);
        calls.push_back(std::move(call));
        return {};
    }
};

// Drives a task on the executor without blocking: one pass of ready work, then nullopt if the task
// still waits for something. Callers that dereference the result directly therefore rely on the
// reply having been delivered before the call.
template <class T>
std::optional<T> run(runtime::UiExecutor& ex, runtime::Task<T> task) {
    auto handle = ex.spawn(std::move(task));
    ex.run_ready();
    if (!handle.is_finished()) return std::nullopt;
    std::optional<T> out;
    // The finished handle gives up its result through co_await, which needs a coroutine, hence
    // this second task. The lambda stays in a named local because a running coroutine reads its
    // captures through the lambda object, which has to outlive it.
    auto grab = [&]() -> runtime::Task<void> {
        auto r = co_await handle;
        out.emplace(std::move(*r));
    };
    auto h2 = ex.spawn(grab());
    ex.run_ready();
    return out;
}

QueryResult reply(std::uint64_t id, QueryResult::Kind kind, std::optional<std::string> data) { return {id, kind, std::move(data)}; }

// Ids count from 0, so a, b and c hold 0, 1 and 2. The Drop for id 1 frees that slot and d takes
// 1, not 3, which leaves three open queries: 0, 2 and the new 1.
TEST(PageQuery, IdsOfDroppedQueriesAreReusedMostRecentFirst) {
    auto page = std::make_shared<FakePage>();
    PageQueryEngine engine;
    auto a = engine.evaluate(page, "1");
    auto b = engine.evaluate(page, "2");
    auto c = engine.evaluate(page, "3");
    engine.deliver(reply(1, QueryResult::Kind::Drop, std::nullopt));
    auto d = engine.evaluate(page, "4");
    EXPECT_EQ(page->calls.back().args.at("id"), "1");
    EXPECT_EQ(engine.open_queries(), 3u);
}

// The page compiles each script text once and keeps it: every query runs the one wrapper body,
// with its id, its script and the script's values as arguments.
TEST(PageQuery, EveryQueryRunsOneBodyWithItsScriptAndValuesAsArguments) {
    auto page = std::make_shared<FakePage>();
    PageQueryEngine engine;
    auto a = engine.evaluate(page, "return args.row", R"({"row":3})");
    auto b = engine.evaluate(page, "return 1");
    ASSERT_EQ(page->calls.size(), 2u);
    EXPECT_EQ(page->calls[0].body, query_function_body());
    EXPECT_EQ(page->calls[1].body, query_function_body());
    EXPECT_EQ(page->calls[0].args, (std::map<std::string, std::string>{{"id", "0"}, {"script", "return args.row"}, {"args", R"({"row":3})"}}));
    // A query started without values sends the text null, so that the JSON.parse(args) in the body
    // still has valid JSON to read.
    EXPECT_EQ(page->calls[1].args.at("args"), "null");
    // Checked by fragments, not as a whole. The id crosses as text and is turned back with Number,
    // and the values are parsed from JSON before the script sees them.
    const std::string_view body = query_function_body();
    EXPECT_NE(body.find("window.createQuery(Number(id))"), std::string::npos);
    EXPECT_NE(body.find("new AsyncFunction(\"tarsin\", \"args\", script))(tarsin, JSON.parse(args))"), std::string::npos);
    EXPECT_NE(body.find("`Invalid JS: ${error}`"), std::string::npos);
    EXPECT_NE(body.find("`Error running JS: ${err}`"), std::string::npos);

    // A page that takes text only gets the same call with the values as literals.
    EXPECT_EQ(js_string_literal("a\"b\\c\td\r\n\0e\x01 \xC3\xA9"sv), "\"a\\\"b\\\\c\\td\\r\\n\\0e\\u{1} \xC3\xA9\"");
    // Names become parameters and values become call arguments in the same order. Both values are
    // written as string literals, so b receives the text "1" and not the number.
    EXPECT_EQ(function_call_script("return a + b;", {{"a", "x\"y"}, {"b", "1"}}), "(async function(a, b) {\nreturn a + b;\n})(\"x\\\"y\", \"1\");");
}

TEST(PageQuery, RepliesReachTheEvaluatorInOrder) {
    runtime::UiExecutor ex;
    auto page = std::make_shared<FakePage>();
    PageQueryEngine engine;
    auto q = engine.evaluate(page, "x");
    engine.deliver(reply(0, QueryResult::Kind::Send, "1"));
    engine.deliver(reply(0, QueryResult::Kind::Send, "2"));
    // The first result settles the query, even though it is an error; the Return after it can no
    // longer replace it.
    engine.deliver(reply(0, QueryResult::Kind::ReturnError, "\"Error running JS: boom\""));
    engine.deliver(reply(0, QueryResult::Kind::Return, "3"));  // second result: dropped
    // Both Send replies came in before anything was waiting, so they must have been kept, and recv
    // hands them out oldest first.
    EXPECT_EQ(*run(ex, q->recv()), "1");
    EXPECT_EQ(*run(ex, q->recv()), "2");
    auto joined = *run(ex, q->join());
    EXPECT_EQ(joined.error().message(), "Error receiving query result: \"Error running JS: boom\"");
    // The result can be taken once: a second join reports cancellation, not the same error again.
    EXPECT_EQ(run(ex, q->join())->error().message(), "Error receiving query result: oneshot canceled");

    // Having its result does not end the query's other direction: values can still be sent to the
    // page until the Drop below.
    ASSERT_TRUE(q->send("[1,\"a\"]"));
    EXPECT_NE(page->calls.back().body.find("window.getQuery(Number(id)).hostSend(JSON.parse(json))"), std::string::npos);
    EXPECT_EQ(page->calls.back().args, (std::map<std::string, std::string>{{"id", "0"}, {"json", "[1,\"a\"]"}}));
    // Drop closes the receive channel, so a recv with nothing left to hand out fails instead of
    // waiting.
    engine.deliver(reply(0, QueryResult::Kind::Drop, std::nullopt));
    EXPECT_EQ(run(ex, q->recv())->error().message(), "Error receiving query result: Receive channel closed");
    page.reset();
    EXPECT_EQ(q->send("1").error().message(), "Query has already been resolved");
}

TEST(PageQuery, RecoveryKeepsScriptsFromTheDeadPageAndClearingClosesWaiters) {
    runtime::UiExecutor ex;
    auto page = std::make_shared<FakePage>();
    page->recovering = true;
    PageQueryEngine engine;
    auto q = engine.evaluate(page, "x");
    EXPECT_TRUE(page->calls.empty());
    // The waiter is started before the clear, so the test covers a task that is already suspended
    // and has to be woken. While the page recovers, the query neither reaches it nor fails.
    auto join = ex.spawn(q->join());
    ex.run_ready();
    EXPECT_FALSE(join.is_finished());
    engine.clear();
    ex.run_ready();
    EXPECT_TRUE(join.is_finished());
    EXPECT_EQ(run(ex, q->recv())->error().message(), "Error receiving query result: Receive channel closed");
}

TEST(PageElement, ScriptsAndAnswers) {
    EXPECT_EQ(scroll_offset_script(12), "return [window.interpreter.getScrollLeft(12), window.interpreter.getScrollTop(12)]");
    EXPECT_EQ(scroll_into_view_script(7, {reactive::ScrollBehavior::smooth, reactive::ScrollAlign::center, reactive::ScrollAlign::nearest}),
              R"(return window.interpreter.scrollTo(7, {"behavior":"smooth","vertical":"center","horizontal":"nearest"});)");
    EXPECT_EQ(scroll_script(3, 0, 120.5, reactive::ScrollBehavior::instant), R"(return window.interpreter.scroll(3, 0, 120.5, "instant");)");
    EXPECT_EQ(set_focus_script(3, false), "return window.interpreter.setFocus(3, false);");
    // Large values are written digit by digit, without an exponent.
    EXPECT_EQ(script_number(1e21), "1000000000000000000000");
    EXPECT_EQ(script_number(-0.25), "-0.25");

    // The two failures differ: a bare null means that the query found nothing, while an array
    // holding nulls is an answer whose contents cannot be read as numbers.
    EXPECT_EQ(read_number_pair("[0,250]").value(), (std::pair{0.0, 250.0}));
    EXPECT_EQ(read_number_pair("null").error().debug, "FailedToQuery");
    EXPECT_EQ(read_number_pair("[null,null]").error().debug, "Deserialize");
    // Two shapes of rectangle are accepted: an object with origin and size, whose extra type key
    // does no harm, and a plain pair of pairs. An object lacking size is refused.
    EXPECT_EQ(read_client_rect(R"({"type":"GetClientRect","origin":[10,20],"size":[300,40]})").value(),
              (reactive::ClientRect{10, 20, 300, 40}));
    EXPECT_EQ(read_client_rect("[[1,2],[3,4]]").value(), (reactive::ClientRect{1, 2, 3, 4}));
    EXPECT_EQ(read_client_rect(R"({"origin":[10,20]})").error().debug, "Deserialize");
    EXPECT_TRUE(read_done_flag("true"));
    // False is a readable answer saying that the operation did not succeed; null is not a flag at
    // all and counts as a decoding failure.
    EXPECT_EQ(read_done_flag("false").error().message, "Failed to query the element");
    EXPECT_EQ(read_done_flag("null").error().debug, "Deserialize");
}

TEST(PageElement, AnOperationStartsItsQueryAtOnceAndConvertsTheAnswer) {
    runtime::UiExecutor ex;
    auto page = std::make_shared<FakePage>();
    auto engine = std::make_shared<PageQueryEngine>();
    PageElement element(page, engine, 9);
    // The call is already recorded although this task has not been handed to an executor, so the
    // query starts in client_rect itself and not when the task first runs.
    auto rect = element.client_rect();
    ASSERT_EQ(page->calls.size(), 1u);
    EXPECT_NE(page->calls[0].args.at("script").find("getClientRect(9)"), std::string::npos);
    engine->deliver(reply(0, QueryResult::Kind::Return, R"({"origin":[1,2],"size":[3,4]})"));
    EXPECT_EQ(run(ex, std::move(rect))->value(), (reactive::ClientRect{1, 2, 3, 4}));
}

TEST(FileDialog, ChosenFilesReplaceTheTargetsEntriesInReverseOrder) {
    auto entry = [](std::string key) { return FormValueEntry{std::move(key), std::string("t"), std::nullopt}; };
    // The path "gone" plays a chosen file for which no record can be made.
    auto fake_record = [](const std::string& path) -> std::optional<FileRecord> {
        if (path == "gone") return std::nullopt;
        return FileRecord{path, 1, 2, std::string("audio/wav")};
    };
    // Shows an entry by its file's path if it has one and by its key otherwise, so one string
    // gives both the contents and the order.
    auto keys = [](const FileDialogRequest& r) {
        std::string out;
        for (const auto& v : r.values) out += (v.file ? v.file->path : v.key) + ",";
        return out;
    };
    FileDialogRequest r;
    r.target_name = "f";
    r.values = {entry("x"), entry("f"), entry("y")};
    // The old entry f gives its place to the files, with the later choice ahead of the earlier
    // one: a, then b,a, then c,b,a. The file without a record is skipped, and x and y keep their
    // places on either side.
    merge_chosen_files(r, {"a", "b", "gone", "c"}, fake_record);
    EXPECT_EQ(keys(r), "x,c,b,a,y,");

    FileDialogRequest appended;
    appended.target_name = "f";
    appended.values = {entry("x")};
    // With no entry for the target to replace, the files go at the end, still in reverse order.
    merge_chosen_files(appended, {"a", "b"}, fake_record);
    EXPECT_EQ(keys(appended), "x,b,a,");

    FileDialogRequest cancelled;
    cancelled.target_name = "";
    cancelled.values = {entry(""), entry("x")};
    // Choosing nothing still removes the target's entries. The empty target name matches the entry
    // with the empty key, which leaves x alone.
    merge_chosen_files(cancelled, {}, fake_record);
    EXPECT_EQ(keys(cancelled), "x,");
}

TEST(FileDialog, RequestRoundTripsInItsKeyOrder) {
    const std::string text =
        R"({"accept":".wav, .mp3","multiple":true,"directory":false,"event":"change&input","target":12,"bubbles":true,"target_name":"f","values":[{"key":"x","text":"1","file":null},{"key":"f","text":null,"file":{"path":"a.wav","size":3,"last_modified":1500,"content_type":null,"contents":null}}]})";
    auto r = read_file_dialog_request(text);
    ASSERT_TRUE(r) << r.error();
    // Comparing whole texts pins the key order and the nulls that are written out, not just the
    // values.
    EXPECT_EQ(write_file_dialog_request(*r), text);
    EXPECT_FALSE(read_file_dialog_request(R"({"multiple":true,"directory":false,"event":"e","target":1,"bubbles":true,"target_name":"f"})"));
    // A missing header and one that is not base64 are told apart by message; the percent sign is
    // outside the base64 alphabet.
    EXPECT_EQ(decode_file_dialog_header(std::nullopt).error(), "Failed to get x-tarsin-data header");
    EXPECT_EQ(decode_file_dialog_header("%%%%").error(), "Failed to decode x-tarsin-data header from base64");
}

TEST(FileDialog, AcceptAttributeBecomesOneFilter) {
    struct Case {
        std::optional<std::string> accept;
        const char* name;
    };
    const Case cases[] = {
        {".wav, .mp3", "*.wav, *.mp3"},
        {std::nullopt, "*.*"},
        {"audio/*,.flac", "*.mp3, *.wav, *.ogg, *.flac"},
        {"audio/*, .mp3", "*.mp3, *.wav, *.ogg, *.mp3"},
        {"application/pdf", ""},
        {"", ""},
        {"Audio/*", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(dialog_filter(c.accept).name, c.name) << c.accept.value_or("(null)");
}

TEST(DiskFile, ReadsMetadataEachTimeAndBytesOnTheBlockingPool) {
    runtime::BlockingPool pool(2);
    runtime::UiExecutor ex;
    DiskFile file(std::string(TOLVANE_TEST_DATA) + "/chosen.wav");
    EXPECT_EQ(file.name(), "chosen.wav");
    EXPECT_EQ(file.size(), 4u);
    EXPECT_EQ(file.content_type(), "audio/wav");
    // The bounds tell the units apart: a present-day time is roughly 1.7 billion in seconds,
    // between the two, but about 1.7 trillion in milliseconds, far above the upper one.
    EXPECT_GT(file.last_modified(), 1'600'000'000u) << "seconds, not milliseconds";
    EXPECT_LT(file.last_modified(), 100'000'000'000u);
    auto handle = ex.spawn(file.read_bytes(pool));
    // The bytes are read on a pool thread, so a single pass may find the task still waiting. Up to
    // 200 passes with 5 ms pauses give it about a second.
    for (int i = 0; i < 200 && !handle.is_finished(); ++i) {
        ex.run_ready();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(handle.is_finished());
    // A file that is not there reports zeros from both queries instead of failing.
    DiskFile gone("/no/such/file.wav");
    EXPECT_EQ(gone.size(), 0u);
    EXPECT_EQ(gone.last_modified(), 0u);
}

TEST(FileDrop, DroppedPathsMatchWholeTrailingComponents) {
    const std::vector<std::string> dropped = {"C:\\Music\\song.wav", "C:\\Other\\song.wav", "/home/x/subdir/a.txt"};
    // Two dropped paths end in this name and the earlier one in the list wins.
    EXPECT_EQ(match_dropped_path("song.wav", dropped), std::optional<std::string>("C:\\Music\\song.wav"));
    // The component in the dropped path is subdir, and sub is just its beginning, so nothing
    // matches.
    EXPECT_EQ(match_dropped_path("sub\\a.txt", dropped), std::nullopt);
    EXPECT_EQ(match_dropped_path("subdir/a.txt", dropped), std::optional<std::string>("/home/x/subdir/a.txt"));
}

}  // namespace
