#pragma once
// Coroutine support types under one name. g++ 12 and clang-16 have <coroutine>; the WebAssembly
// toolchain only has <experimental/coroutine>, which works the same. Code names
// core::coroutine_handle, core::suspend_always, core::suspend_never and core::noop_coroutine.
#if __has_include(<coroutine>) && !defined(TOLVANE_FORCE_EXPERIMENTAL_COROUTINE)
#include <coroutine>
namespace core {
using std::coroutine_handle;
using std::coroutine_traits;
using std::noop_coroutine;
using std::suspend_always;
using std::suspend_never;
}  // namespace core
#else
#include <experimental/coroutine>
namespace core {
using std::experimental::coroutine_handle;
using std::experimental::coroutine_traits;
using std::experimental::noop_coroutine;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace core
#endif
