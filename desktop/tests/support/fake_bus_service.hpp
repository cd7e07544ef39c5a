#pragma once
// A service that tests put on the private session bus (the program runs under dbus-run-session):
// one object with one interface, on a thread and main context of its own, owning a well-known
// name until destroyed. Every method call reaches the handler on that thread, which must answer
// the invocation. A fake holding one declares it last among its members, so the thread has
// stopped before what the handler uses goes away.
#include <gio/gio.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <utility>

namespace test_support {

class FakeBusService {
public:
    using Handler = std::function<void(const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation)>;

    FakeBusService(std::string name, std::string object_path, const char* introspection, Handler on_call)
        : name_(std::move(name)),
          object_path_(std::move(object_path)),
          introspection_(introspection),
          on_call_(std::move(on_call)),
          context_(g_main_context_new()),
          loop_(g_main_loop_new(context_, false)) {
        std::promise<bool> owned;
        std::future<bool> ready = owned.get_future();
        thread_ = std::thread([this, owned = std::move(owned)]() mutable { run(owned); });
        ready_ = ready.wait_for(std::chrono::seconds(30)) == std::future_status::ready && ready.get();
    }
    ~FakeBusService() {
        // Quit from inside the loop: a quit before the loop runs would be lost.
        g_main_context_invoke(
            context_,
            [](gpointer loop) {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            },
            loop_);
        thread_.join();
        g_main_loop_unref(loop_);
        g_main_context_unref(context_);
    }
    FakeBusService(const FakeBusService&) = delete;
    FakeBusService& operator=(const FakeBusService&) = delete;

    // True once the name is owned; false without a bus or when another owns the name.
    bool ready() const { return ready_; }

private:
    void run(std::promise<bool>& owned) {
        g_main_context_push_thread_default(context_);
        GError* error = nullptr;
        GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        if (bus == nullptr) {
            g_error_free(error);
            owned.set_value(false);
            g_main_context_pop_thread_default(context_);
            return;
        }
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection_, nullptr);
        static const GDBusInterfaceVTable vtable{&FakeBusService::on_call, nullptr, nullptr, {}};
        const guint object = g_dbus_connection_register_object(bus, object_path_.c_str(), node->interfaces[0], &vtable,
                                                               this, nullptr, nullptr);
        struct Owning {
            std::promise<bool>* owned;
            bool answered = false;
        } owning{&owned};
        const guint name = g_bus_own_name_on_connection(
            bus, name_.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, gpointer data) {
                auto* o = static_cast<Owning*>(data);
                if (!std::exchange(o->answered, true)) o->owned->set_value(true);
            },
            [](GDBusConnection*, const gchar*, gpointer data) {
                auto* o = static_cast<Owning*>(data);
                if (!std::exchange(o->answered, true)) o->owned->set_value(false);
            },
            &owning, nullptr);
        g_main_loop_run(loop_);
        g_bus_unown_name(name);
        g_dbus_connection_unregister_object(bus, object);
        g_dbus_connection_flush_sync(bus, nullptr, nullptr);
        g_object_unref(bus);
        g_dbus_node_info_unref(node);
        g_main_context_pop_thread_default(context_);
    }

    static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        static_cast<FakeBusService*>(data)->on_call_(method, parameters, invocation);
    }

    std::string name_;
    std::string object_path_;
    const char* introspection_;
    Handler on_call_;
    GMainContext* context_;
    GMainLoop* loop_;
    std::thread thread_;
    bool ready_ = false;
};

}  // namespace test_support
