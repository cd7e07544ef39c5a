/*
 * Keeps the chosen receiver, the password field and the remembered passwords in step. A new list
 * goes through publish_receivers into select_receiver, which swaps the field's text; typed text
 * goes through on_password_input into the memory and then into the field. The memory's key leaves
 * out the port, so two receivers at one IP address share a password.
 */
#include "ui/windows/send_project/receiver_selection.hpp"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

namespace tolvane::ui::windows::send_project {
namespace {

struct PasswordMemory {
    std::mutex lock;
    std::map<Ipv4, std::string> by_ip;
};

PasswordMemory& password_memory() {
    static PasswordMemory memory;
    return memory;
}

}  // namespace

std::string remembered_password(const Ipv4& ip) {
    auto& memory = password_memory();
    const std::lock_guard guard(memory.lock);
    const auto found = memory.by_ip.find(ip);
    // The string is copied while the guard is still held, so the caller never holds a reference
    // into the map.
    return found == memory.by_ip.end() ? std::string() : found->second;
}

void remember_receiver_password(const Ipv4& ip, std::string password) {
    auto& memory = password_memory();
    const std::lock_guard guard(memory.lock);
    memory.by_ip.insert_or_assign(ip, std::move(password));
}

void select_receiver(const SendWindowState& state, const std::optional<Ipv4Endpoint>& next) {
    if (state.selected.peek() == next) return;
    // Taken before the write below, which replaces the value it asks about.
    const bool had_selection = state.selected.peek().has_value();
    state.selected.write(next);
    if (!next) {
        state.password.set_if_different(std::string());
        return;
    }
    std::string remembered = remembered_password(next->ip);
    // With "abc" typed and nothing selected, choosing a desk with nothing remembered keeps "abc"
    // and stores it. Going on to a second such desk clears the field, because had_selection is
    // then true.
    if (!had_selection && remembered.empty() && !state.password.peek().empty()) {
        remember_receiver_password(next->ip, state.password.peek());
        return;
    }
    state.password.set_if_different(std::move(remembered));
}

void publish_receivers(const SendWindowState& state, std::vector<ReceivingDesk> list) {
    const auto& selected = state.selected.peek();
    std::optional<Ipv4Endpoint> keep;
    if (selected_in_list(list, selected)) {
        keep = selected;
    } else if (list.size() == 1) {
        // When the list goes from A and B to B alone while A is selected, B becomes selected here,
        // and its remembered password replaces A's in the field.
        keep = list.front().address;
    }
    select_receiver(state, keep);
    state.receivers.write(std::move(list));
}

void on_password_input(const SendWindowState& state, std::string text) {
    if (const auto& selected = state.selected.peek()) remember_receiver_password(selected->ip, text);
    state.password.set_if_different(std::move(text));
}

std::optional<ReceivingDesk> selected_in_list(const std::vector<ReceivingDesk>& list,
                                              const std::optional<Ipv4Endpoint>& selected) {
    if (!selected) return std::nullopt;
    const auto found = std::ranges::find(list, *selected, &ReceivingDesk::address);
    if (found == list.end()) return std::nullopt;
    return *found;
}

}  // namespace tolvane::ui::windows::send_project
