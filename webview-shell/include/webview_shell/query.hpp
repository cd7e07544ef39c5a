#pragma once
// Script evaluation and page queries of one window. A query is a script run in the page inside
// a wrapper that hands it a channel (`tarsin`) and its values (`args`), and reports its outcome
// on the message channel; the page's "query" replies come back through deliver(). The wrapper is
// one constant function body and the query's id, script and values its arguments, so that the
// page compiles each script text once however often it runs. The engine lives on the UI thread and
// is owned by the window's context; destroying it (or clear(), when a recovered page
// re-attaches) closes every open query's channels, so waiting tasks see them closed.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/expected.hpp"
#include "reactive/mounted_element.hpp"
#include "webview_shell/ipc.hpp"
#include "webview_shell/script_function.hpp"

namespace webview_shell {

// What a query needs of its window's page; the window's context implements it. Held weakly.
class QueryPage {
public:
    virtual ~QueryPage() = default;
    // True while the page's content process has died and the reload has not re-attached.
    virtual bool in_recovery() const = 0;
    // Hands the script to the page; the error text when the webview refuses it.
    virtual core::expected<void, std::string> evaluate_script(std::string script) = 0;
    // Runs `body` as an async function of the named arguments; by default as the text of
    // function_call_script.
    virtual core::expected<void, std::string> call_function(std::string_view body, std::vector<ScriptArgument> arguments) {
        return evaluate_script(function_call_script(body, arguments));
    }
};

// The wrapper around every query's script: a function of `id`, `script` and `args` (JSON text).
std::string_view query_function_body();

class PageQueryEngine {
public:
    PageQueryEngine();
    ~PageQueryEngine();
    PageQueryEngine(const PageQueryEngine&) = delete;
    PageQueryEngine& operator=(const PageQueryEngine&) = delete;

    // Registers a query and (unless the window is in recovery) runs its wrapper, with `args`
    // (JSON text) as the script's `args`. The returned evaluator is also kept by the engine until
    // the page drops the query.
    std::shared_ptr<reactive::Evaluator> evaluate(std::weak_ptr<QueryPage> page, std::string_view script,
                                                  std::string_view args = "null");
    // Routes one page reply by its id; unknown and removed ids, and second results, are dropped.
    void deliver(const QueryResult& reply);
    // Abandons every open query (recovery re-attach): their channels close.
    void clear();
    std::size_t open_queries() const;

private:
    struct Entry;
    std::vector<std::unique_ptr<Entry>> slots_;
    std::vector<std::size_t> free_;  // most recently vacated last
};

}  // namespace webview_shell
