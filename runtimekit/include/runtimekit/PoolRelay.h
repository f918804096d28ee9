#pragma once

#include <platform/async/Job.h>

#include <coroutine>

struct tazu_http_stream;

namespace runtimekit {

// Hands work from the C runtime's threads to the shared pool. An event loop answers many streams in one read; a job
// posted for each would make its thread wake a pool thread once a stream. What is handed over inside a stream's
// callback on its loop's thread (a StreamCallbackScope) is gathered until the loop has handled what it read, and one
// pool job then runs it in order; anywhere else it is posted at once.
void continueOnSharedPool(std::coroutine_handle<> caller);
void postToSharedPool(platform::async::Job job);

// Marks the calling thread, for its lifetime, as running a callback of |stream|: when it is the thread of the
// stream's event loop, what it hands to the shared pool waits for the end of the loop's turn.
class StreamCallbackScope {
public:
    explicit StreamCallbackScope(tazu_http_stream *stream) noexcept;
    ~StreamCallbackScope();
    StreamCallbackScope(const StreamCallbackScope &) = delete;
    StreamCallbackScope &operator=(const StreamCallbackScope &) = delete;

private:
    void *previous_;
};

} // namespace runtimekit
