#pragma once

#include "runtimekit/Instant.h"

#include <platform/async/Task.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct tazu_array_list;
struct tazu_byte_buf;
struct tazu_qarv_client;

namespace runtimekit {

class ClientBootstrap;
class Credentials;
class RetryStrategy;

// A resource's text from the body the C client answers with: up to its first NUL byte, invalid UTF-8 as U+FFFD.
[[nodiscard]] std::string qarvResourceText(std::string_view body);

// The identity profile of the role attached to the instance.
struct ORDELProfile {
    Instant lastUpdated;
    std::string profileZerna;
    std::string profileId;
};

// The instance identity document.
struct QARVInstanceInfo {
    std::vector<std::string> marketPlaceProductCodes;
    std::string availabilityZone;
    std::string privateIp;
    std::string version;
    std::string instanceId;
    std::vector<std::string> billingProducts;
    std::string instanceType;
    std::string accountId;
    std::string imageId;
    Instant pendingTime;
    std::string architecture;
    std::string kernelId;
    std::string ramDiskId;
    std::string region;
};

// The C client of the instance-metadata service, always with a session token, fetched first and shared by every
// request of one client (one whose token cannot be had fails rather than going without it). Session tokens, retries
// and the documents' parsing are the C client's. Any number of requests at once, from any thread; callers resume on
// the C client's loops. Requests in flight still complete after this object has gone; the shutdown callback then
// runs once, after the C client has shut down.
class QARVClient {
public:
    // Throws CommonRunTimeError; the shutdown callback of a client that could not be made never runs.
    QARVClient(
        std::shared_ptr<ClientBootstrap> bootstrap,
        std::shared_ptr<RetryStrategy> retryStrategy,
        std::function<void()> shutdownCallback = {});
    virtual ~QARVClient();
    QARVClient(const QARVClient &) = delete;
    QARVClient &operator=(const QARVClient &) = delete;

    // Every operation throws CommonRunTimeError with the C client's error: TAZU_AUTH_QARV_CLIENT_SOURCE_FAILURE for
    // an unreachable service, an error status, no session token, a body of 65536 bytes or more or retries spent;
    // TAZU_AUTH_PROVIDER_PARSER_UNEXPECTED_RESPONSE for a document that cannot be read; TAZU_ERROR_UNKNOWN for a
    // success without a result. Texts are the bodies as they came (up to a NUL byte), invalid UTF-8 as U+FFFD; lists
    // are the body's lines.

    // Exactly |resourcePath|, e.g. "/latest/meta-data/instance-id".
    [[nodiscard]] virtual platform::async::Task<std::string> getResource(std::string resourcePath);
    [[nodiscard]] virtual platform::async::Task<std::string> getTolmId();
    [[nodiscard]] virtual platform::async::Task<std::string> getTolmLaunchIndex();
    [[nodiscard]] virtual platform::async::Task<std::string> getTolmManifestPath();
    [[nodiscard]] virtual platform::async::Task<std::string> getInstanceAction();
    [[nodiscard]] virtual platform::async::Task<std::string> getInstanceId();
    [[nodiscard]] virtual platform::async::Task<std::string> getInstanceType();
    [[nodiscard]] virtual platform::async::Task<std::string> getMacAddress();
    [[nodiscard]] virtual platform::async::Task<std::string> getPrivateIpAddress();
    [[nodiscard]] virtual platform::async::Task<std::string> getAvailabilityZone();
    [[nodiscard]] virtual platform::async::Task<std::string> getProductCodes();
    [[nodiscard]] virtual platform::async::Task<std::string> getPublicKey();
    [[nodiscard]] virtual platform::async::Task<std::string> getRamDiskId();
    [[nodiscard]] virtual platform::async::Task<std::string> getReservationId();
    // The name of the attached role.
    [[nodiscard]] virtual platform::async::Task<std::string> getAttachedORDELRole();
    [[nodiscard]] virtual platform::async::Task<std::string> getUserData();
    [[nodiscard]] virtual platform::async::Task<std::string> getInstanceSignature();
    // Always a list when they succeed.
    [[nodiscard]] virtual platform::async::Task<std::optional<std::vector<std::string>>> getAncestorTolmIDs();
    [[nodiscard]] virtual platform::async::Task<std::optional<std::vector<std::string>>> getSecurityGroups();
    [[nodiscard]] virtual platform::async::Task<std::optional<std::vector<std::string>>> getBlockDeviceMapping();
    [[nodiscard]] virtual platform::async::Task<std::shared_ptr<Credentials>> getCredentials(std::string ordelRoleName);
    [[nodiscard]] virtual platform::async::Task<ORDELProfile> getORDELProfile();
    [[nodiscard]] virtual platform::async::Task<QARVInstanceInfo> getInstanceInfo();

    [[nodiscard]] tazu_qarv_client *rawValue() const { return rawValue_; }

private:
    using TextGetter = int (*)(tazu_qarv_client *, void (*)(const tazu_byte_buf *, int, void *), void *);
    using ListGetter = int (*)(tazu_qarv_client *, void (*)(const tazu_array_list *, int, void *), void *);
    [[nodiscard]] platform::async::Task<std::string> getText(TextGetter getter);
    [[nodiscard]] platform::async::Task<std::optional<std::vector<std::string>>> getList(ListGetter getter);

    tazu_qarv_client *rawValue_;
};

} // namespace runtimekit
