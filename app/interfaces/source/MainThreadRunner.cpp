/*
 * Forwards a job to the platform's main-thread executor, moving it instead of copying.
 */
#include "app/interfaces/MainThreadRunner.h"

#include "platform/async/MainThread.h"

namespace app {

void runOnMainThread(platform::async::Job block) {
    platform::async::executeOnMainThread(std::move(block));
}

} // namespace app
