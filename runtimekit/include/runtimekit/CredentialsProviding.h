#pragma once

#include <platform/async/Task.h>

#include <memory>

namespace runtimekit {

class Credentials;

// Anything that produces credentials asynchronously; CredentialsProvider offers one to the C runtime as a delegate.
class CredentialsProviding {
public:
    virtual ~CredentialsProviding() = default;

    // Throws on failure: a CommonRunTimeError's code reaches C callers as it is.
    [[nodiscard]] virtual platform::async::Task<std::shared_ptr<Credentials>> getCredentials() = 0;
};

} // namespace runtimekit
