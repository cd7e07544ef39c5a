#pragma once
// The Send Project window's choice of receiver and the password that goes with it. The four
// signals live as long as the window; the passwords typed for a receiver live for the rest of the
// run (in memory only, never on disk or in the log), keyed by its IP address, and are offered
// again whenever that receiver is selected, also in a later window. UI thread only, except the
// password memory, which is behind a lock.
#include <optional>
#include <string>
#include <vector>

#include "engine/send/desk_discovery.hpp"
#include "reactive/signal.hpp"

namespace tolvane::ui::windows::send_project {

using engine::send::Ipv4;
using engine::send::Ipv4Endpoint;
using engine::send::ReceivingDesk;

struct SendWindowState {
    reactive::Signal<std::vector<ReceivingDesk>> receivers;
    reactive::Signal<std::optional<Ipv4Endpoint>> selected;
    reactive::Signal<std::string> password;
    reactive::Signal<bool> show_password;
};

// The only writer of `selected`. Selecting the selected receiver again changes nothing. The
// password field then shows what is remembered for the new receiver (empty when nothing is, or
// when nothing is selected any more), with one exception: a password typed before any receiver
// was chosen stays, and is remembered for it, when the receiver selected next (clicked, or the
// only one listed) has none remembered. The operator typed it for the desk about to be chosen;
// dropping it would send without a password and say nothing.
void select_receiver(const SendWindowState& state, const std::optional<Ipv4Endpoint>& next);

// A new list from the listener: first the selection rule (the selected receiver while it is still
// listed, else the only one when exactly one is listed, else none), then the list.
void publish_receivers(const SendWindowState& state, std::vector<ReceivingDesk> list);

// The field's new text: remembered at once for the selected receiver, if any, then shown.
void on_password_input(const SendWindowState& state, std::string text);

// The selected receiver as listed now, or none when nothing is selected or it has left the list.
std::optional<ReceivingDesk> selected_in_list(const std::vector<ReceivingDesk>& list,
                                              const std::optional<Ipv4Endpoint>& selected);

// The password memory, shared by every Send Project window of the run.
std::string remembered_password(const Ipv4& ip);
void remember_receiver_password(const Ipv4& ip, std::string password);

}  // namespace tolvane::ui::windows::send_project
