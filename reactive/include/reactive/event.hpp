#pragma once
// Events as handlers see them: a name, a type-erased data object and flags shared by every
// handler on the event's path (whether it still propagates, whether its default was prevented).
#include <any>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "reactive/callback.hpp"

namespace reactive {

struct EventFlags {
    bool propagates = true;
    bool default_prevented = false;
};

class Event {
public:
    Event(std::string name, std::any data, bool bubbles)
        : name_(std::move(name)), data_(std::move(data)), flags_(std::make_shared<EventFlags>()) {
        flags_->propagates = bubbles;
    }

    const std::string& name() const { return name_; }

    // The data object of the event's kind (MouseData, FormData, ...); null for another type.
    template <class T>
    const T* data() const {
        return std::any_cast<T>(&data_);
    }
    const std::any& any_data() const { return data_; }

    void stop_propagation() { flags_->propagates = false; }
    void prevent_default() { flags_->default_prevented = true; }
    bool propagates() const { return flags_->propagates; }
    bool default_prevented() const { return flags_->default_prevented; }

private:
    std::string name_;
    std::any data_;
    std::shared_ptr<EventFlags> flags_;
};

using EventHandler = Callback<Event&>;

}  // namespace reactive
