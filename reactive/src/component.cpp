/*
 * Demangles a type's name, falling back to the raw one on failure.
 */
#include "reactive/component.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace reactive {

std::string readable_type_name(const std::type_info& type) {
    int status = 0;
    // The demangler allocates its result with malloc, so free must release it.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

}  // namespace reactive
