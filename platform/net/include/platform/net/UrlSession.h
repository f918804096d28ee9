#pragma once

#include "platform/net/HttpUrlResponse.h"
#include "platform/net/UrlError.h"
#include "platform/net/UrlRequest.h"
#include "platform/net/UrlSessionConfiguration.h"
#include "platform/net/UrlStreamTask.h"

#include "platform/async/CancellationToken.h"
#include "platform/async/Task.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform::net {

// How one load ended: the answer's head when one came (also with some errors, such as a connection cut
// mid-body), the body when the load completed (empty for an answer without body), and the error otherwise.
struct UrlLoadResult {
    std::optional<HttpUrlResponse> response;
    std::optional<std::vector<std::uint8_t>> data;
    std::optional<UrlError> error;
};

// An HTTP client over libcurl: one multi handle driven by one worker thread of the session, which shares
// connections between requests. Requests may start from any thread; each ends exactly once, with its answer, a
// transport error, its time-out or its cancellation. Completions run on the worker thread. Destroying the
// session cancels what is still in flight.
class UrlSession {
public:
    using Completion = std::function<void(UrlLoadResult)>;

    // The process-wide session of the default configuration.
    [[nodiscard]] static const std::shared_ptr<UrlSession> &shared();
    [[nodiscard]] static std::shared_ptr<UrlSession> create(UrlSessionConfiguration configuration);

    UrlSession(const UrlSession &) = delete;
    UrlSession &operator=(const UrlSession &) = delete;
    ~UrlSession();

    [[nodiscard]] const UrlSessionConfiguration &configuration() const { return configuration_; }

    // Starts |request| and returns at once; |completion| runs once on the worker thread. Cancelling |token|
    // ends the request with UrlError::Code::cancelled.
    void dataTask(
        UrlRequest request,
        Completion completion,
        platform::async::CancellationToken token = platform::async::CancellationToken::none());

    // The same as a task; it never throws, the outcome is in the result.
    [[nodiscard]] platform::async::Task<UrlLoadResult>
    load(UrlRequest request, platform::async::CancellationToken token = platform::async::CancellationToken::none());

    // A streamed task of |request|, suspended until its resume(): |delegate| hears its head, its body pieces and its
    // end on the worker thread (UrlStreamDelegate). The request's own time-out and cookie flag do not apply.
    [[nodiscard]] std::shared_ptr<UrlStreamTask>
    streamTask(UrlRequest request, UrlStreamTaskOptions options, std::shared_ptr<UrlStreamDelegate> delegate);

    // The requests started and not yet ended (loads and streamed tasks).
    [[nodiscard]] std::size_t runningTransferCount() const;

    struct State;

private:
    explicit UrlSession(UrlSessionConfiguration configuration);

    UrlSessionConfiguration configuration_;
    std::shared_ptr<State> state_;
};

} // namespace platform::net
