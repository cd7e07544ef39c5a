#include "runtime/glib_source.hpp"

#include <glib.h>

#include <chrono>
#include <memory>

namespace runtime {

struct GlibExecutorSource::Source {
    GSource base;
    UiExecutor* executor;
};

namespace {

// Milliseconds until the executor has work: 0 when ready now, -1 when only a post can bring work.
int ms_until_work(UiExecutor& ex) {
    if (ex.has_ready_jobs()) return 0;
    auto deadline = ex.next_deadline();
    if (!deadline) return -1;
    auto left = *deadline - ex.clock().now();
    if (left <= Duration::zero()) return 0;
    // Round up so the loop never wakes just before the deadline and spins.
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

gboolean prepare(GSource* source, gint* timeout) {
    auto* self = reinterpret_cast<GlibExecutorSource::Source*>(source);
    *timeout = ms_until_work(*self->executor);
    return *timeout == 0;
}

gboolean check(GSource* source) {
    auto* self = reinterpret_cast<GlibExecutorSource::Source*>(source);
    return ms_until_work(*self->executor) == 0;
}

gboolean dispatch(GSource* source, GSourceFunc, gpointer) {
    auto* self = reinterpret_cast<GlibExecutorSource::Source*>(source);
    // One batch, then back to the loop: a task that keeps yielding would otherwise keep this
    // dispatch going and starve every other source (redraws, input, GLib timeouts).
    self->executor->run_once();
    return G_SOURCE_CONTINUE;
}

GSourceFuncs source_funcs = {prepare, check, dispatch, nullptr, nullptr, nullptr};

}  // namespace

GlibExecutorSource::GlibExecutorSource(UiExecutor& executor, GMainContext* context) : executor_(executor) {
    GSource* source = g_source_new(&source_funcs, sizeof(Source));
    source_ = reinterpret_cast<Source*>(source);
    source_->executor = &executor;
    g_source_set_name(source, "tolvane ui executor");
    g_source_attach(source, context);
    // The callback keeps its own reference, so a post racing with our destruction still finds
    // a live context.
    std::shared_ptr<GMainContext> target(g_main_context_ref(g_source_get_context(source)), g_main_context_unref);
    executor.set_wakeup([target] { g_main_context_wakeup(target.get()); });
}

GlibExecutorSource::~GlibExecutorSource() {
    GSource* source = &source_->base;
    executor_.set_wakeup(nullptr);
    g_source_destroy(source);
    g_source_unref(source);
}

}  // namespace runtime
