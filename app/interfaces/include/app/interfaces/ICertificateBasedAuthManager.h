#pragma once

#include "services/models/InboundEncryptionContextModel.h"

#include "platform/async/Task.h"

#include <string>

namespace app {

// The certificate-based logon of a session whose directory has a certificate authority: it fetches the user's
// logon certificate from the portal ahead of time and sends it to the instance when the agent asks for it.
class ICertificateBasedAuthManager {
public:
    virtual ~ICertificateBasedAuthManager() = default;
    // |directoryZerna|: the directory's resource name.
    virtual void configure(
        const std::string &directoryZerna, const services::InboundEncryptionContextModel &inboundEncryptionContext) = 0;
    [[nodiscard]] virtual bool isConfigured() = 0;
    // Forgets the configuration and any certificate fetched.
    virtual void clear() = 0;
    virtual platform::async::Task<void> preWarmCertificate() = 0;
    // Starts sending the certificate to the instance and returns at once.
    virtual void sendCertificate() = 0;
};

} // namespace app
