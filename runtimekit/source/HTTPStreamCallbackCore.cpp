#include "runtimekit/HTTPStreamCallbackCore.h"

#include "runtimekit/CRTError.h"
#include "runtimekit/PoolRelay.h"

#include <platform/core/CallbackGuard.h>
#include <platform/logging/LoggingSystem.h>

#include <tazu/common/error.h>
#include <tazu/http/http.h>

#include <algorithm>
#include <string_view>

namespace runtimekit {

namespace {

constexpr std::size_t kUsualHeaderCount = 16;

// Runs a bridge's body for C: 0, or -1 with TAZU_ERROR_HTTP_CALLBACK_FAILURE raised when it threw (the C stream then
// ends with that error). Nothing escapes into C.
template <typename Body> int answerC(std::string_view callback, Body &&body) noexcept {
    bool done = platform::core::guardCallback(callback, false, [&] {
        body();
        return true;
    });
    return done ? 0 : tazu_raise_error(TAZU_ERROR_HTTP_CALLBACK_FAILURE);
}

// The response status, which the C stream always has by the end of a header block or a clean completion.
std::uint32_t receivedStatus(tazu_http_stream *stream, std::string_view callback) {
    int status = 0;
    if (tazu_http_stream_get_incoming_response_status(stream, &status) != 0) {
        CRTError error = CRTError::makeFromLastError();
        platform::logging::fatalError(
            "Failed to get HTTP status code in " + std::string(callback) + " callback with error\n" + error.message +
            " (" + error.name + ")");
    }
    return static_cast<std::uint32_t>(status);
}

} // namespace

// Room for a usual block where the core is made, most often the caller's thread: reserved on the connection's
// thread, the block handed to the caller would be freed on the pool, into the loop's heap under that heap's lock,
// against the loop's own allocations.
HTTPStreamCallbackCore::HTTPStreamCallbackCore(const HTTPRequestOptions &options) : requestOptions(options) {
    reserveHeaders();
}

HTTPStreamCallbackCore::HTTPStreamCallbackCore(HTTPRequestOptions &&options) : requestOptions(std::move(options)) {
    reserveHeaders();
}

void HTTPStreamCallbackCore::reserveHeaders() {
    if (requestOptions.onResponse || requestOptions.onInterimResponse || requestOptions.onTrailer) {
        headers.reserve(kUsualHeaderCount);
    }
}

tazu_http_make_request_options HTTPStreamCallbackCore::retainedRequestOptions() {
    tazu_http_make_request_options options{};
    options.self_size = sizeof(options);
    options.request = requestOptions.request->rawValue();
    // Only the bridges someone is behind: C skips a callback it was not given, and a response's headers would
    // otherwise come over one call each to be dropped.
    if (requestOptions.onResponse || requestOptions.onInterimResponse || requestOptions.onTrailer) {
        options.on_response_headers = onResponseHeaders;
        options.on_response_header_block_done = onResponseHeaderBlockDone;
    }
    if (requestOptions.onIncomingBody) {
        options.on_response_body = onResponseBody;
    }
    options.on_complete = onComplete;
    options.on_destroy = onDestroy;
    options.http2_use_manual_data_writes = requestOptions.http2ManualDataWrites;
    options.user_data = passRetained();
    return options;
}

void HTTPStreamCallbackCore::releaseAfterFailedRequest(void *userData) noexcept {
    std::shared_ptr<HTTPStreamCallbackCore> core = takeRetained(userData);
}

int HTTPStreamCallbackCore::onResponseHeaders(
    tazu_http_stream *,
    tazu_http_header_block headerBlock,
    const tazu_http_header *headerArray,
    size_t count,
    void *userData) {
    HTTPStreamCallbackCore &core = peek(userData);
    return answerC("HTTPStreamCallbackCore::onResponseHeaders", [&] {
        core.headersBlock = httpHeaderBlockFromC(headerBlock);
        if (!core.receivesHeadersOf(core.headersBlock)) {
            // Nobody is handed this block: its texts are not copied.
            return;
        }
        if (core.headers.empty()) {
            // An HTTP/1.1 block comes a header at a time: room for a usual block at once, not growth in steps.
            core.headers.reserve(std::max(count, kUsualHeaderCount));
        }
        for (size_t i = 0; i < count; ++i) {
            core.headers.push_back(HTTPHeader::fromC(headerArray[i]));
        }
    });
}

int HTTPStreamCallbackCore::onResponseHeaderBlockDone(
    tazu_http_stream *stream, tazu_http_header_block headerBlock, void *userData) {
    HTTPStreamCallbackCore &core = peek(userData);
    const HTTPRequestOptions &options = core.requestOptions;
    StreamCallbackScope scope(stream);
    int result = answerC("HTTPStreamCallbackCore::onResponseHeaderBlockDone", [&] {
        HTTPHeaderBlock block = httpHeaderBlockFromC(headerBlock);
        std::uint32_t status = receivedStatus(stream, "onResponseHeaderBlockDone");
        switch (block) {
            case HTTPHeaderBlock::main:
                if (options.onResponse) {
                    options.onResponse(status, core.headers);
                }
                break;
            case HTTPHeaderBlock::informational:
                if (options.onInterimResponse) {
                    options.onInterimResponse(status, core.headers);
                }
                break;
            case HTTPHeaderBlock::trailing:
                if (options.onTrailer) {
                    options.onTrailer(core.headers);
                }
                break;
        }
    });
    core.headers.clear();
    return result;
}

int HTTPStreamCallbackCore::onResponseBody(tazu_http_stream *stream, const tazu_byte_cursor *data, void *userData) {
    if (data == nullptr || data->ptr == nullptr) {
        return tazu_raise_error(TAZU_ERROR_HTTP_CALLBACK_FAILURE);
    }
    HTTPStreamCallbackCore &core = peek(userData);
    StreamCallbackScope scope(stream);
    return answerC("HTTPStreamCallbackCore::onResponseBody", [&] {
        if (core.requestOptions.onIncomingBody) {
            core.requestOptions.onIncomingBody(std::span<const std::uint8_t>(data->ptr, data->len));
        }
    });
}

void HTTPStreamCallbackCore::onComplete(tazu_http_stream *stream, int errorCode, void *userData) {
    HTTPStreamCallbackCore &core = peek(userData);
    StreamCallbackScope scope(stream);
    const HTTPRequestOptions &options = core.requestOptions;
    if (errorCode == 0 && core.headersBlock == HTTPHeaderBlock::trailing && !core.headers.empty()) {
        // A trailer that failed in its closure fails the exchange as a failed header block would.
        if (answerC("HTTPStreamCallbackCore::onComplete", [&] {
                if (options.onTrailer) {
                    options.onTrailer(core.headers);
                }
            }) != 0) {
            errorCode = TAZU_ERROR_HTTP_CALLBACK_FAILURE;
        }
    }
    core.headers.clear();
    platform::core::guardCallback("HTTPStreamCallbackCore::onComplete", [&] {
        if (!options.onStreamComplete) {
            return;
        }
        if (errorCode != 0) {
            options.onStreamComplete(CommonRunTimeError(CRTError(errorCode)));
            return;
        }
        options.onStreamComplete(receivedStatus(stream, "onComplete"));
    });
}

void HTTPStreamCallbackCore::onDestroy(void *userData) {
    platform::core::guardCallback("HTTPStreamCallbackCore::onDestroy", [userData] {
        std::shared_ptr<HTTPStreamCallbackCore> core = takeRetained(userData);
    });
}

} // namespace runtimekit
