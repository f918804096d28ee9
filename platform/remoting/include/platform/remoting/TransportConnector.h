#pragma once

#include "platform/async/Task.h"
#include "platform/remoting/Transport.h"
#include "platform/remoting/TransportEndpoint.h"

#include <memory>

namespace platform::remoting {

// Makes connected transports of one kind (the websocket connector plugs in here).
class TransportConnector {
public:
    virtual ~TransportConnector() = default;

    // A transport whose TLS and websocket set-up has succeeded, not yet started; throws TransportError.
    virtual platform::async::Task<std::shared_ptr<Transport>> connect(const TransportEndpoint &endpoint) = 0;
};

} // namespace platform::remoting
