/*
 * Creates a C event loop group with the requested number of threads and releases it on
 * destruction. The shutdown callback travels to C inside a ShutdownCallbackCore.
 */
#include "runtimekit/EventLoopGroup.h"

#include "runtimekit/Allocator.h"
#include "runtimekit/CommonRunTimeError.h"
#include "runtimekit/ShutdownCallbackCore.h"

#include <tazu/io/event_loop.h>

namespace runtimekit {

EventLoopGroup::EventLoopGroup(std::uint16_t threadCount, std::function<void()> shutdownCallback) {
    auto core = ShutdownCallbackCore::make(std::move(shutdownCallback));
    tazu_shutdown_callback_options options = core->retainedShutdownOptions();
    rawValue_ = tazu_event_loop_group_new_default(processAllocator(), threadCount, &options);
    if (rawValue_ == nullptr) {
        // The core was retained for C, so a failed creation hands its pointer back to
        // ShutdownCallbackCore, which raises the error.
        ShutdownCallbackCore::throwAfterFailedConstruction(options.shutdown_callback_user_data);
    }
}

EventLoopGroup::~EventLoopGroup() {
    tazu_event_loop_group_release(rawValue_);
}

} // namespace runtimekit
