#pragma once
// Structured logging: every record has a level, a target (the module path of the code that
// logs, "Tolvane::engine::autosave") and a message, plus named fields:
//
//   TLOG_INFO(log_target, "dropping audio multiplex for device: {}", device_id);
//   TLOG_WARN(log_target, "autosave: write failed", core::log::kv("path", path), core::log::kv("error", e));
//
// Arguments made with kv() become fields; the others fill the message's {} placeholders. The
// arguments are only evaluated and formatted when some destination wants the record.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/args.h>
#include <fmt/core.h>

namespace core::log {

enum class Level : std::uint8_t { Off = 0, Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

// "ERROR", "WARN", "INFO", "DEBUG", "TRACE" ("OFF" for Off).
std::string_view level_name(Level level) noexcept;
// Case-insensitive "off", "error", "warn", "info", "debug", "trace".
std::optional<Level> parse_level(std::string_view text) noexcept;

struct Field {
    std::string name;
    std::string value;
};

struct Record {
    Level level = Level::Info;
    std::string_view target;
    std::string message;
    std::vector<Field> fields;
    std::chrono::system_clock::time_point time;
};

// Which records a destination takes: a default level plus target=level directives, the most
// specific (longest) matching target winning. "Tolvane::engine" matches itself and everything
// below it ("Tolvane::engine::autosave"), not "Tolvane::engineering".
class Filter {
public:
    struct Directive {
        std::string target;
        Level level;
    };

    Filter() = default;
    explicit Filter(Level default_level) : default_level_(default_level) {}

    // Comma-separated directives: "info", "Tolvane::engine=debug", "Tolvane::midi" (= trace),
    // "off". Directives that do not parse are skipped and described in `errors`.
    static Filter parse(std::string_view spec, std::vector<std::string>* errors = nullptr);

    void set(std::string target, Level level);
    bool enabled(Level level, std::string_view target) const noexcept;
    // The most verbose level any directive lets through.
    Level max_level() const noexcept;
    Level default_level() const noexcept { return default_level_; }
    const std::vector<Directive>& directives() const noexcept { return directives_; }

private:
    Level default_level_ = Level::Error;
    std::vector<Directive> directives_;  // longest target first
};

// A destination for records. write() may be called from any thread at once.
class Sink {
public:
    virtual ~Sink() = default;
    virtual void write(const Record& record) = 0;
    virtual void flush() {}
};

// One text line for a record, without a line feed: RFC 3339 UTC time with microseconds, level,
// target, message, then the fields as name=value. `colour` adds ANSI colour to the level.
std::string format_line(const Record& record, bool colour);
// "2026-12-15T17:36:53.123456Z"
std::string format_utc_rfc3339_micros(std::chrono::system_clock::time_point time);

// Process-wide destinations. Each has its own filter; a record goes to every destination whose
// filter takes it.
void add_sink(std::shared_ptr<Sink> sink, Filter filter);
void remove_sink(const std::shared_ptr<Sink>& sink);
void remove_all_sinks();
void flush_all();
bool enabled(Level level, std::string_view target) noexcept;
void dispatch(Record&& record);

// Standard error, coloured unless NO_COLOR is set (to any non-empty value) or it is not a terminal.
std::shared_ptr<Sink> make_stderr_sink(bool colour);
bool colour_wanted() noexcept;
// Installs the console destination filtered by TOLVANE_LOG (default "info"). Returns the
// directives that did not parse, which the caller may report.
std::vector<std::string> install_console_from_env();

template <class V>
struct Kv {
    std::string_view name;
    const V& value;
};
template <class V>
Kv<V> kv(std::string_view name, const V& value) {
    return Kv<V>{name, value};
}

namespace detail {
template <class X>
struct is_kv : std::false_type {};
template <class V>
struct is_kv<Kv<V>> : std::true_type {};

std::string format_message(std::string_view format, const fmt::dynamic_format_arg_store<fmt::format_context>& args,
                           bool has_args);

template <class V>
std::string field_text(const V& value) {
    if constexpr (std::is_convertible_v<const V&, std::string_view>) {
        return std::string(std::string_view(value));
    } else {
        return fmt::format("{}", value);
    }
}

template <class... Args>
void emit(Level level, std::string_view target, std::string_view format, const Args&... args) {
    Record record;
    record.level = level;
    record.target = target;
    record.time = std::chrono::system_clock::now();
    fmt::dynamic_format_arg_store<fmt::format_context> store;
    bool has_args = false;
    auto take = [&](const auto& arg) {
        using A = std::remove_cvref_t<decltype(arg)>;
        if constexpr (is_kv<A>::value) {
            record.fields.push_back(Field{std::string(arg.name), field_text(arg.value)});
        } else {
            // fmt copies built-in values and views; anything else is passed by reference.
            if constexpr (std::is_convertible_v<const A&, std::string_view>) {
                store.push_back(std::string_view(arg));
            } else if constexpr (std::is_arithmetic_v<A> || std::is_pointer_v<A>) {
                store.push_back(arg);
            } else {
                store.push_back(std::cref(arg));
            }
            has_args = true;
        }
    };
    (take(args), ...);
    (void)take;  // unused when there are no arguments
    record.message = format_message(format, store, has_args);
    dispatch(std::move(record));
}
}  // namespace detail

}  // namespace core::log

#define TOLVANE_LOG_AT(level, target, ...)                                     \
    do {                                                                       \
        if (::core::log::enabled((level), (target))) {                         \
            ::core::log::detail::emit((level), (target), __VA_ARGS__);         \
        }                                                                      \
    } while (false)
#define TLOG_ERROR(target, ...) TOLVANE_LOG_AT(::core::log::Level::Error, target, __VA_ARGS__)
#define TLOG_WARN(target, ...) TOLVANE_LOG_AT(::core::log::Level::Warn, target, __VA_ARGS__)
#define TLOG_INFO(target, ...) TOLVANE_LOG_AT(::core::log::Level::Info, target, __VA_ARGS__)
#define TLOG_DEBUG(target, ...) TOLVANE_LOG_AT(::core::log::Level::Debug, target, __VA_ARGS__)
#define TLOG_TRACE(target, ...) TOLVANE_LOG_AT(::core::log::Level::Trace, target, __VA_ARGS__)
