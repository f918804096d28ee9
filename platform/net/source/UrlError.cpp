/*
 * Maps an error's code to fixed English text for display or logs. The result depends on the code
 * alone, so two errors with the same code read the same, whatever detail text they were built
 * with.
 */
#include "platform/net/UrlError.h"

namespace platform::net {

std::string UrlError::description() const {
    switch (code_) {
        case Code::cancelled:
            return "cancelled";
        case Code::timedOut:
            return "The request timed out.";
        case Code::badUrl:
            return "bad URL";
        case Code::unsupportedUrl:
            return "unsupported URL";
        case Code::cannotFindHost:
            return "A server with the specified hostname could not be found.";
        case Code::cannotConnectToHost:
            return "Could not connect to the server.";
        case Code::networkConnectionLost:
            return "The network connection was lost.";
        case Code::badServerResponse:
            return "The server returned a bad response.";
        case Code::serverCertificateUntrusted:
            return "The certificate for this server is invalid.";
        case Code::secureConnectionFailed:
            return "An SSL error has occurred and a secure connection to the server cannot be made.";
        case Code::clientCertificateRejected:
            return "The client certificate could not be used.";
        case Code::httpTooManyRedirects:
            return "too many HTTP redirects";
        case Code::secureConnectionRequired:
            return "The resource could not be loaded because a redirect asked for a connection that is not secure.";
        case Code::dataLengthExceedsMaximum:
            return "resource exceeds maximum size";
        // Leaves the switch for the shared fallback below. With no default label, a compiler that
        // checks enum switches can point out a newly added code that has no text here.
        case Code::unknown:
            break;
    }
    // Also reached by a value outside the listed codes, so every path returns text.
    return "An unknown error occurred.";
}

} // namespace platform::net
