#pragma once
// The crash record: whatever ends the process abnormally (an uncaught exception reaching
// std::terminate, or a fatal signal such as SIGSEGV or SIGABRT) first writes
// "<UTC time> PANIC <description>\n<backtrace>" straight into today's log file, because the log
// writer thread may not get to run again. The handlers that were installed before (the runtime's
// default, a sanitizer's) then run as they would have.
namespace tolvane {

// Call once at start-up, after the file log is set up.
void install_panic_hook();

}  // namespace tolvane
