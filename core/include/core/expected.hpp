#pragma once
// core::expected and core::unexpected: the standard types where the library provides them
// (g++ 12), a small stand-in where it hides them (clang-16 on libstdc++ 12, which the fuzz build
// uses) or lacks them (the WebAssembly toolchain). The stand-in covers g++ 12's surface:
// construction, assignment, observers, value_or and comparison, for value types and for void.
// g++ 12 has no monadic members (and_then, transform, ...), so the code does not use them.
#include <version>

#if defined(__cpp_lib_expected) && __cpp_lib_expected >= 202202L && !defined(TOLVANE_FORCE_EXPECTED_FALLBACK)
#include <expected>
namespace core {
using std::expected;
using std::unexpected;
using std::unexpect_t;
using std::unexpect;
using std::bad_expected_access;
inline constexpr bool expected_is_standard = true;
}  // namespace core
#else
#include "core/detail/expected_fallback.hpp"
namespace core {
inline constexpr bool expected_is_standard = false;
}
#endif
