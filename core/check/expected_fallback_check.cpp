// Self-checking program for core::expected as the fuzz build's compiler sees it (clang-16 on
// libstdc++ 12, where the standard type is hidden and the stand-in is used). Kept free of test
// frameworks so it builds with any compiler.
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "core/coroutine.hpp"
#include "core/expected.hpp"

namespace {
int failures = 0;
void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "FAILED: %s\n", what);
        ++failures;
    }
}

core::expected<int, std::string> parse_digit(char c) {
    if (c < '0' || c > '9') return core::unexpected(std::string("not a digit"));
    return c - '0';
}

core::expected<void, int> maybe_fail(bool fail) {
    if (fail) return core::unexpected(7);
    return {};
}

struct Counted {
    static inline int alive = 0;
    Counted() { ++alive; }
    Counted(const Counted&) { ++alive; }
    Counted(Counted&&) noexcept { ++alive; }
    Counted& operator=(const Counted&) = default;
    Counted& operator=(Counted&&) noexcept = default;
    ~Counted() { --alive; }
};
}  // namespace

int main() {
#if defined(__clang__)
    check(!core::expected_is_standard, "clang-16 on libstdc++ 12 uses the stand-in");
#endif
    auto five = parse_digit('5');
    check(five.has_value() && *five == 5, "value");
    check(five.value_or(9) == 5, "value_or with a value");
    auto bad = parse_digit('x');
    check(!bad && bad.error() == "not a digit", "error");
    check(bad.value_or(9) == 9, "value_or without a value");

    bool threw = false;
    try {
        (void)bad.value();
    } catch (const core::bad_expected_access<std::string>& e) {
        threw = e.error() == "not a digit";
    }
    check(threw, "value() on an error throws with the error");

    check(maybe_fail(false).has_value(), "void success");
    check(!maybe_fail(true) && maybe_fail(true).error() == 7, "void error");

    {
        core::expected<Counted, int> a{std::in_place};
        core::expected<Counted, int> b = a;
        b = core::expected<Counted, int>(core::unexpect, 3);
        check(!b && b.error() == 3, "assign an error over a value");
        b = a;
        check(b.has_value(), "assign a value over an error");
    }
    check(Counted::alive == 0, "every value destroyed exactly once");

    auto owned = core::expected<std::unique_ptr<int>, int>(std::make_unique<int>(4));
    auto moved = std::move(owned);
    check(moved && **moved == 4, "move-only values");

    // A result that is itself an expected (a task's outcome that may also have timed out) takes
    // the inner one as its value, success or error alike.
    using Inner = core::expected<int, std::string>;
    core::expected<Inner, int> outer = parse_digit('x');
    check(outer && !*outer && outer->error() == "not a digit", "an inner error is the outer value");
    core::expected<Inner, int> timed_out = core::unexpected(9);
    check(!timed_out && timed_out.error() == 9, "the outer error stays the outer error");

    check(core::coroutine_handle<>{} == nullptr, "coroutine handle type is reachable");

    if (failures == 0) std::puts("expected fallback: all checks passed");
    return failures == 0 ? 0 : 1;
}
