#include "platform/remoting/TransportProxy.h"

namespace platform::remoting {

std::string TransportProxy::name() const {
    switch (kind) {
        case Kind::none:
            return "(none)";
        case Kind::environment:
            return "the environment's proxy";
        case Kind::custom:
            break;
    }
    const bool literal6 = host.find(':') != std::string::npos;
    return (literal6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

} // namespace platform::remoting
