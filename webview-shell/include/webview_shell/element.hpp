#pragma once
// Mounted-element handles of a window's page: each operation is a small script run as a page
// query, whose JSON answer is converted into the operation's result. A handle holds its window
// weakly and never checks that its node still exists (the page then answers null or false).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/expected.hpp"
#include "reactive/mounted_element.hpp"
#include "webview_shell/query.hpp"

namespace webview_shell {

// The scripts, exactly as the page's interpreter expects them.
std::string scroll_offset_script(std::uint64_t id);
std::string scroll_size_script(std::uint64_t id);
std::string client_rect_script(std::uint64_t id);
std::string scroll_into_view_script(std::uint64_t id, const reactive::ScrollIntoViewOptions& options);
std::string scroll_script(std::uint64_t id, double x, double y, reactive::ScrollBehavior behavior);
std::string set_focus_script(std::uint64_t id, bool focus);
// Shortest exact decimal, no exponent, whole numbers without a fraction ("0", "120.5").
std::string script_number(double value);

// Conversions of the page's answers.
core::expected<std::pair<double, double>, reactive::OperationFailed> read_number_pair(std::string_view json);
core::expected<reactive::ClientRect, reactive::OperationFailed> read_client_rect(std::string_view json);
core::expected<void, reactive::OperationFailed> read_done_flag(std::string_view json);

class PageElement final : public reactive::MountedElement {
public:
    PageElement(std::weak_ptr<QueryPage> page, std::shared_ptr<PageQueryEngine> queries, std::uint32_t id)
        : page_(std::move(page)), queries_(std::move(queries)), id_(id) {}

    std::uint32_t id() const override { return id_; }
    std::any as_any() override { return this; }
    reactive::ElementResult<std::pair<double, double>> scroll_offset() override;
    reactive::ElementResult<std::pair<double, double>> scroll_size() override;
    reactive::ElementResult<reactive::ClientRect> client_rect() override;
    reactive::ElementResult<void> scroll_into_view(reactive::ScrollIntoViewOptions options) override;
    reactive::ElementResult<void> scroll(double x, double y, reactive::ScrollBehavior behavior) override;
    reactive::ElementResult<void> set_focus(bool focus) override;

private:
    std::shared_ptr<reactive::Evaluator> start(std::string script);
    std::weak_ptr<QueryPage> page_;
    std::shared_ptr<PageQueryEngine> queries_;
    std::uint32_t id_;
};

}  // namespace webview_shell
