#pragma once
// One test run again as another user ("nobody"), for what file modes decide: the tests run as
// root, and root reads a file of mode 000 and writes into a folder of mode 0555.
//
// The rerun is the same program with a filter for the current test; it finds the folder the test
// prepared for it in a variable (its own process id names none of the test's own folders). It
// starts as root and changes its user and groups only once it is loaded: a clone in a folder
// other users may not enter (mode 0700, as mktemp -d makes it) holds the program and its
// libraries where the other user could never start them.
#include <grp.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "rerun_test.hpp"

namespace test_support {

inline constexpr const char* other_user_variable = "TOLVANE_OTHER_USER_FOLDER";
inline constexpr uid_t other_user_id = 65534;
inline constexpr gid_t other_group_id = 65534;

// Inside the rerun: the folder the test prepared.
inline std::optional<std::filesystem::path> other_user_folder() {
    const char* value = std::getenv(other_user_variable);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::filesystem::path(value);
}

// For the start of a test: true inside the rerun (go on, with other_user_folder()); outside,
// runs the current test again as the other user with `folder` (prepared by the caller, open to
// that user where it must be), reports its outcome (a skip that says so when this process may not
// change its user) and gives false (the caller returns).
inline bool run_as_other_user(const std::filesystem::path& folder) {
    if (other_user_folder()) {
        // The groups first, while still allowed. A changed user makes the process undumpable,
        // which would keep LeakSanitizer from stopping its threads at the end.
        if (::setgroups(0, nullptr) != 0 || ::setgid(other_group_id) != 0 || ::setuid(other_user_id) != 0) {
            std::_Exit(rerun_refused);
        }
        ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
        return true;
    }
    const int code = rerun_current_test(
        std::string(other_user_variable) + "=" + folder.string(),
        // Whether the rerun may change its user shows only there; this process may start it.
        [] { return ::geteuid() == 0; }, "the run as the other user");
    if (code == rerun_refused) {
        [] { GTEST_SKIP() << "this process may not run as another user (needs root)"; }();
        return false;
    }
    EXPECT_EQ(code, 0) << "the run as the other user failed (its output is above)";
    return false;
}

}  // namespace test_support
