#pragma once

#include "runtimekit/RetainedByC.h"

#include <tazu/io/event_loop.h>

#include <functional>
#include <memory>

namespace runtimekit {

// The shutdown callback of a C object that shuts down asynchronously, with any object that must live as long as
// the C object may call back. Made before the C constructor runs; the closure runs exactly once when the C object
// has finished shutting down, and never when its construction failed.
//     auto core = ShutdownCallbackCore::make(std::move(callback));
//     tazu_shutdown_callback_options options = core->retainedShutdownOptions();
//     rawValue_ = tazu_thing_new(processAllocator(), &options);
//     if (rawValue_ == nullptr) {
//         ShutdownCallbackCore::throwAfterFailedConstruction(options.shutdown_callback_user_data);
//     }
class ShutdownCallbackCore : public RetainedByC<ShutdownCallbackCore> {
public:
    // An absent |shutdownCallback| is a closure that does nothing.
    [[nodiscard]] static std::shared_ptr<ShutdownCallbackCore>
    make(std::function<void()> shutdownCallback = {}, std::shared_ptr<void> data = {});

    ShutdownCallbackCore(std::function<void()> shutdownCallback, std::shared_ptr<void> data);

    // The one C shutdown function of every form of shutdown options; its user data is retainedUserData().
    static void onShutdown(void *userData) noexcept;

    // Takes the C side's reference and gives the user data that goes with onShutdown.
    [[nodiscard]] void *retainedUserData() { return passRetained(); }

    // The generic C record, with the C side's reference taken.
    [[nodiscard]] tazu_shutdown_callback_options retainedShutdownOptions();

    // After the C constructor failed: gives back the C side's reference, so the closure never runs.
    static void releaseAfterFailedConstruction(void *userData) noexcept;
    // The same, then throws the C constructor's error (the thread's last, taken first).
    [[noreturn]] static void throwAfterFailedConstruction(void *userData);

    // A C object made from facade options that carry their own shutdown closure (a CStructWithShutdownOptions with
    // a field shutdownCallback): |make| gets their C form with this core's shutdown function and returns the C object,
    // or null, which throws the C error (the closure then never runs).
    template <typename Options, typename Make> static auto makeCObject(const Options &options, Make make) {
        auto core = ShutdownCallbackCore::make(options.shutdownCallback);
        tazu_shutdown_callback_options shutdownOptions = core->retainedShutdownOptions();
        auto *rawValue = options.withCStruct(shutdownOptions, make);
        if (rawValue == nullptr) {
            throwAfterFailedConstruction(shutdownOptions.shutdown_callback_user_data);
        }
        return rawValue;
    }

    std::function<void()> shutdownCallback;
    std::shared_ptr<void> data;
};

} // namespace runtimekit
