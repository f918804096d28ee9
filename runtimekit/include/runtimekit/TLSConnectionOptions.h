#pragma once

#include "runtimekit/TLSContext.h"

#include <tazu/io/tls_channel_handler.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace runtimekit {

// What one connection's TLS uses: the context, the protocols it offers and the name it sends and checks (a client
// verifying its peer needs one).
struct TLSConnectionOptions {
    using RawType = tazu_tls_connection_options;

    std::shared_ptr<TLSContext> context;
    std::optional<std::vector<std::string>> alpnList = std::nullopt;
    std::optional<std::string> serverName = std::nullopt;

    // The C options for the length of |body|: a reference on the context, a 3000 ms negotiation time-out, the ALPN
    // list and the server name; all given back when |body| returns.
    template <typename Body> auto withCStruct(Body &&body) const {
        CConnectionOptions raw(*this);
        return body(static_cast<const tazu_tls_connection_options &>(raw.options));
    }

private:
    struct CConnectionOptions {
        explicit CConnectionOptions(const TLSConnectionOptions &options);
        ~CConnectionOptions();
        CConnectionOptions(const CConnectionOptions &) = delete;
        CConnectionOptions &operator=(const CConnectionOptions &) = delete;
        tazu_tls_connection_options options{};
    };
};

} // namespace runtimekit
