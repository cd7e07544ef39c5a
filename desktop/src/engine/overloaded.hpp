#pragma once
// Visiting a variant with one lambda per alternative: std::visit(Overloaded{...}, v).

namespace tolvane::engine {

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
// clang 16 does not deduce aggregate templates by itself.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace tolvane::engine
