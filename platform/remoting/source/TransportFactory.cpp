#include "platform/remoting/TransportFactory.h"

#include "platform/remoting/TransportError.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace platform::remoting {

namespace {

platform::async::Task<std::shared_ptr<Transport>>
connectWith(std::shared_ptr<TransportConnector> connector, TransportEndpoint endpoint) {
    co_return co_await connector->connect(endpoint);
}

} // namespace

void TransportFactory::setConnector(TransportKind kind, std::shared_ptr<TransportConnector> connector) {
    if (kind == TransportKind::automatic) {
        throw std::invalid_argument("AUTO names no transport: set the WEBSOCKET and QUIC connectors");
    }
    std::lock_guard lock(mutex_);
    (kind == TransportKind::quic ? quic_ : webSocket_) = std::move(connector);
}

platform::async::Task<std::shared_ptr<Transport>>
TransportFactory::connect(TransportKind kind, const TransportEndpoint &endpoint) const {
    if (kind == TransportKind::automatic) {
        throw TransportError(TransportError::Code::unavailable, "AUTO names no transport: try QUIC, then WEBSOCKET");
    }
    if (kind == TransportKind::quic && endpoint.proxy.inUse()) {
        throw TransportError(
            TransportError::Code::unavailable, "QUIC cannot pass the HTTP proxy " + endpoint.proxy.name());
    }
    std::shared_ptr<TransportConnector> connector;
    {
        std::lock_guard lock(mutex_);
        connector = kind == TransportKind::quic ? quic_ : webSocket_;
    }
    if (!connector) {
        throw TransportError(
            TransportError::Code::unavailable, "no " + std::string(transportKindName(kind)) + " connector is set");
    }
    return connectWith(std::move(connector), endpoint);
}

} // namespace platform::remoting
