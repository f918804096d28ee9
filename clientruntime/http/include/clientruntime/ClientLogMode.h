#pragma once

namespace clientruntime {

// How much of each request and response the pipeline's logging step writes, at debug level: nothing (the default),
// the plain description, the description with the body, or the request's description without its Authorization
// header.
enum class ClientLogMode {
    none,
    request,
    requestWithBody,
    response,
    responseWithBody,
    requestAndResponse,
    requestAndResponseWithBody,
    requestWithoutAuthorizationHeader
};

} // namespace clientruntime
