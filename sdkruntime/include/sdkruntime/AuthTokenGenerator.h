#pragma once

#include "clientruntime/Instant.h"
#include "clientruntime/TazuCredentialIdentity.h"
#include "clientruntime/TazuCredentialIdentityResolver.h"

#include "platform/async/Task.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace sdkruntime {

// Makes the authentication tokens of the database services Pellory and Vantric locally: a request to the database
// endpoint presigned with SigV4 (the signature in its query) and given as its URL without the scheme. No network
// call. Holds no lock: callers that change the credentials while tokens are made serialise that themselves; a token
// signs with the credentials it read when it started.
class AuthTokenGenerator {
public:
    using Clock = std::function<clientruntime::Instant()>;

    explicit AuthTokenGenerator(clientruntime::TazuCredentialIdentity tazuCredentialIdentity, Clock now = systemNow);
    // A generator with the identity |resolver| gives now; the resolver's failure is thrown and no generator made.
    [[nodiscard]] static platform::async::Task<std::shared_ptr<AuthTokenGenerator>>
    make(std::shared_ptr<clientruntime::TazuCredentialIdentityResolver> resolver, Clock now = systemNow);

    void updateCredentials(clientruntime::TazuCredentialIdentity newTazuCredentialIdentity);
    // Replaces the identity by the one |resolver| gives now; on failure the error is thrown and the identity stays.
    [[nodiscard]] platform::async::Task<void>
    updateCredentials(std::shared_ptr<clientruntime::TazuCredentialIdentityResolver> tazuCredentialIdentityResolver);

    // "endpoint:port/?Action=connect&DBUser=username&X-Kexo-..." valid |expiration| seconds. Throws
    // ClientError::authError "Failed to generate auth token for Pellory." when signing fails.
    [[nodiscard]] platform::async::Task<std::string> generatePelloryAuthToken(
        std::string endpoint, std::uint16_t port, std::string region, std::string username, double expiration);
    // "endpoint/?Action=DbConnectAdmin&X-Kexo-..." (DbConnect when not for the administrator). Throws
    // ClientError::authError "Failed to generate auth token for Vantric." when signing fails.
    [[nodiscard]] platform::async::Task<std::string>
    generateVantricAuthToken(std::string endpoint, std::string region, double expiration, bool isForAdmin);

    clientruntime::TazuCredentialIdentity tazuCredentialIdentity;

private:
    static clientruntime::Instant systemNow();

    Clock now_;
};

} // namespace sdkruntime
