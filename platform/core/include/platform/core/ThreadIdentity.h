#pragma once

#include <string>
#include <string_view>

namespace platform::core {

// The main thread is the process's initial thread; it is the one that runs the GLib default main context.
[[nodiscard]] bool isMainThread() noexcept;

// A name of ours for the calling thread (also given to the kernel, truncated to 15 bytes, for debuggers).
// Linux threads inherit the creator's name, so only names set here count as "named" below.
void setCurrentThreadName(std::string_view name);
[[nodiscard]] const std::string &currentThreadName() noexcept;

// The label of the serial queue whose work item runs on this thread right now; empty outside one.
// Queues set it around each item through QueueLabelScope.
[[nodiscard]] const std::string &currentQueueLabel() noexcept;

class QueueLabelScope {
public:
    explicit QueueLabelScope(std::string_view label);
    ~QueueLabelScope();
    QueueLabelScope(const QueueLabelScope &) = delete;
    QueueLabelScope &operator=(const QueueLabelScope &) = delete;

private:
    std::string previous_;
};

// How log records name the calling thread: "main" on the main thread, else our name for it when set, else the
// current queue's label when set, else the thread handle's address ("0x7f...").
[[nodiscard]] std::string currentThreadDescription();

} // namespace platform::core
