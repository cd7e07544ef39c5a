#pragma once
// Runs the page interpreter in headless Chromium over recorded edit batches and reads back the
// DOM the browser built, so the in-memory page can be checked against a real one.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace reactive::page_check {

struct BrowserResult {
    std::string main_html;    // inner HTML of the root element after every batch
    std::string events_json;  // the event bodies the interpreter reported for `clicks`
};

// Applies `batches` in order, then clicks the first element matching each CSS selector in
// `clicks` ("type:<selector>" types "hello" and Enter into a field instead) and records what the
// interpreter would send. None when no browser is available.
std::optional<BrowserResult> run_in_browser(const std::vector<std::vector<std::uint8_t>>& batches,
                                            const std::vector<std::string>& clicks = {});

bool browser_available();

}  // namespace reactive::page_check
