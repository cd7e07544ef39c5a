#pragma once
// A window test's limit on its own run: past it the test fails and the process ends, instead of
// hanging with nothing said until ctest's timeout. Call on the UI thread before the shell runs.
#include <gtest/gtest.h>

#include <glib.h>

#include <cstdlib>

namespace watchdog {

inline void start(unsigned seconds) {
    g_timeout_add_seconds(
        seconds,
        [](gpointer) -> gboolean {
            ADD_FAILURE() << "timed out";
            std::_Exit(1);
        },
        nullptr);
}

}  // namespace watchdog
