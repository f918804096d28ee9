/*
 * Runs a callback on the default main context each time its custom GLib source is dispatched. The
 * source is driven by its ready time alone: 0 is due at once, -1 is never due. Signals that arrive
 * before a dispatch therefore merge into one call.
 */
#include "platform/async/MainThreadSignal.h"

#include "platform/core/CallbackGuard.h"

#include <glib.h>

#include <memory>

namespace platform::async {

struct MainThreadSignal::Source {
    // Must stay the first member, since GLib's GSource pointer is cast to this type and back.
    GSource base;
    std::function<void()> *callback;
};

namespace {

gboolean dispatchSignal(GSource *source, GSourceFunc, gpointer) {
    // Ready again only at the next signal().
    g_source_set_ready_time(source, -1);
    auto *self = reinterpret_cast<MainThreadSignal::Source *>(source);
    // The ready time was cleared first, so a signal() made while the callback runs is kept and
    // leads to another dispatch.
    platform::core::guardCallback("A main-thread signal", [&] { (*self->callback)(); });
    return G_SOURCE_CONTINUE;
}

void finalizeSignal(GSource *source) {
    std::unique_ptr<std::function<void()>> owned(reinterpret_cast<MainThreadSignal::Source *>(source)->callback);
}

GSourceFuncs kSignalFuncs = {nullptr, nullptr, dispatchSignal, finalizeSignal, nullptr, nullptr};

} // namespace

MainThreadSignal::MainThreadSignal(std::function<void()> callback) {
    GSource *source = g_source_new(&kSignalFuncs, sizeof(Source));
    source_ = reinterpret_cast<Source *>(source);
    source_->callback = std::make_unique<std::function<void()>>(std::move(callback)).release(); // the source owns it
    g_source_set_ready_time(source, -1);
    g_source_attach(source, g_main_context_default());
}

MainThreadSignal::~MainThreadSignal() {
    auto *source = reinterpret_cast<GSource *>(source_);
    g_source_destroy(source);
    g_source_unref(source);
}

void MainThreadSignal::signal() noexcept {
    // Thread-safe in GLib: it takes the context's lock and wakes its loop.
    g_source_set_ready_time(reinterpret_cast<GSource *>(source_), 0);
}

} // namespace platform::async
