// The order native input reaches a window's page in: held until the page is ready, keys behind
// a button the page has not seen yet, everything behind a waiting key.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "webview_shell/input_gate.hpp"

using webview_shell::InputGate;
using webview_shell::InputKind;

namespace {

// Runs a script of space-separated steps and answers what reached the view, in order. Steps:
// "K1" a key arrives, "B1" a button press or release, "P1" a pointer move; "hold" and "ready"
// hold and release; "seen" the page reports a button; "late" the host gives up on unseen buttons.
std::string run(const std::string& script) {
    InputGate<std::string> gate;
    std::vector<std::string> out;
    const auto release = [&] {
        while (auto next = gate.next()) out.push_back(next->second);
    };
    std::istringstream steps(script);
    for (std::string step; steps >> step;) {
        if (step == "hold") gate.hold(true);
        else if (step == "ready") gate.hold(false), release();
        else if (step == "seen") gate.page_saw_button(), release();
        else if (step == "late") gate.forget_unseen_buttons(), release();
        else {
            const InputKind kind = step[0] == 'K' ? InputKind::Key : step[0] == 'B' ? InputKind::Button : InputKind::Pointer;
            if (gate.must_wait(kind)) {
                gate.keep(kind, step);
            } else {
                gate.passed(kind);
                out.push_back(step);
            }
        }
    }
    std::string joined;
    for (const auto& e : out) joined += (joined.empty() ? "" : " ") + e;
    return joined;
}

TEST(InputGate, NothingIsLostOrOvertaken) {
    struct Case {
        const char* script;
        const char* reached;
    };
    const Case cases[] = {
        // Nothing held, nothing pressed: everything goes at once.
        {"K1 P1 K2", "K1 P1 K2"},
        // Held until the page is ready, then in arrival order; the click's keys wait for the
        // page to take the press and the release.
        {"hold P1 B1 B2 K1 K2", ""},
        {"hold P1 B1 B2 K1 K2 ready", "P1 B1 B2"},
        {"hold P1 B1 B2 K1 K2 ready seen", "P1 B1 B2"},
        {"hold P1 B1 B2 K1 K2 ready seen seen", "P1 B1 B2 K1 K2"},
        // Live: a key behind an unseen press waits, and what comes behind it waits with it.
        {"B1 K1 P1 B2", "B1"},
        {"B1 K1 P1 B2 seen", "B1 K1 P1 B2"},
        {"B1 K1 P1 B2 K2 seen", "B1 K1 P1 B2"},
        {"B1 K1 P1 B2 K2 seen seen", "B1 K1 P1 B2 K2"},
        // Pointer input behind an unseen button does not wait: the view keeps those in order.
        {"B1 P1 B2", "B1 P1 B2"},
        // A button the page never reports holds the keys until the host gives up.
        {"B1 K1 K2 late", "B1 K1 K2"},
        // A report with no button outstanding counts for nothing later.
        {"seen B1 K1", "B1"},
        // Held again (the page went away): new input waits even with nothing outstanding.
        {"K1 hold K2 P1", "K1"},
    };
    for (const auto& c : cases) EXPECT_EQ(run(c.script), c.reached) << c.script;
}

}  // namespace
