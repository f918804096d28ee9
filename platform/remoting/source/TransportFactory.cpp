#include "platform/remoting/TransportFactory.h"

#include "platform/remoting/TransportError.h"

#include <stdexcept>
#include <utility>

namespace platform::remoting {

namespace {

platform::async::Task<std::shared_ptr<Transport>>
connectWith(std::shared_ptr<TransportConnector> connector, TransportEndpoint endpoint) {
    co_return co_await connector->connect(endpoint);
}

} // namespace

void TransportFactory::setConnector(TransportKind kind, std::shared_ptr<TransportConnector> connector) {
    if (kind != TransportKind::webSocket) {
        throw std::invalid_argument("only the WEBSOCKET transport takes a connector");
    }
    std::lock_guard lock(mutex_);
    webSocket_ = std::move(connector);
}

platform::async::Task<std::shared_ptr<Transport>>
TransportFactory::connect(TransportKind kind, const TransportEndpoint &endpoint) const {
    switch (kind) {
        case TransportKind::quic:
            throw TransportError(
                TransportError::Code::unavailable, "the QUIC transport is not offered by this client; use WEBSOCKET");
        case TransportKind::automatic:
            throw TransportError(
                TransportError::Code::unavailable, "AUTO names no transport: try QUIC, then WEBSOCKET");
        case TransportKind::webSocket:
            break;
    }
    std::shared_ptr<TransportConnector> connector;
    {
        std::lock_guard lock(mutex_);
        connector = webSocket_;
    }
    if (!connector) {
        throw TransportError(TransportError::Code::unavailable, "no WEBSOCKET connector is set");
    }
    return connectWith(std::move(connector), endpoint);
}

} // namespace platform::remoting
