// JavaScriptCore releases its own shared_ptrs through the out-of-line copies of libstdc++'s
// release functions that a window program exports, and UBSan's vptr check in those copies trips
// over JSC's objects. The linker keeps the first copy it meets, and every object it meets before
// the libraries is built without that one check; this one emits both copies, so that some
// vptr-free copy always comes before any from the libraries, whatever the program's own objects
// happen to inline.
#include <memory>

namespace webview_shell::testing {

using CountedBase = std::_Sp_counted_base<__gnu_cxx::_S_atomic>;
extern void (CountedBase::*const shared_ptr_release)() noexcept;
extern void (CountedBase::*const shared_ptr_release_last_use)() noexcept;
void (CountedBase::*const shared_ptr_release)() noexcept = &CountedBase::_M_release;
void (CountedBase::*const shared_ptr_release_last_use)() noexcept =
    &CountedBase::_M_release_last_use_cold;

}  // namespace webview_shell::testing
