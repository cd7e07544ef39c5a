#pragma once
// For the real-window tests: every test program that links the guard fails the test during which
// a window's web content process died (the shell logs "web content process died" when it reloads
// the page), unless that test killed the process on purpose and said so here. A desk started as
// its users start it must never lose that process: every window blinks, loses its state and drops
// the operator's input while its page reloads. Any thread.
namespace webview_shell::testing {

// The running test kills a web content process itself: its deaths are not faults.
void web_process_killed_on_purpose();

}  // namespace webview_shell::testing
