#pragma once

#include "platform/async/Task.h"

#include <functional>
#include <memory>
#include <mutex>

namespace clientruntime {

// Runs asynchronous steps one at a time, in the order they were asked for: each waits until the step asked before
// it has ended, whatever its outcome, so a failed step does not stop later ones. Any thread.
class WriteCoordinator {
public:
    using Step = std::function<platform::async::Task<void>()>;

    // Runs |step| after the steps asked before; gives its outcome (its failure is rethrown).
    platform::async::Task<void> perform(Step step);

    struct Completion;

private:
    std::mutex mutex_;
    // The end of the step asked for last.
    std::shared_ptr<Completion> task_;
};

} // namespace clientruntime
