/*
 * Turns HTTP status numbers into a typed value and back, and tells which statuses are worth
 * another try. A number enters either through receivedHTTPStatusCode, which accepts any integer,
 * or through httpStatusCodeFromRawValue, which searches the table of named codes and can come back
 * empty. rawValue leads back to the integer for both kinds, so a value need not match an
 * enumerator, and a switch over the enum needs a default branch. The functions defined here are
 * constexpr and keep no state, so they can run at compile time and from several threads at once.
 */
#pragma once

#include <array>
#include <optional>
#include <string>

namespace clientruntime {

// The status of a response: a value over its integer code. The named constants are the codes this layer knows
// (continue_ is "continue", a keyword in C++); an engine keeps whatever status it receives
// (receivedHTTPStatusCode), while httpStatusCodeFromRawValue gives only the named ones. Equality and hashing follow
// the code.
enum class HTTPStatusCode : int {
    // A constant added here must also go into allHTTPStatusCodes, with the array's size raised:
    // the lookup searches that array, not the enum, and would otherwise give none for the new
    // code. A size larger than the list compiles, but fills the rest with code 0, which the lookup
    // would then find as if it were named.
    continue_ = 100,
    switchingProtocols = 101,
    processing = 102,
    // Also the status of a default-constructed HTTPResponse, so reading 102 does not by itself
    // show that a peer sent it.
    ok = 200,
    created = 201,
    accepted = 202,
    nonAuthoritativeInformation = 203,
    noContent = 204,
    resetContent = 205,
    partialContent = 206,
    multiStatus = 207,
    alreadyReported = 208,
    iAmUsed = 226,
    multipleChoices = 300,
    movedPermanently = 301,
    found = 302,
    seeOther = 303,
    notModified = 304,
    useProxy = 305,
    temporaryRedirect = 307,
    permanentRedirect = 308,
    badRequest = 400,
    unauthorized = 401,
    paymentRequired = 402,
    forbidden = 403,
    notFound = 404,
    methodNotAllowed = 405,
    notAcceptable = 406,
    proxyAuthenticationRequired = 407,
    requestTimeout = 408,
    conflict = 409,
    gone = 410,
    lengthRequired = 411,
    preconditionFailed = 412,
    payloadTooLarge = 413,
    requestURITooLong = 414,
    unsupportedMediaType = 415,
    requestedRangeNotSatisfiable = 416,
    expectationFailed = 417,
    iAmATeapot = 418,
    misdirectedRequest = 421,
    unprocessableEntity = 422,
    locked = 423,
    failedDependency = 424,
    upgradeRequired = 426,
    preconditionRequired = 428,
    tooManyRequests = 429,
    requestHeaderFieldsTooLarge = 431,
    connectionClosedWithoutResponse = 444,
    unavailableForLegalReasons = 451,
    clientClosedRequest = 499,
    internalServerError = 500,
    notImplemented = 501,
    badGateway = 502,
    serviceUnavailable = 503,
    gatewayTimeout = 504,
    httpVersionNotSupported = 505,
    variantAlsoNegotiates = 506,
    insufficientStorage = 507,
    loopDetected = 508,
    notExtended = 510,
    networkAuthenticationRequired = 511,
    networkConnectTimeoutError = 599,
};

// Every named code, in ascending order.
inline constexpr std::array<HTTPStatusCode, 63> allHTTPStatusCodes = {
    HTTPStatusCode::continue_,
    HTTPStatusCode::switchingProtocols,
    HTTPStatusCode::processing,
    HTTPStatusCode::ok,
    HTTPStatusCode::created,
    HTTPStatusCode::accepted,
    HTTPStatusCode::nonAuthoritativeInformation,
    HTTPStatusCode::noContent,
    HTTPStatusCode::resetContent,
    HTTPStatusCode::partialContent,
    HTTPStatusCode::multiStatus,
    HTTPStatusCode::alreadyReported,
    HTTPStatusCode::iAmUsed,
    HTTPStatusCode::multipleChoices,
    HTTPStatusCode::movedPermanently,
    HTTPStatusCode::found,
    HTTPStatusCode::seeOther,
    HTTPStatusCode::notModified,
    HTTPStatusCode::useProxy,
    HTTPStatusCode::temporaryRedirect,
    HTTPStatusCode::permanentRedirect,
    HTTPStatusCode::badRequest,
    HTTPStatusCode::unauthorized,
    HTTPStatusCode::paymentRequired,
    HTTPStatusCode::forbidden,
    HTTPStatusCode::notFound,
    HTTPStatusCode::methodNotAllowed,
    HTTPStatusCode::notAcceptable,
    HTTPStatusCode::proxyAuthenticationRequired,
    HTTPStatusCode::requestTimeout,
    HTTPStatusCode::conflict,
    HTTPStatusCode::gone,
    HTTPStatusCode::lengthRequired,
    HTTPStatusCode::preconditionFailed,
    HTTPStatusCode::payloadTooLarge,
    HTTPStatusCode::requestURITooLong,
    HTTPStatusCode::unsupportedMediaType,
    HTTPStatusCode::requestedRangeNotSatisfiable,
    HTTPStatusCode::expectationFailed,
    HTTPStatusCode::iAmATeapot,
    HTTPStatusCode::misdirectedRequest,
    HTTPStatusCode::unprocessableEntity,
    HTTPStatusCode::locked,
    HTTPStatusCode::failedDependency,
    HTTPStatusCode::upgradeRequired,
    HTTPStatusCode::preconditionRequired,
    HTTPStatusCode::tooManyRequests,
    HTTPStatusCode::requestHeaderFieldsTooLarge,
    HTTPStatusCode::connectionClosedWithoutResponse,
    HTTPStatusCode::unavailableForLegalReasons,
    HTTPStatusCode::clientClosedRequest,
    HTTPStatusCode::internalServerError,
    HTTPStatusCode::notImplemented,
    HTTPStatusCode::badGateway,
    HTTPStatusCode::serviceUnavailable,
    HTTPStatusCode::gatewayTimeout,
    HTTPStatusCode::httpVersionNotSupported,
    HTTPStatusCode::variantAlsoNegotiates,
    HTTPStatusCode::insufficientStorage,
    HTTPStatusCode::loopDetected,
    HTTPStatusCode::notExtended,
    HTTPStatusCode::networkAuthenticationRequired,
    HTTPStatusCode::networkConnectTimeoutError,
};

[[nodiscard]] constexpr int rawValue(HTTPStatusCode code) {
    // Gives back unnamed codes unchanged too: 306 stored through receivedHTTPStatusCode reads as
    // 306 here.
    return static_cast<int>(code);
}

// The named code of |raw|; none for any other integer (306, 99, 600).
[[nodiscard]] constexpr std::optional<HTTPStatusCode> httpStatusCodeFromRawValue(int raw) {
    // A linear search that compares integers, so it does not depend on the array's order. For 404
    // it stops at notFound; for 306 it passes all 63 entries and falls through to none.
    for (HTTPStatusCode code : allHTTPStatusCodes) {
        if (rawValue(code) == raw) {
            return code;
        }
    }
    return std::nullopt;
}

// The status a peer sent, named or not.
[[nodiscard]] constexpr HTTPStatusCode receivedHTTPStatusCode(int raw) {
    // The cast is defined for every int because the enum fixes int as its underlying type; without
    // that, a number outside the enumerators' range would be undefined behaviour.
    return static_cast<HTTPStatusCode>(raw);
}

// "HTTP status code: 404".
[[nodiscard]] std::string description(HTTPStatusCode code);

// 500, 502, 503 and 504: a failure the server may not repeat.
[[nodiscard]] constexpr bool isRetryable(HTTPStatusCode code) {
    // Compares exact codes, not the 5xx range: 501 and 505 give false, as do 408, 429 and an
    // unnamed 520.
    return code == HTTPStatusCode::internalServerError || code == HTTPStatusCode::badGateway ||
           code == HTTPStatusCode::serviceUnavailable || code == HTTPStatusCode::gatewayTimeout;
}

} // namespace clientruntime
