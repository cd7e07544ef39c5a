// Showing a project file in the file manager, on the private session bus that dbus-run-session
// gives this program: a fake file manager that answers is asked to select the file and nothing
// else runs; one that refuses, or none on the bus, leaves it to xdg-open with the folder.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/testing/recording_launcher.hpp"
#include "process/explorer.hpp"
#include "support/fake_bus_service.hpp"

namespace {

using platform::testing::RecordingLauncher;
using Start = RecordingLauncher::Start;

constexpr const char* introspection =
    "<node><interface name='org.freedesktop.FileManager1'>"
    "<method name='ShowItems'><arg type='as' direction='in'/><arg type='s' direction='in'/></method>"
    "</interface></node>";

// A file manager on the bus, owning its well-known name until destroyed. Records every ShowItems
// call as "uri,uri|startup id"; with `refuse` it answers each with an error.
class FakeFileManager {
public:
    explicit FakeFileManager(bool refuse)
        : refuse_(refuse),
          service_("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", introspection,
                   [this](const gchar*, GVariant* parameters, GDBusMethodInvocation* invocation) {
                       on_call(parameters, invocation);
                   }) {}
    bool ready() const { return service_.ready(); }
    std::vector<std::string> calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    void on_call(GVariant* parameters, GDBusMethodInvocation* invocation) {
        GVariantIter* uris = nullptr;
        const gchar* startup_id = nullptr;
        g_variant_get(parameters, "(as&s)", &uris, &startup_id);
        std::string call;
        const gchar* uri = nullptr;
        while (g_variant_iter_next(uris, "&s", &uri)) call += (call.empty() ? "" : ",") + std::string(uri);
        g_variant_iter_free(uris);
        call += "|" + std::string(startup_id);
        {
            std::lock_guard lock(mutex_);
            calls_.push_back(std::move(call));
        }
        if (refuse_) {
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed", "the test refuses");
        } else {
            g_dbus_method_invocation_return_value(invocation, nullptr);
        }
    }

    bool refuse_;
    std::mutex mutex_;
    std::vector<std::string> calls_;
    test_support::FakeBusService service_;  // last: its thread stops before the members above go
};

TEST(Reveal, TheFileManagerSelectsTheFileElseTheFolderOpens) {
    ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run under dbus-run-session";
    enum class Manager { Answers, Refuses, None };
    struct Case {
        const char* what;
        Manager manager;
        std::vector<std::string> asked;  // what the file manager was asked
        std::vector<Start> started;      // what ran instead
    };
    const std::string uri = "file:///shows/Opening%20Night/main%20show.tvproject|";
    const std::vector<Start> folder{{"xdg-open", {"/shows/Opening Night"}}};
    const std::vector<Case> cases{
        {"no file manager on the bus", Manager::None, {}, folder},
        {"a file manager that answers", Manager::Answers, {uri}, {}},
        {"a file manager that refuses", Manager::Refuses, {uri}, folder},
    };
    for (const Case& c : cases) {
        std::optional<FakeFileManager> manager;
        if (c.manager != Manager::None) {
            manager.emplace(c.manager == Manager::Refuses);
            ASSERT_TRUE(manager->ready()) << c.what << ": the fake file manager to own its name";
        }
        RecordingLauncher launcher;
        tolvane::reveal_in_explorer("/shows/Opening Night/main show.tvproject", launcher);
        EXPECT_EQ(manager ? manager->calls() : std::vector<std::string>{}, c.asked) << c.what;
        EXPECT_EQ(launcher.starts, c.started) << c.what;
    }
}

}  // namespace
