// Showing a project file in the file manager, on the private session bus that dbus-run-session
// gives this program: a fake file manager that answers is asked to select the file and nothing
// else runs; one that refuses, or none on the bus, leaves it to xdg-open with the folder.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/testing/recording_launcher.hpp"
#include "process/explorer.hpp"

namespace {

using platform::testing::RecordingLauncher;
using Start = RecordingLauncher::Start;

constexpr const char* introspection =
    "<node><interface name='org.freedesktop.FileManager1'>"
    "<method name='ShowItems'><arg type='as' direction='in'/><arg type='s' direction='in'/></method>"
    "</interface></node>";

// A file manager on its own thread and main context, owning its well-known name until
// destroyed. Records every ShowItems call as "uri,uri|startup id"; with `refuse` it answers
// each with an error.
class FakeFileManager {
public:
    explicit FakeFileManager(bool refuse) : refuse_(refuse) {
        std::promise<bool> owned;
        std::future<bool> ready = owned.get_future();
        thread_ = std::thread([this, owned = std::move(owned)]() mutable { run(owned); });
        ready_ = ready.wait_for(std::chrono::seconds(30)) == std::future_status::ready && ready.get();
    }
    ~FakeFileManager() {
        while (!loop_running()) std::this_thread::yield();
        g_main_loop_quit(loop_);
        thread_.join();
    }
    bool ready() const { return ready_; }
    std::vector<std::string> calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    bool loop_running() {
        std::lock_guard lock(mutex_);
        return loop_ != nullptr;
    }
    void run(std::promise<bool>& owned) {
        GMainContext* context = g_main_context_new();
        g_main_context_push_thread_default(context);
        GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, nullptr);
        static const GDBusInterfaceVTable vtable{&FakeFileManager::on_call, nullptr, nullptr, {}};
        const guint object = bus ? g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1",
                                                                     node->interfaces[0], &vtable, this, nullptr, nullptr)
                                 : 0;
        struct Owning {
            std::promise<bool>* owned;
            bool answered = false;
        } owning{&owned};
        guint name = 0;
        if (bus) {
            name = g_bus_own_name_on_connection(
                bus, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_NONE,
                [](GDBusConnection*, const gchar*, gpointer data) {
                    auto* o = static_cast<Owning*>(data);
                    if (!std::exchange(o->answered, true)) o->owned->set_value(true);
                },
                [](GDBusConnection*, const gchar*, gpointer data) {
                    auto* o = static_cast<Owning*>(data);
                    if (!std::exchange(o->answered, true)) o->owned->set_value(false);
                },
                &owning, nullptr);
        } else {
            owned.set_value(false);
        }
        {
            std::lock_guard lock(mutex_);
            loop_ = g_main_loop_new(context, false);
        }
        g_main_loop_run(loop_);
        if (bus) {
            g_bus_unown_name(name);
            g_dbus_connection_unregister_object(bus, object);
            g_dbus_connection_flush_sync(bus, nullptr, nullptr);
            g_object_unref(bus);
        }
        g_dbus_node_info_unref(node);
        g_main_loop_unref(loop_);
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }

    static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                        GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<FakeFileManager*>(data);
        GVariantIter* uris = nullptr;
        const gchar* startup_id = nullptr;
        g_variant_get(parameters, "(as&s)", &uris, &startup_id);
        std::string call;
        const gchar* uri = nullptr;
        while (g_variant_iter_next(uris, "&s", &uri)) call += (call.empty() ? "" : ",") + std::string(uri);
        g_variant_iter_free(uris);
        call += "|" + std::string(startup_id);
        {
            std::lock_guard lock(self->mutex_);
            self->calls_.push_back(std::move(call));
        }
        if (self->refuse_) {
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed", "the test refuses");
        } else {
            g_dbus_method_invocation_return_value(invocation, nullptr);
        }
    }

    bool refuse_;
    std::thread thread_;
    GMainLoop* loop_ = nullptr;
    bool ready_ = false;
    std::mutex mutex_;
    std::vector<std::string> calls_;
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
