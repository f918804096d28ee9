#include "platform/foundation/SystemProxy.h"

#include "platform/foundation/Url.h"

#include <gio/gio.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace platform::foundation {

namespace {

struct Lookup {
    bool done = false;
    gchar **proxies = nullptr;
};

void looked(GObject *resolver, GAsyncResult *result, gpointer data) {
    auto *lookup = static_cast<Lookup *>(data);
    lookup->proxies = g_proxy_resolver_lookup_finish(G_PROXY_RESOLVER(resolver), result, nullptr);
    lookup->done = true;
}

gboolean timedOut(gpointer cancellable) {
    g_cancellable_cancel(G_CANCELLABLE(cancellable));
    return G_SOURCE_REMOVE;
}

// One proxy URL of GIO's answer: "direct://", or an HTTP proxy with its authority; nothing for any other.
std::optional<SystemProxy> usable(const char *text) {
    if (std::strcmp(text, "direct://") == 0) {
        return SystemProxy{SystemProxy::Kind::direct, {}, 0, {}, {}};
    }
    const auto url = Url::parse(text);
    if (!url || url->scheme() != "http" || !url->host() || url->host()->empty()) {
        return std::nullopt;
    }
    SystemProxy proxy{SystemProxy::Kind::http, *url->host(), url->port().value_or(80), {}, {}};
    proxy.username = url->components().user();
    proxy.password = url->components().password();
    if (proxy.username && proxy.username->empty() && !proxy.password) {
        proxy.username.reset();
    }
    return proxy;
}

} // namespace

SystemProxy systemProxyFor(std::string_view url, std::chrono::milliseconds timeout) {
    GProxyResolver *resolver = g_proxy_resolver_get_default();
    // GLib's own fallback answers "direct://" for everything without looking at any setting.
    if (resolver == nullptr || std::strcmp(G_OBJECT_TYPE_NAME(resolver), "GDummyProxyResolver") == 0) {
        return {};
    }
    // The lookup's answer comes on this thread's own context, which nothing else runs: waited for here, with a
    // time-out that cancels the lookup.
    std::unique_ptr<GMainContext, decltype(&g_main_context_unref)> context(g_main_context_new(), g_main_context_unref);
    std::unique_ptr<GCancellable, decltype(&g_object_unref)> cancellable(g_cancellable_new(), g_object_unref);
    g_main_context_push_thread_default(context.get());
    Lookup lookup;
    const std::string uri(url);
    g_proxy_resolver_lookup_async(resolver, uri.c_str(), cancellable.get(), &looked, &lookup);
    GSource *timer = g_timeout_source_new(static_cast<guint>(std::clamp<std::int64_t>(timeout.count(), 1, G_MAXINT)));
    g_source_set_callback(timer, &timedOut, cancellable.get(), nullptr);
    g_source_attach(timer, context.get());
    while (!lookup.done) {
        g_main_context_iteration(context.get(), TRUE);
    }
    g_source_destroy(timer);
    g_source_unref(timer);
    g_main_context_pop_thread_default(context.get());

    SystemProxy answer;
    if (lookup.proxies != nullptr) {
        for (gchar **p = lookup.proxies; *p != nullptr; ++p) {
            if (auto proxy = usable(*p)) {
                answer = std::move(*proxy);
                break;
            }
        }
        // The answer may hold a password.
        for (gchar **p = lookup.proxies; *p != nullptr; ++p) {
            std::memset(*p, 0, std::strlen(*p));
        }
        g_strfreev(lookup.proxies);
    }
    return answer;
}

} // namespace platform::foundation
