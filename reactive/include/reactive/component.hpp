#pragma once
// Components: functions of a props record that return an Element.
//
// A child component re-renders only when its props differ from the last ones. Props records
// compare with their own operator== (usually `= default`), so each member brings its rule:
// texts, flags, enums and integers by content; doubles numerically (a NaN is never equal, so a
// NaN prop always re-renders); optionals none == none; vectors elementwise; signals, stores,
// assets, child Elements and Callbacks by identity.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>

#include "reactive/element.hpp"

namespace reactive {

// "shared_ui::components::ButtonProps" rather than the compiler's mangled form.
std::string readable_type_name(const std::type_info& type);

class ComponentNode {
public:
    virtual ~ComponentNode() = default;
    // Same component function (and so the same props type).
    virtual bool same_component(const ComponentNode& other) const = 0;
    // Props equal by the props record's own comparison; only called for the same component.
    virtual bool props_equal(const ComponentNode& other) const = 0;
    virtual Element render() const = 0;
    // The props type's readable name, for diagnostics.
    virtual std::string type_name() const = 0;
};

template <class Props>
class TypedComponentNode final : public ComponentNode {
public:
    using Function = Element (*)(const Props&);
    TypedComponentNode(Function fn, Props props) : fn_(fn), props_(std::move(props)) {}

    bool same_component(const ComponentNode& other) const override {
        const auto* o = dynamic_cast<const TypedComponentNode*>(&other);
        return o != nullptr && o->fn_ == fn_;
    }
    bool props_equal(const ComponentNode& other) const override {
        return props_ == static_cast<const TypedComponentNode&>(other).props_;
    }
    Element render() const override { return fn_(props_); }
    std::string type_name() const override { return readable_type_name(typeid(Props)); }
    const Props& props() const { return props_; }

private:
    Function fn_;
    Props props_;
};

// A child component in an element tree: component(default_button, ButtonProps{...}).
template <class Props>
VNode component(Element (*fn)(const Props&), Props props, std::optional<std::string> key = {}) {
    return VNode{std::make_shared<TypedComponentNode<Props>>(fn, std::move(props)), std::move(key)};
}

}  // namespace reactive
