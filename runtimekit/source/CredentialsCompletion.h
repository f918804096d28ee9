#pragma once

struct tazu_credentials;

namespace runtimekit {

// The completion of every C request for credentials (providers and the instance-metadata client); its user data is
// a retained ContinuationCore<std::shared_ptr<Credentials>>. Success without a record fails with
// TAZU_ERROR_UNKNOWN: no Credentials is ever made without one.
void onCredentialsAcquired(const tazu_credentials *credentials, int errorCode, void *userData);

} // namespace runtimekit
