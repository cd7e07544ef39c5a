// The guard of webview_shell/testing/web_process_guard.hpp: a log destination that keeps the lines
// saying a web content process died, and a GoogleTest listener that turns them into the running
// test's failure. Installed before main (the program's own static initialiser), in front of the
// result printer, so that the failure is printed with the test it belongs to.
#include "webview_shell/testing/web_process_guard.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/log.hpp"

namespace webview_shell::testing {
namespace {

class Deaths final : public core::log::Sink {
public:
    void write(const core::log::Record& record) override {
        if (record.message.find("web content process died") == std::string::npos) return;
        std::lock_guard lock(mutex_);
        lines_.push_back(record.message);
    }
    void start() {
        std::lock_guard lock(mutex_);
        lines_.clear();
        on_purpose_ = false;
    }
    void on_purpose() {
        std::lock_guard lock(mutex_);
        on_purpose_ = true;
    }
    // The lines of deaths nobody asked for, one per line.
    std::string unasked() {
        std::lock_guard lock(mutex_);
        std::string out;
        if (!on_purpose_)
            for (const auto& line : lines_) (out += line) += '\n';
        return out;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
    bool on_purpose_ = false;
};

std::shared_ptr<Deaths>& deaths() {
    static auto sink = std::make_shared<Deaths>();
    return sink;
}

class Listener final : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        // Kept up to date: a test may have replaced the destinations (the desk's log set-up does).
        core::log::remove_sink(deaths());
        core::log::add_sink(deaths(), core::log::Filter(core::log::Level::Info));
        deaths()->start();
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        const std::string unasked = deaths()->unasked();
        EXPECT_EQ(unasked, "") << "a window's web content process died during the test";
    }
};

[[maybe_unused]] const bool installed = [] {
    auto& listeners = ::testing::UnitTest::GetInstance()->listeners();
    ::testing::TestEventListener* printer = listeners.Release(listeners.default_result_printer());
    listeners.Append(new Listener);
    if (printer != nullptr) listeners.Append(printer);
    return true;
}();

}  // namespace

void web_process_killed_on_purpose() { deaths()->on_purpose(); }

}  // namespace webview_shell::testing
