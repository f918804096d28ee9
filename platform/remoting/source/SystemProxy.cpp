#include "platform/remoting/SystemProxy.h"

#include "platform/foundation/SystemProxy.h"

#include <cstdlib>
#include <string>

namespace platform::remoting {

namespace {

bool setInEnvironment(const char *name) {
    const char *value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

} // namespace

TransportProxy systemProxyFor(std::string_view host, std::uint16_t port, std::chrono::milliseconds timeout) {
    const bool literal6 = host.find(':') != std::string_view::npos;
    const std::string url =
        "https://" + (literal6 ? "[" + std::string(host) + "]" : std::string(host)) + ":" + std::to_string(port);
    auto answer = platform::foundation::systemProxyFor(url, timeout);
    using Kind = platform::foundation::SystemProxy::Kind;
    switch (answer.kind) {
        case Kind::direct:
            return {};
        case Kind::http:
            return {
                TransportProxy::Kind::custom,
                std::move(answer.host),
                answer.port,
                std::move(answer.username),
                std::move(answer.password)};
        case Kind::noAnswer:
            break;
    }
    // The C runtime's own choice for a TLS server: the first of the two that is set and not empty.
    if (setInEnvironment("https_proxy") || setInEnvironment("HTTPS_PROXY")) {
        return {TransportProxy::Kind::environment, {}, 0, {}, {}};
    }
    return {};
}

} // namespace platform::remoting
