#pragma once

#include "runtimekit/HTTPRequestOptions.h"
#include "runtimekit/RetainedByC.h"

#include <tazu/http/request_response.h>

#include <vector>

namespace runtimekit {

// Carries one request's closures to its C stream, as the stream's user data. The C stream holds one reference from
// the making of its options until its destroy callback; the facade's stream object holds the other. Its headers are
// those of the block being received, touched only on the connection's thread. An HTTP/1.1 connection never reports
// the end of a trailing block: trailers still held when the stream completes cleanly go to onTrailer first.
class HTTPStreamCallbackCore : public RetainedByC<HTTPStreamCallbackCore> {
public:
    // Copied from a caller's lvalue in one step, not copied and then moved.
    explicit HTTPStreamCallbackCore(const HTTPRequestOptions &requestOptions);
    explicit HTTPStreamCallbackCore(HTTPRequestOptions &&requestOptions);

    // The C request options over this core's bridges, with the C side's reference taken: the C stream gives it back
    // through its destroy callback, or releaseAfterFailedRequest() when no C stream was made from them.
    [[nodiscard]] tazu_http_make_request_options retainedRequestOptions();
    static void releaseAfterFailedRequest(void *userData) noexcept;

    const HTTPRequestOptions requestOptions;
    std::vector<HTTPHeader> headers;
    // The kind of the block |headers| belong to.
    HTTPHeaderBlock headersBlock = HTTPHeaderBlock::main;

private:
    void reserveHeaders();
    [[nodiscard]] bool receivesHeadersOf(HTTPHeaderBlock block) const {
        switch (block) {
            case HTTPHeaderBlock::main:
                return static_cast<bool>(requestOptions.onResponse);
            case HTTPHeaderBlock::informational:
                return static_cast<bool>(requestOptions.onInterimResponse);
            case HTTPHeaderBlock::trailing:
                return static_cast<bool>(requestOptions.onTrailer);
        }
        return true;
    }

    static int onResponseHeaders(
        tazu_http_stream *stream,
        tazu_http_header_block headerBlock,
        const tazu_http_header *headerArray,
        size_t count,
        void *userData);
    static int onResponseHeaderBlockDone(tazu_http_stream *stream, tazu_http_header_block headerBlock, void *userData);
    static int onResponseBody(tazu_http_stream *stream, const tazu_byte_cursor *data, void *userData);
    static void onComplete(tazu_http_stream *stream, int errorCode, void *userData);
    static void onDestroy(void *userData);
};

} // namespace runtimekit
