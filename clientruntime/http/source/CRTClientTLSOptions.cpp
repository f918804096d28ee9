/*
 * Turns the stored certificate settings into a TLS context for client connections, starting from
 * the library's default options and replacing or extending them as settings are present.
 */
#include "clientruntime/CRTClientTLSOptions.h"

#include "clientruntime/StandardLogAgent.h"

#include "runtimekit/TLSContextOptions.h"

namespace clientruntime {

std::shared_ptr<runtimekit::TLSContext> CRTClientTLSOptions::resolveContext(const LogAgent *logger) const {
    try {
        std::shared_ptr<runtimekit::TLSContextOptions> options = runtimekit::TLSContextOptions::makeDefault();
        // A client identity needs both the path and the password; with only one of them set, the
        // default options stay.
        if (pkcs12Path_ && pkcs12Password_) {
            options = runtimekit::TLSContextOptions::makeMTLSFromPKCS12Path(*pkcs12Path_, *pkcs12Password_);
        }
        // Applied to whichever options were chosen above, so a custom trust store can go together
        // with a client identity.
        if (certificateDir_ && certificate_) {
            options->overrideDefaultTrustStore(certificateDir_, certificate_);
        }
        return std::make_shared<runtimekit::TLSContext>(*options, runtimekit::TLSMode::client);
    } catch (...) {
        const StandardLogAgent fallback("HTTPClientConfiguration");
        (logger ? *logger : fallback)
            .error(
                "TLS Options provided are invliad! Could not create TLSContext. Using default options.",
                "ClientRuntime/CRTClientTLSOptions",
                "resolveContext()",
                __LINE__);
        throw;
    }
}

} // namespace clientruntime
