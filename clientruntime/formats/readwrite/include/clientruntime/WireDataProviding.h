#pragma once

#include "clientruntime/Data.h"

#include "platform/async/Task.h"

namespace clientruntime {

// Whatever carries the whole wire data of a message (the HTTP response): the bytes a reader parses.
class WireDataProviding {
public:
    virtual ~WireDataProviding() = default;

    // The message's whole body as one buffer; its failures are the provider's.
    [[nodiscard]] virtual platform::async::Task<Data> data() = 0;

protected:
    WireDataProviding() = default;
    WireDataProviding(const WireDataProviding &) = default;
    WireDataProviding &operator=(const WireDataProviding &) = default;
};

} // namespace clientruntime
