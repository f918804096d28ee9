/*
 * Keeps a shutdown callback, and data C still uses, alive until a C object has shut down. The
 * retained options give C one reference to the core, and exactly one of two paths must take it
 * back: onShutdown, or the release after a failed construction.
 */
#include "runtimekit/ShutdownCallbackCore.h"

#include "runtimekit/CommonRunTimeError.h"

#include <platform/core/CallbackGuard.h>

namespace runtimekit {

std::shared_ptr<ShutdownCallbackCore>
ShutdownCallbackCore::make(std::function<void()> shutdownCallback, std::shared_ptr<void> data) {
    return std::make_shared<ShutdownCallbackCore>(std::move(shutdownCallback), std::move(data));
}

// An empty function is replaced by one that does nothing, so onShutdown can call it without a
// test.
ShutdownCallbackCore::ShutdownCallbackCore(std::function<void()> shutdownCallback, std::shared_ptr<void> data)
    : shutdownCallback(shutdownCallback ? std::move(shutdownCallback) : [] {}), data(std::move(data)) {}

void ShutdownCallbackCore::onShutdown(void *userData) noexcept {
    platform::core::guardCallback("ShutdownCallbackCore::onShutdown", [userData] {
        std::shared_ptr<ShutdownCallbackCore> core = takeRetained(userData);
        core->shutdownCallback();
    });
}

tazu_shutdown_callback_options ShutdownCallbackCore::retainedShutdownOptions() {
    tazu_shutdown_callback_options options{};
    options.shutdown_callback_fn = &ShutdownCallbackCore::onShutdown;
    options.shutdown_callback_user_data = retainedUserData();
    return options;
}

void ShutdownCallbackCore::releaseAfterFailedConstruction(void *userData) noexcept {
    // Dropping the reference is all that happens; the shutdown callback is not run.
    std::shared_ptr<ShutdownCallbackCore> core = takeRetained(userData);
}

void ShutdownCallbackCore::throwAfterFailedConstruction(void *userData) {
    // Read first, since the release may run destructors that change the last error.
    CRTError error = CRTError::makeFromLastError();
    releaseAfterFailedConstruction(userData);
    throw CommonRunTimeError(std::move(error));
}

} // namespace runtimekit
