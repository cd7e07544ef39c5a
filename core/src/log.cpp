/*
 * Filters log records by level and target and hands them to the registered sinks. A filter
 * specification is parsed into directives, and each sink is registered together with its own
 * filter. Enabled first compares against an atomic maximum level and takes the registry's shared
 * lock only if that passes; dispatch then asks each filter again before writing. Changes to the
 * sinks take the exclusive lock and recompute the maximum before releasing it.
 */
#include "core/log.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <shared_mutex>

#include <fmt/format.h>

namespace core::log {

namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// A directive covers its own target and the ones nested below it: "net" matches "net" and
// "net::http" but not "network". An empty directive matches everything.
bool target_matches(std::string_view directive, std::string_view target) {
    if (directive.empty()) return true;
    if (target.size() < directive.size() || target.substr(0, directive.size()) != directive) return false;
    return target.size() == directive.size() || target.substr(directive.size(), 2) == "::";
}

// The process-wide destinations. Registration is rare; every record takes the shared lock.
struct Registry {
    struct Entry {
        std::shared_ptr<Sink> sink;
        Filter filter;
    };
    std::shared_mutex mutex;
    std::vector<Entry> entries;
    // Upper bound of what the filters let through, readable without the mutex. It starts at zero,
    // so nothing passes by default while no sink is registered.
    std::atomic<std::uint8_t> max_level{0};

    // Call with the mutex held exclusively after each change to entries; a stale value would make
    // enabled drop wanted records or take the lock needlessly.
    void update_max_level() {
        Level max = Level::Off;
        for (const auto& e : entries) max = std::max(max, e.filter.max_level());
        max_level.store(static_cast<std::uint8_t>(max), std::memory_order_release);
    }
};

Registry& registry() {
    // A function-local static is built on first use, and its initialisation is thread-safe, so
    // logging also works from other static initialisers.
    static Registry instance;
    return instance;
}

class StderrSink final : public Sink {
public:
    explicit StderrSink(bool colour) : colour_(colour) {}
    void write(const Record& record) override {
        // The line is formatted before the lock is taken and written with its newline in one call,
        // so threads wait briefly and their lines do not mix.
        std::string line = format_line(record, colour_);
        line.push_back('\n');
        std::lock_guard lock(mutex_);
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
    void flush() override { std::fflush(stderr); }

private:
    bool colour_;
    std::mutex mutex_;
};

std::string_view level_colour(Level level) {
    switch (level) {
        case Level::Error: return "\x1b[31m";
        case Level::Warn: return "\x1b[33m";
        case Level::Info: return "\x1b[32m";
        case Level::Debug: return "\x1b[34m";
        case Level::Trace: return "\x1b[35m";
        case Level::Off: break;
    }
    return "";
}

}  // namespace

std::string_view level_name(Level level) noexcept {
    switch (level) {
        case Level::Off: return "OFF";
        case Level::Error: return "ERROR";
        case Level::Warn: return "WARN";
        case Level::Info: return "INFO";
        case Level::Debug: return "DEBUG";
        case Level::Trace: return "TRACE";
    }
    return "OFF";
}

// Ignores case and surrounding whitespace. Nullopt means "not a level", which Filter::parse uses
// to tell a bare level from a target name.
std::optional<Level> parse_level(std::string_view text) noexcept {
    std::string lower;
    for (char c : trim(text)) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    if (lower == "off") return Level::Off;
    if (lower == "error") return Level::Error;
    if (lower == "warn") return Level::Warn;
    if (lower == "info") return Level::Info;
    if (lower == "debug") return Level::Debug;
    if (lower == "trace") return Level::Trace;
    return std::nullopt;
}

// Reads comma-separated directives. "info,net=debug" sets the default to Info and "net" to Debug.
// A bad directive is reported, if errors is given, and skipped; the others still apply.
Filter Filter::parse(std::string_view spec, std::vector<std::string>* errors) {
    Filter filter;
    auto report = [&](std::string message) {
        if (errors) errors->push_back(std::move(message));
    };
    while (!spec.empty()) {
        const auto comma = spec.find(',');
        const std::string_view directive = trim(spec.substr(0, comma));
        // Without a comma the rest is cleared to end the loop; npos + 1 would wrap to 0 and read
        // the same text again.
        spec = comma == std::string_view::npos ? std::string_view{} : spec.substr(comma + 1);
        if (directive.empty()) continue;

        const auto equals = directive.find('=');
        if (equals == std::string_view::npos) {
            // A bare level sets the default; anything else names a target to log completely.
            if (auto level = parse_level(directive)) {
                filter.default_level_ = *level;
            } else if (directive.find_first_of(" \t") != std::string_view::npos) {
                report(fmt::format("invalid log filter directive \"{}\"", directive));
            } else {
                // A target that is spelled like a level cannot be given bare, since it would set
                // the default; it needs the form "info=trace".
                filter.set(std::string(directive), Level::Trace);
            }
            continue;
        }
        const std::string_view target = trim(directive.substr(0, equals));
        const std::string_view level_text = trim(directive.substr(equals + 1));
        const auto level = parse_level(level_text);
        if (!level || level_text.empty()) {
            report(fmt::format("invalid log level \"{}\" in directive \"{}\"", level_text, directive));
            continue;
        }
        // "=warn" has no target and so acts like the bare level "warn".
        if (target.empty()) {
            filter.default_level_ = *level;
        } else {
            filter.set(std::string(target), *level);
        }
    }
    return filter;
}

void Filter::set(std::string target, Level level) {
    auto same = std::find_if(directives_.begin(), directives_.end(), [&](const Directive& d) { return d.target == target; });
    if (same != directives_.end()) {
        same->level = level;  // a later directive for the same target replaces the earlier one
        return;
    }
    directives_.push_back({std::move(target), level});
    // Longest target first, so the first match in enabled is the most specific one. Two different
    // targets of equal length cannot both match the same record.
    std::stable_sort(directives_.begin(), directives_.end(),
                     [](const Directive& a, const Directive& b) { return a.target.size() > b.target.size(); });
}

bool Filter::enabled(Level level, std::string_view target) const noexcept {
    // Off is a threshold, not a severity. As the lowest level it would otherwise pass the
    // comparisons below.
    if (level == Level::Off) return false;
    for (const auto& d : directives_) {
        // The first match decides alone, even when it refuses: with "net=trace,net::http=warn" a
        // Debug record from "net::http" is dropped.
        if (target_matches(d.target, target)) return level <= d.level;
    }
    return level <= default_level_;
}

Level Filter::max_level() const noexcept {
    Level max = default_level_;
    for (const auto& d : directives_) max = std::max(max, d.level);
    return max;
}

std::string format_utc_rfc3339_micros(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto micros = duration_cast<microseconds>(time.time_since_epoch()).count();
    std::int64_t secs = micros / 1'000'000;
    std::int64_t frac = micros % 1'000'000;
    // Division truncates toward zero, so times before 1970 leave a negative remainder. One
    // microsecond before the epoch becomes second -1 with 999999 micros, giving 23:59:59.999999.
    if (frac < 0) {
        frac += 1'000'000;
        --secs;
    }
    const std::time_t t = static_cast<std::time_t>(secs);
    std::tm utc{};
    gmtime_r(&t, &utc);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                       utc.tm_hour, utc.tm_min, utc.tm_sec, frac);
}

std::string format_line(const Record& record, bool colour) {
    std::string line = format_utc_rfc3339_micros(record.time);
    line.push_back(' ');
    const auto name = level_name(record.level);
    if (colour) line += level_colour(record.level);
    // Right-aligns the name to five characters, " INFO" beside "ERROR", so the targets line up.
    line.append(5 - std::min<std::size_t>(5, name.size()), ' ');
    line += name;
    if (colour) line += "\x1b[0m";
    line.push_back(' ');
    line += record.target;
    line += ": ";
    line += record.message;
    for (const auto& field : record.fields) {
        line.push_back(' ');
        line += field.name;
        line.push_back('=');
        line += field.value;
    }
    return line;
}

void add_sink(std::shared_ptr<Sink> sink, Filter filter) {
    auto& r = registry();
    std::unique_lock lock(r.mutex);
    r.entries.push_back({std::move(sink), std::move(filter)});
    r.update_max_level();
}

// The exclusive lock waits for dispatches in progress, so once this returns dispatch no longer
// writes to the sink. It removes every entry holding that sink.
void remove_sink(const std::shared_ptr<Sink>& sink) {
    auto& r = registry();
    std::unique_lock lock(r.mutex);
    std::erase_if(r.entries, [&](const Registry::Entry& e) { return e.sink == sink; });
    r.update_max_level();
}

void remove_all_sinks() {
    auto& r = registry();
    std::unique_lock lock(r.mutex);
    r.entries.clear();
    r.update_max_level();
}

void flush_all() {
    auto& r = registry();
    std::shared_lock lock(r.mutex);
    for (const auto& e : r.entries) e.sink->flush();
}

bool enabled(Level level, std::string_view target) noexcept {
    auto& r = registry();
    // Cheap exit for levels that no filter wants; the acquire load pairs with the release store in
    // update_max_level.
    if (static_cast<std::uint8_t>(level) > r.max_level.load(std::memory_order_acquire)) return false;
    std::shared_lock lock(r.mutex);
    return std::any_of(r.entries.begin(), r.entries.end(),
                       [&](const Registry::Entry& e) { return e.filter.enabled(level, target); });
}

// Sinks are called under the shared lock. A sink must therefore not add or remove sinks from
// write, which would deadlock, and must do its own locking, as several threads can write to it at
// once.
void dispatch(Record&& record) {
    auto& r = registry();
    std::shared_lock lock(r.mutex);
    for (const auto& e : r.entries) {
        if (e.filter.enabled(record.level, record.target)) e.sink->write(record);
    }
}

std::shared_ptr<Sink> make_stderr_sink(bool colour) { return std::make_shared<StderrSink>(colour); }

bool colour_wanted() noexcept {
    const char* no_colour = std::getenv("NO_COLOR");
    // NO_COLOR counts only when it is not empty.
    if (no_colour != nullptr && no_colour[0] != '\0') return false;
    return ::isatty(STDERR_FILENO) == 1;
}

// Bad directives do not prevent the sink from being installed; they are returned so that the
// caller can report them. The "info" fallback applies only when the variable is unset.
std::vector<std::string> install_console_from_env() {
    const char* spec = std::getenv("TOLVANE_LOG");
    std::vector<std::string> errors;
    auto filter = Filter::parse(spec != nullptr ? spec : "info", &errors);
    add_sink(make_stderr_sink(colour_wanted()), std::move(filter));
    return errors;
}

namespace detail {
std::string format_message(std::string_view format, const fmt::dynamic_format_arg_store<fmt::format_context>& args,
                           bool has_args) {
    // Without arguments the text is taken literally, so braces in it need no escaping.
    if (!has_args) return std::string(format);
    try {
        return fmt::vformat(format, args);
    } catch (const fmt::format_error&) {
        // A wrong placeholder must not lose the record or take the caller down.
        return std::string(format) + " (unformattable log message)";
    }
}
}  // namespace detail

}  // namespace core::log
