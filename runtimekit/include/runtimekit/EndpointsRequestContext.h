#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct tazu_endpoints_request_context;

namespace runtimekit {

// The parameter values of one endpoint resolution. An absent value is not added. Failures throw
// CommonRunTimeError with the last C error.
class EndpointsRequestContext {
public:
    EndpointsRequestContext();
    ~EndpointsRequestContext();
    EndpointsRequestContext(const EndpointsRequestContext &) = delete;
    EndpointsRequestContext &operator=(const EndpointsRequestContext &) = delete;

    void add(std::string_view name, const std::optional<std::string> &value);
    void add(std::string_view name, const char *value) { add(name, std::optional<std::string>(value)); }
    void add(std::string_view name, std::optional<bool> value);
    void add(std::string_view name, const std::optional<std::vector<std::string>> &value);

    [[nodiscard]] tazu_endpoints_request_context *rawValue() const { return rawValue_; }

private:
    tazu_endpoints_request_context *rawValue_;
};

} // namespace runtimekit
