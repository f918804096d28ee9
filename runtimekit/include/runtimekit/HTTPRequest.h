#pragma once

#include "runtimekit/HTTPRequestBase.h"

namespace runtimekit {

// An HTTP/1.1 request: method and path (with its query) live in the C message.
class HTTPRequest final : public HTTPRequestBase {
public:
    // Throws CommonRunTimeError when the C message cannot be made.
    explicit HTTPRequest(
        std::string_view method = "GET",
        std::string_view path = "/",
        const std::vector<HTTPHeader> &headers = {},
        std::shared_ptr<IStreamable> body = nullptr);

    // "" when none was set.
    [[nodiscard]] std::string method() const;
    void setMethod(std::string_view method);
    [[nodiscard]] std::string path() const;
    void setPath(std::string_view path);
};

} // namespace runtimekit
