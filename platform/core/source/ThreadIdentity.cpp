/*
 * Keeps each thread's name, queue label and main-thread answer in thread-local storage, so no lock
 * is needed and threads do not see each other's values.
 */
#include "platform/core/ThreadIdentity.h"

#include <cstdio>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform::core {
namespace {

thread_local std::string t_threadName;
thread_local std::string t_queueLabel;
// Negative until the thread first asks, then 0 or 1.
thread_local int t_isMain = -1;

} // namespace

bool isMainThread() noexcept {
    if (t_isMain < 0) {
        // On Linux the initial thread's id equals the process id.
        t_isMain = static_cast<pid_t>(syscall(SYS_gettid)) == getpid() ? 1 : 0;
    }
    return t_isMain == 1;
}

void setCurrentThreadName(std::string_view name) {
    t_threadName.assign(name);
    // The kernel's limit is 16 bytes with the terminator; a longer name would be refused, not
    // shortened.
    std::string kernelName(name.substr(0, 15));
    pthread_setname_np(pthread_self(), kernelName.c_str());
}

const std::string &currentThreadName() noexcept {
    return t_threadName;
}

const std::string &currentQueueLabel() noexcept {
    return t_queueLabel;
}

// The outer label is put aside and restored by the destructor, so scopes nest when they end in
// reverse order on the same thread.
QueueLabelScope::QueueLabelScope(std::string_view label) : previous_(std::move(t_queueLabel)) {
    t_queueLabel.assign(label);
}

QueueLabelScope::~QueueLabelScope() {
    t_queueLabel = std::move(previous_);
}

std::string currentThreadDescription() {
    if (isMainThread()) {
        return "main";
    }
    if (!t_threadName.empty()) {
        return t_threadName;
    }
    if (!t_queueLabel.empty()) {
        return t_queueLabel;
    }
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%p", reinterpret_cast<void *>(pthread_self()));
    return buffer;
}

} // namespace platform::core
