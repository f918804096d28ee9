/*
 * Holds the process-wide log callback and the shared transport factory. loggingWithCallback sets
 * the callback and its lowest level, and log and logs read both under one mutex. The factory is
 * built on the first call to transports().
 */
#include "platform/mivo/Mivo.h"

#include "Log.h"

#include "platform/core/CallbackGuard.h"
#include "platform/remoting/TransportFactory.h"

#include <memory>
#include <mutex>

namespace platform::mivo {

namespace {

struct Logging {
    std::mutex mutex;
    // Shared so that a log call in progress keeps its callback alive while another thread replaces
    // it.
    std::shared_ptr<const Mivo::LogCallback> callback;
    std::int32_t level = 0;
};

// Never destroyed: sessions still ending on the transports' threads log while the process exits.
Logging &logging() {
    static auto *l = new Logging;
    return *l;
}

} // namespace

void Mivo::loggingWithCallback(LogCallback callback, std::int32_t level) {
    auto &l = logging();
    std::lock_guard lock(l.mutex);
    // An empty callback is stored as null, which turns logging off.
    l.callback = callback ? std::make_shared<const LogCallback>(std::move(callback)) : nullptr;
    l.level = level;
}

platform::remoting::TransportFactory &Mivo::transports() {
    static platform::remoting::TransportFactory factory;
    return factory;
}

namespace detail {

bool logs(LogLevel level) {
    auto &l = logging();
    std::lock_guard lock(l.mutex);
    return l.callback && static_cast<std::int32_t>(level) >= l.level;
}

void log(LogLevel level, std::string_view message) {
    std::shared_ptr<const Mivo::LogCallback> callback;
    {
        auto &l = logging();
        std::lock_guard lock(l.mutex);
        if (!l.callback || static_cast<std::int32_t>(level) < l.level) {
            return;
        }
        // Only the pointer is copied under the lock. The call happens outside it, so a callback
        // may log or change the logging itself without deadlock; calls from several threads may
        // overlap.
        callback = l.callback;
    }
    try {
        (*callback)("mivo", std::chrono::system_clock::now(), static_cast<std::int32_t>(level), message);
    } catch (...) {
        // A failing log sink must not take the session down.
    }
}

} // namespace detail

} // namespace platform::mivo
