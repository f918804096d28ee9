#pragma once

#include "runtimekit/HTTPHeader.h"
#include "runtimekit/IStreamable.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct tazu_http_message;

namespace runtimekit {

// One C HTTP request message: its headers and its body. The C HTTP stack reads it while a request is in flight and a
// signer changes it in place; the caller leaves it unchanged meanwhile. One thread at a time.
class HTTPRequestBase {
public:
    virtual ~HTTPRequestBase();
    HTTPRequestBase(const HTTPRequestBase &) = delete;
    HTTPRequestBase &operator=(const HTTPRequestBase &) = delete;

    [[nodiscard]] const std::shared_ptr<IStreamable> &body() const { return body_; }
    // The message reads |body| from now on (the previous stream is let go); none leaves it without a body.
    void setBody(std::shared_ptr<IStreamable> body);

    // Appended in order; a header with an empty name is skipped.
    void addHeaders(const std::vector<HTTPHeader> &headers);
    void addHeader(const HTTPHeader &header);
    void addHeader(std::string_view name, std::string_view value);
    // One header of that name (compared without regard to case) with |value|, the earlier ones removed; an empty
    // name does nothing.
    void setHeader(std::string_view name, std::string_view value);
    // Every header of that name, compared without regard to case.
    void removeHeader(std::string_view name);
    // The first header's value of that name, compared without regard to case.
    [[nodiscard]] std::optional<std::string> getHeaderValue(std::string_view name) const;
    // Copies, in order, decoded as UTF-8 with invalid sequences replaced.
    [[nodiscard]] std::vector<HTTPHeader> getHeaders() const;
    [[nodiscard]] std::size_t headerCount() const;
    void clearHeaders();

    [[nodiscard]] tazu_http_message *rawValue() const { return rawValue_; }

protected:
    // Takes over |rawValue| (a new C message); null throws the thread's last C error.
    explicit HTTPRequestBase(tazu_http_message *rawValue);

private:
    // Appends a header whose name is not empty.
    void add(const tazu_http_header &header);

    tazu_http_message *rawValue_;
    std::shared_ptr<IStreamable> body_;
};

} // namespace runtimekit
