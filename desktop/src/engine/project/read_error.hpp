#pragma once
// The error of a project file read and the texts of its record-level failures. Every failure
// ends the read of the whole file; the message travels unchanged to whoever shows or logs it.
#include <span>
#include <string>
#include <string_view>

#include "core/expected.hpp"

namespace tolvane::engine::project {

struct ReadError {
    std::string message;
    friend bool operator==(const ReadError&, const ReadError&) = default;
};

template <class T>
using ReadResult = core::expected<T, ReadError>;

// Each is marked cold: a path that builds a failure is then laid out away from the readers' own
// code, which the processor's instruction cache holds the better for it.
// Keys are "@name" for an attribute and the bare name for a child element.
[[gnu::cold]] ReadError duplicate_field(std::string_view key);
[[gnu::cold]] ReadError missing_field(std::string_view key);
// "unknown variant `x`, expected `A` or `B`" / "expected one of `A`, `B`, `C`".
[[gnu::cold]] ReadError unknown_variant(std::string_view text, std::span<const std::string_view> names);
// "invalid type: string \"x\", expected u32".
[[gnu::cold]] ReadError invalid_type(std::string_view text, std::string_view expected);
[[gnu::cold]] ReadError invalid_boolean(std::string_view text);

// How much of a stored value a message quotes: a value longer than this (a thousand digits) is
// quoted by its start, cut at a whole character and marked "…", so the notice that shows the
// message stays a line.
inline constexpr std::size_t quoted_value_bytes = 40;
// `text`, or its start of at most quoted_value_bytes with "…" after it.
[[gnu::cold]] std::string value_excerpt(std::string_view text);

}  // namespace tolvane::engine::project

// Early return of a failed read inside the readers' own .cpp files:
//   PROJECT_TRY(expr)                 expr yields expected<void or T, ReadError>
//   PROJECT_TRY_ASSIGN(lvalue, expr)  assigns the value to an existing lvalue
//   PROJECT_TRY_DECLARE(decl, expr)   declares a variable with the value ("const auto x")
#define PROJECT_CONCAT_INNER(a, b) a##b
#define PROJECT_CONCAT(a, b) PROJECT_CONCAT_INNER(a, b)

#define PROJECT_TRY(expr) PROJECT_TRY_IMPL(PROJECT_CONCAT(project_try_, __COUNTER__), expr)
#define PROJECT_TRY_IMPL(tmp, expr)                                               \
    do {                                                                          \
        if (auto tmp = (expr); !tmp) [[unlikely]] return ::core::unexpected(std::move(tmp.error())); \
    } while (false)

#define PROJECT_TRY_ASSIGN(target, expr) \
    PROJECT_TRY_ASSIGN_IMPL(PROJECT_CONCAT(project_try_, __COUNTER__), target, expr)
#define PROJECT_TRY_ASSIGN_IMPL(tmp, target, expr)                           \
    do {                                                                     \
        auto tmp = (expr);                                                   \
        if (!tmp) [[unlikely]] return ::core::unexpected(std::move(tmp.error())); \
        target = std::move(*tmp);                                            \
    } while (false)

#define PROJECT_TRY_DECLARE(decl, expr) \
    PROJECT_TRY_DECLARE_IMPL(PROJECT_CONCAT(project_try_, __COUNTER__), decl, expr)
#define PROJECT_TRY_DECLARE_IMPL(tmp, decl, expr)                    \
    auto tmp = (expr);                                               \
    if (!tmp) [[unlikely]] return ::core::unexpected(std::move(tmp.error())); \
    decl = std::move(*tmp)
