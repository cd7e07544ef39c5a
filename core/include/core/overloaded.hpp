#pragma once
// A visitor built from several lambdas, for std::visit over the model's variants.

namespace core {

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
// clang 16 (the fuzz build) has no deduction for aggregates yet.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace core
