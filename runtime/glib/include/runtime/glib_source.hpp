#pragma once
// Drives a UiExecutor from a GLib main context: a GSource that runs the executor's ready jobs
// and due timers inside the context's loop, one batch per dispatch so the loop's other sources
// run between batches, and wakes the loop (g_main_context_wakeup) whenever any thread posts to
// the executor. The loop's thread is the executor thread, and the executor must use a real-time
// clock. Destroying the binding removes the source.
#include "runtime/executor.hpp"

typedef struct _GMainContext GMainContext;

namespace runtime {

class GlibExecutorSource {
public:
    // `context` null means the default main context.
    explicit GlibExecutorSource(UiExecutor& executor, GMainContext* context = nullptr);
    ~GlibExecutorSource();
    GlibExecutorSource(const GlibExecutorSource&) = delete;
    GlibExecutorSource& operator=(const GlibExecutorSource&) = delete;

    struct Source;  // the GSource record (glib_source.cpp)

private:
    UiExecutor& executor_;
    Source* source_;
};

}  // namespace runtime
