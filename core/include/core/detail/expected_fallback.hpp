/*
 * Holds either a value or an error in one union, with a flag telling which member is alive.
 * Constructors start the chosen member's lifetime by hand, and copying, moving and assignment read
 * the flag to know which member to build or destroy. A function returns a plain value or wraps its
 * error in `unexpected`, and both convert implicitly to the result type. The caller tests the flag
 * before using the unchecked accessors, or calls `value()`, which throws a `bad_expected_access`
 * carrying a copy of the error. The `void` specialization keeps the same scheme with only the
 * error in its union.
 */
#pragma once
// The fallback behind core/expected.hpp. Include core/expected.hpp, not this file.
// It offers what g++ 12's std::expected offers, no more: the monadic members (and_then,
// transform, ...) came to the standard library later, so code must not use them.
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <type_traits>
#include <utility>

namespace core {

template <class E>
class unexpected {
public:
    // Excluding `unexpected` itself leaves copies and moves to the implicit constructors; for a
    // non-const lvalue this forwarding template would otherwise be the better match.
    template <class Err = E>
        requires(!std::is_same_v<std::remove_cvref_t<Err>, unexpected> && std::is_constructible_v<E, Err>)
    constexpr explicit unexpected(Err&& e) : error_(std::forward<Err>(e)) {}

    constexpr const E& error() const& noexcept { return error_; }
    constexpr E& error() & noexcept { return error_; }
    constexpr E&& error() && noexcept { return std::move(error_); }

    friend constexpr bool operator==(const unexpected& a, const unexpected& b) { return a.error_ == b.error_; }

private:
    E error_;
};

// E appears in the constructor only as a default argument, so it cannot be deduced there. This
// guide takes it from the decayed argument: `unexpected(7)` is an `unexpected<int>`.
template <class E>
unexpected(E) -> unexpected<E>;

// Tag that selects the constructors building the error in place. The explicit default constructor
// keeps a bare `{}` from turning into the tag.
struct unexpect_t {
    explicit unexpect_t() = default;
};
inline constexpr unexpect_t unexpect{};

// Owns its error, so it stays readable in a handler after the `expected` that threw it is gone.
template <class E>
class bad_expected_access : public std::exception {
public:
    explicit bad_expected_access(E e) : error_(std::move(e)) {}
    const char* what() const noexcept override { return "bad access to core::expected without a value"; }
    const E& error() const& noexcept { return error_; }

private:
    E error_;
};

template <class T, class E>
class expected;

namespace detail {
// These traits see only the exact type, so callers strip references and const first where an
// argument may carry them.
template <class X>
struct is_expected : std::false_type {};
template <class T, class E>
struct is_expected<expected<T, E>> : std::true_type {};
template <class X>
struct is_unexpected : std::false_type {};
template <class E>
struct is_unexpected<unexpected<E>> : std::true_type {};
}  // namespace detail

template <class T, class E>
class expected {
public:
    using value_type = T;
    using error_type = E;
    using unexpected_type = unexpected<E>;

    // `construct_at` without arguments value-initializes, so a default `expected<int, E>` holds 0.
    constexpr expected() requires std::is_default_constructible_v<T> : has_(true) { std::construct_at(&value_); }

    // The exclusions send copies, tags and `unexpected` to their own constructors. The last one
    // matters when T is itself an `expected`: T can then be built from an `unexpected` too, and
    // the outer error would end up as an inner one. An inner `expected` passes the test and
    // becomes the value, even when it holds an error.
    template <class U = T>
        requires(!std::is_same_v<std::remove_cvref_t<U>, expected> &&
                 !std::is_same_v<std::remove_cvref_t<U>, std::in_place_t> &&
                 !std::is_same_v<std::remove_cvref_t<U>, unexpect_t> &&
                 !detail::is_unexpected<std::remove_cvref_t<U>>::value &&
                 std::is_constructible_v<T, U>)
    constexpr expected(U&& v) : has_(true) {
        std::construct_at(&value_, std::forward<U>(v));
    }

    template <class G>
    constexpr expected(const unexpected<G>& u) : has_(false) {
        std::construct_at(&error_, u.error());
    }
    template <class G>
    constexpr expected(unexpected<G>&& u) : has_(false) {
        // `u` is an lvalue here despite its type, so without the move the error would be copied.
        std::construct_at(&error_, std::move(u.error()));
    }

    // Builds T straight from the arguments, with no temporary to copy or move.
    template <class... Args>
    constexpr explicit expected(std::in_place_t, Args&&... args) : has_(true) {
        std::construct_at(&value_, std::forward<Args>(args)...);
    }
    template <class... Args>
    constexpr explicit expected(unexpect_t, Args&&... args) : has_(false) {
        std::construct_at(&error_, std::forward<Args>(args)...);
    }

    constexpr expected(const expected& o) : has_(o.has_) {
        if (has_) std::construct_at(&value_, o.value_);
        else std::construct_at(&error_, o.error_);
    }
    // The source keeps its flag and a moved-from member, which its own destructor still destroys.
    constexpr expected(expected&& o) noexcept(std::is_nothrow_move_constructible_v<T> &&
                                              std::is_nothrow_move_constructible_v<E>)
        : has_(o.has_) {
        if (has_) std::construct_at(&value_, std::move(o.value_));
        else std::construct_at(&error_, std::move(o.error_));
    }

    constexpr expected& operator=(const expected& o) {
        // Without this test a self-assignment would destroy the very member it then copies from.
        if (this != &o) {
            destroy();
            // Must follow `destroy()`, which reads the old flag to pick the member to end.
            has_ = o.has_;
            if (has_) std::construct_at(&value_, o.value_);
            else std::construct_at(&error_, o.error_);
        }
        return *this;
    }
    constexpr expected& operator=(expected&& o) noexcept(std::is_nothrow_move_constructible_v<T> &&
                                                         std::is_nothrow_move_constructible_v<E>) {
        if (this != &o) {
            destroy();
            has_ = o.has_;
            if (has_) std::construct_at(&value_, std::move(o.value_));
            else std::construct_at(&error_, std::move(o.error_));
        }
        return *this;
    }

    // Written out because a union does not destroy its members; only the flag knows which one is
    // alive.
    constexpr ~expected() { destroy(); }

    constexpr bool has_value() const noexcept { return has_; }
    constexpr explicit operator bool() const noexcept { return has_; }

    constexpr T& value() & {
        check();
        return value_;
    }
    constexpr const T& value() const& {
        check();
        return value_;
    }
    constexpr T&& value() && {
        check();
        return std::move(value_);
    }

    // Unchecked, unlike `value()`: the caller must know that a value is present. The `error()`
    // accessors below likewise require that there is none.
    constexpr T& operator*() & noexcept { return value_; }
    constexpr const T& operator*() const& noexcept { return value_; }
    constexpr T&& operator*() && noexcept { return std::move(value_); }
    constexpr T* operator->() noexcept { return &value_; }
    constexpr const T* operator->() const noexcept { return &value_; }

    constexpr E& error() & noexcept { return error_; }
    constexpr const E& error() const& noexcept { return error_; }
    constexpr E&& error() && noexcept { return std::move(error_); }

    // The fallback argument is evaluated by the caller even when a value is present, and is
    // converted to T only when it is needed.
    template <class U>
    constexpr T value_or(U&& fallback) const& {
        return has_ ? value_ : static_cast<T>(std::forward<U>(fallback));
    }
    template <class U>
    constexpr T value_or(U&& fallback) && {
        return has_ ? std::move(value_) : static_cast<T>(std::forward<U>(fallback));
    }


    template <class T2, class E2>
    friend constexpr bool operator==(const expected& a, const expected<T2, E2>& b) {
        // Once the states are known to agree, only the member alive on both sides is read.
        if (a.has_value() != b.has_value()) return false;
        return a.has_value() ? *a == *b : a.error() == b.error();
    }
    // An error compares unequal to every plain value. The constraint leaves comparison with
    // another `expected` to the overload above.
    template <class U>
        requires(!detail::is_expected<U>::value)
    friend constexpr bool operator==(const expected& a, const U& v) {
        return a.has_value() && *a == v;
    }
    template <class G>
    friend constexpr bool operator==(const expected& a, const unexpected<G>& u) {
        return !a.has_value() && a.error() == u.error();
    }

private:
    constexpr void check() const {
        if (!has_) throw bad_expected_access<E>(error_);
    }
    // Leaves the flag as it was and no member alive, so a caller other than the destructor must
    // set the flag and construct a member next.
    constexpr void destroy() {
        if (has_) std::destroy_at(&value_);
        else std::destroy_at(&error_);
    }

    // Being in a union, neither member is constructed automatically, so E needs no default
    // constructor and T needs one only for a default `expected`.
    union {
        T value_;
        E error_;
    };
    // True while `value_` is the live member, false while `error_` is; every constructor sets it
    // before building that member.
    bool has_;
};

// Success has no object behind it: with the flag true the union has no live member, and there is
// nothing to copy, move or destroy.
template <class E>
class expected<void, E> {
public:
    using value_type = void;
    using error_type = E;
    using unexpected_type = unexpected<E>;

    constexpr expected() noexcept : has_(true) {}
    template <class G>
    constexpr expected(const unexpected<G>& u) : has_(false) {
        std::construct_at(&error_, u.error());
    }
    template <class G>
    constexpr expected(unexpected<G>&& u) : has_(false) {
        std::construct_at(&error_, std::move(u.error()));
    }
    constexpr explicit expected(std::in_place_t) noexcept : has_(true) {}
    template <class... Args>
    constexpr explicit expected(unexpect_t, Args&&... args) : has_(false) {
        std::construct_at(&error_, std::forward<Args>(args)...);
    }
    constexpr expected(const expected& o) : has_(o.has_) {
        if (!has_) std::construct_at(&error_, o.error_);
    }
    constexpr expected(expected&& o) noexcept(std::is_nothrow_move_constructible_v<E>) : has_(o.has_) {
        if (!has_) std::construct_at(&error_, std::move(o.error_));
    }
    constexpr expected& operator=(const expected& o) {
        if (this != &o) {
            destroy();
            // Set between the two steps: `destroy()` needs the old state, the construction below
            // the new one. Going from error to success ends the old error and builds nothing.
            has_ = o.has_;
            if (!has_) std::construct_at(&error_, o.error_);
        }
        return *this;
    }
    constexpr expected& operator=(expected&& o) noexcept(std::is_nothrow_move_constructible_v<E>) {
        if (this != &o) {
            destroy();
            has_ = o.has_;
            if (!has_) std::construct_at(&error_, std::move(o.error_));
        }
        return *this;
    }
    constexpr ~expected() { destroy(); }

    constexpr bool has_value() const noexcept { return has_; }
    constexpr explicit operator bool() const noexcept { return has_; }
    // Does nothing, even on an error; `value()` is the form that reports one by throwing.
    constexpr void operator*() const noexcept {}
    constexpr void value() const {
        if (!has_) throw bad_expected_access<E>(error_);
    }
    constexpr E& error() & noexcept { return error_; }
    constexpr const E& error() const& noexcept { return error_; }
    constexpr E&& error() && noexcept { return std::move(error_); }


    friend constexpr bool operator==(const expected& a, const expected& b) {
        if (a.has_ != b.has_) return false;
        // Two successes are equal without touching `error_`, which is not alive then.
        return a.has_ || a.error_ == b.error_;
    }
    template <class G>
    friend constexpr bool operator==(const expected& a, const unexpected<G>& u) {
        return !a.has_ && a.error_ == u.error();
    }

private:
    constexpr void destroy() {
        if (!has_) std::destroy_at(&error_);
    }
    // Wrapping the single member in a union keeps E from being constructed on success.
    union {
        E error_;
    };
    bool has_;
};

}  // namespace core
