/*
 * Covers the path of a log record: a filter parsed from text decides by target and level, the
 * macros format what it lets through, and a sink receives the record. The fixture replaces the
 * process's sinks with one that keeps copies, and the tests read those straight after logging, so
 * delivery must be done when the macro returns. The line format and the colour choice are checked
 * without a sink.
 */
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

#include "core/log.hpp"

namespace {
using core::log::Filter;
using core::log::Level;

TEST(LogFilter, Directives) {
    struct Case {
        const char* spec;
        Level level;
        const char* target;
        bool enabled;
    };
    // The longest matching target decides, even when it is stricter than a shorter one, and a
    // target matches whole :: parts, so Tolvane::engine leaves out Tolvane::engineering. A later
    // directive for the same target replaces an earlier one, a target without a level lets
    // everything down to Trace through, an empty target sets the default, and spaces and the case
    // of a level do not matter.
    const Case cases[] = {
        {"", Level::Error, "tolvane", true},
        {"", Level::Warn, "tolvane", false},
        {"info", Level::Info, "Tolvane::engine", true},
        {"info", Level::Debug, "Tolvane::engine", false},
        {"warn,Tolvane::engine=debug", Level::Debug, "Tolvane::engine::autosave", true},
        {"warn,Tolvane::engine=debug", Level::Debug, "Tolvane::engineering", false},
        {"warn,Tolvane::engine=debug", Level::Info, "Tolvane::ui", false},
        {"Tolvane=trace,Tolvane::engine=error", Level::Info, "Tolvane::engine::midi", false},
        {"Tolvane=trace,Tolvane::engine=error", Level::Trace, "Tolvane::ui", true},
        {"Tolvane::midi", Level::Trace, "Tolvane::midi::hub", true},
        {" INFO , Tolvane::midi = Off ", Level::Error, "Tolvane::midi", false},
        {"off", Level::Error, "anything", false},
        {"debug,off", Level::Error, "anything", false},
        {"a=info,a=trace", Level::Trace, "a", true},
        {"=debug", Level::Debug, "x", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spec);
        std::vector<std::string> errors;
        const auto filter = Filter::parse(c.spec, &errors);
        EXPECT_TRUE(errors.empty());
        EXPECT_EQ(filter.enabled(c.level, c.target), c.enabled) << c.target;
    }
}

TEST(LogFilter, BadDirectivesAreReportedAndSkipped) {
    std::vector<std::string> errors;
    const auto filter = Filter::parse("info,tolvane=loud,,x y,Tolvane::ui=", &errors);
    // Of the five pieces, the empty one is skipped without an error; the unknown level, the name
    // with a space and the missing level are reported.
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_NE(errors[0].find("loud"), std::string::npos);
    EXPECT_TRUE(filter.enabled(Level::Info, "tolvane"));
    // A bare Tolvane::ui would let Debug through, but the trailing = makes the directive an error,
    // so info still applies.
    EXPECT_FALSE(filter.enabled(Level::Debug, "Tolvane::ui"));
    EXPECT_EQ(filter.max_level(), Level::Info);
}

class CollectingSink : public core::log::Sink {
public:
    void write(const core::log::Record& r) override {
        std::lock_guard lock(mutex);
        // The target is copied into an owned string, so a kept record does not depend on the text
        // behind r.target.
        records.push_back({r.level, std::string(r.target), r.message, r.fields});
    }
    struct Copy {
        Level level;
        std::string target;
        std::string message;
        std::vector<core::log::Field> fields;
    };
    std::mutex mutex;
    std::vector<Copy> records;
};

class Logging : public testing::Test {
protected:
    void SetUp() override {
        core::log::remove_all_sinks();
        sink = std::make_shared<CollectingSink>();
        core::log::add_sink(sink, Filter::parse("info,noisy=error"));
    }
    void TearDown() override { core::log::remove_all_sinks(); }
    std::shared_ptr<CollectingSink> sink;
};

TEST_F(Logging, MessagesFieldsAndFiltering) {
    TLOG_INFO("Tolvane::engine", "dropping audio multiplex for device: {}", "wasapi:out0");
    TLOG_WARN("Tolvane::engine::autosave", "autosave: write failed", core::log::kv("path", "/tmp/a b"),
              core::log::kv("bytes", 42));
    // The sub-target inherits noisy=error, so Info is dropped here although the default would pass
    // it.
    TLOG_INFO("noisy::decoder", "dropped");
    TLOG_DEBUG("tolvane", "dropped too");
    ASSERT_EQ(sink->records.size(), 2u);
    EXPECT_EQ(sink->records[0].message, "dropping audio multiplex for device: wasapi:out0");
    EXPECT_EQ(sink->records[1].level, Level::Warn);
    EXPECT_EQ(sink->records[1].target, "Tolvane::engine::autosave");
    ASSERT_EQ(sink->records[1].fields.size(), 2u);
    EXPECT_EQ(sink->records[1].fields[0].value, "/tmp/a b");
    EXPECT_EQ(sink->records[1].fields[1].value, "42");
}

TEST_F(Logging, ArgumentsOfFilteredRecordsAreNotEvaluated) {
    int evaluated = 0;
    auto costly = [&] { return ++evaluated; };
    TLOG_DEBUG("tolvane", "value {}", costly());
    EXPECT_EQ(evaluated, 0);
    // The same call at an enabled level runs the argument, and just once.
    TLOG_INFO("tolvane", "value {}", costly());
    EXPECT_EQ(evaluated, 1);
}

TEST_F(Logging, BracesWithoutArgumentsAndBadPlaceholdersKeepTheRecord) {
    TLOG_INFO("tolvane", "literal {braces} stay");
    // Two placeholders and one argument: formatting fails, yet the record is kept with the format
    // text in its message.
    TLOG_INFO("tolvane", "missing {} {}", 1);
    ASSERT_EQ(sink->records.size(), 2u);
    EXPECT_EQ(sink->records[0].message, "literal {braces} stay");
    EXPECT_NE(sink->records[1].message.find("missing {} {}"), std::string::npos);
}

TEST(LogLine, Format) {
    core::log::Record r;
    r.level = Level::Warn;
    r.target = "Tolvane::instance";
    r.message = "instance: hand-over failed";
    r.fields = {{"port", "4711"}};
    // Microseconds since the epoch; the last six digits, 123456, become the fraction of the UTC
    // time.
    r.time = std::chrono::system_clock::time_point(std::chrono::microseconds(1'797'356'213'123'456));
    EXPECT_EQ(core::log::format_line(r, false),
              "2026-12-15T17:36:53.123456Z  WARN Tolvane::instance: instance: hand-over failed port=4711");
    const auto coloured = core::log::format_line(r, true);
    EXPECT_NE(coloured.find("\x1b[33m"), std::string::npos);
    EXPECT_NE(coloured.find("\x1b[0m"), std::string::npos);
}

TEST(LogLine, NoColorTurnsColourOff) {
    ::setenv("NO_COLOR", "1", 1);
    EXPECT_FALSE(core::log::colour_wanted());
}

}  // namespace
