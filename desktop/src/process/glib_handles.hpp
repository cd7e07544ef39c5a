#pragma once
// Owning handles of the GLib and GIO values the desk's bus clients hold (a connection, a call's
// reply, a message text, an error): each frees its value the way GLib asks.
#include <gio/gio.h>

#include <memory>

namespace tolvane::glib {

struct ErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};
struct ObjectUnref {
    void operator()(gpointer o) const { g_object_unref(o); }
};
struct VariantUnref {
    void operator()(GVariant* v) const { g_variant_unref(v); }
};
struct GFree {
    void operator()(gpointer p) const { g_free(p); }
};

using Error = std::unique_ptr<GError, ErrorFree>;
using Connection = std::unique_ptr<GDBusConnection, ObjectUnref>;
using Variant = std::unique_ptr<GVariant, VariantUnref>;
using Text = std::unique_ptr<gchar, GFree>;

}  // namespace tolvane::glib
