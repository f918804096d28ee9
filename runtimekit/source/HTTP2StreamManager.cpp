#include "runtimekit/HTTP2StreamManager.h"

#include "runtimekit/Allocator.h"
#include "runtimekit/CommonRunTimeError.h"
#include "runtimekit/ContinuationCore.h"
#include "runtimekit/HTTP2Stream.h"
#include "runtimekit/ShutdownCallbackCore.h"

#include <platform/core/CallbackGuard.h>

namespace runtimekit {

using platform::async::Task;

namespace {

using Stream = std::shared_ptr<HTTP2Stream>;

// One acquisition through C: the waiting caller and the closures of its request.
class HTTP2AcquireStreamCore : public ContinuationCore<Stream> {
public:
    HTTP2AcquireStreamCore(
        platform::async::Continuation<Stream> continuation, std::shared_ptr<HTTPStreamCallbackCore> callbackCore)
        : ContinuationCore<Stream>(std::move(continuation)), callbackCore(std::move(callbackCore)) {}

    std::shared_ptr<HTTPStreamCallbackCore> callbackCore;
};

void onStreamAcquired(tazu_http_stream *stream, int errorCode, void *userData) {
    platform::core::guardCallback("HTTP2StreamManager::onStreamAcquired", [&] {
        auto core = std::static_pointer_cast<HTTP2AcquireStreamCore>(ContinuationCore<Stream>::takeRetained(userData));
        if (errorCode != 0) {
            // No C stream exists to give the closures' core back through its destroy callback.
            HTTPStreamCallbackCore::releaseAfterFailedRequest(core->callbackCore.get());
        }
        core->complete(errorCode, [&] { return std::make_shared<HTTP2Stream>(stream, core->callbackCore); });
    });
}

} // namespace

std::shared_ptr<HTTP2StreamManager> HTTP2StreamManager::make(const HTTP2StreamManagerOptions &options) {
    if (!options.clientBootstrap) {
        throw CommonRunTimeError(CRTError(TAZU_ERROR_INVALID_ARGUMENT, "A stream manager needs a client bootstrap."));
    }
    tazu_http2_stream_manager *raw =
        ShutdownCallbackCore::makeCObject(options, [](const tazu_http2_stream_manager_options &c) {
            return tazu_http2_stream_manager_new(processAllocator(), &c);
        });
    return std::make_shared<HTTP2StreamManager>(Passkey{}, raw);
}

HTTP2StreamManager::~HTTP2StreamManager() {
    tazu_http2_stream_manager_release(rawValue_);
}

Task<Stream> HTTP2StreamManager::acquireStream(HTTPRequestOptions requestOptions) {
    return acquireFrom(shared_from_this(), std::move(requestOptions));
}

Task<Stream>
HTTP2StreamManager::acquireFrom(std::shared_ptr<HTTP2StreamManager> manager, HTTPRequestOptions requestOptions) {
    auto callbackCore = std::make_shared<HTTPStreamCallbackCore>(std::move(requestOptions));
    co_return co_await awaitCCompletion<Stream, HTTP2AcquireStreamCore>(
        [&](void *userData) {
            // The C manager copies the options and takes its own reference on the request.
            tazu_http_make_request_options options = callbackCore->retainedRequestOptions();
            tazu_http2_stream_manager_acquire_stream_options acquisition{&options, onStreamAcquired, userData};
            tazu_http2_stream_manager_acquire_stream(manager->rawValue_, &acquisition);
            return 0;
        },
        callbackCore);
}

HTTPClientConnectionManagerMetrics HTTP2StreamManager::fetchMetrics() const {
    tazu_http_manager_metrics metrics{};
    tazu_http2_stream_manager_fetch_metrics(rawValue_, &metrics);
    return {metrics.available_concurrency, metrics.pending_concurrency_acquires, metrics.leased_concurrency};
}

} // namespace runtimekit
