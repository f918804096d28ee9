#pragma once

#include "platform/async/Job.h"

namespace app {

// Runs `block` at once when called on the main thread (so nested calls run nested), else posts it to the main
// thread and returns without waiting; blocks posted from one thread run in order. The same mechanism as
// platform::async::executeOnMainThread.
void runOnMainThread(platform::async::Job block);

} // namespace app
