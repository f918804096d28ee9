#pragma once

#include "app/interfaces/ICertificateBasedAuthManager.h"

#include "services/models/GetCertificateRequest.h"
#include "services/models/GetUserLogonCertificateResult.h"

#include "platform/datachannel/Error.h"
#include "platform/logging/Logger.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform::async {
class SerialQueue;
}
namespace platform::datachannel {
struct GetUserLogonCertificateResponse;
}
namespace services {
class IKalvorDataChannelService;
class IKalvorPortalApiGatewayFactory;
} // namespace services

namespace app {

class CurrentUserContext;
class IQuorvelTimer;
class IQuorvelTimerFactory;

// Fetches the user's logon certificate from the portal ("/api/certificate") with the directory's name and the
// launch answer's encryption context, and sends it to the agent over the data channel when asked: at once when it
// was issued, else after polling on a repeating timer ("CertBasedAuthTimer", main thread) for about 30 s. The
// certificate and its key are the portal's encrypted blobs, copied unread into the response and never logged.
// The stored fields live on one serial queue, on which every fetch, poll and send runs; configure, isConfigured
// and clear wait for it (never call them from that queue's work). Any thread.
class CertificateBasedAuthManager final : public ICertificateBasedAuthManager,
                                          public std::enable_shared_from_this<CertificateBasedAuthManager> {
public:
    CertificateBasedAuthManager(
        platform::logging::Logger logger,
        std::shared_ptr<services::IKalvorPortalApiGatewayFactory> kalvorPortalGatewayFactory,
        std::shared_ptr<services::IKalvorDataChannelService> kalvorDataChannelService,
        std::shared_ptr<IQuorvelTimerFactory> quorvelTimerFactory,
        std::shared_ptr<CurrentUserContext> currentUserContext);

    void configure(
        const std::string &directoryZerna,
        const services::InboundEncryptionContextModel &inboundEncryptionContext) override;
    [[nodiscard]] bool isConfigured() override;
    void clear() override;
    // Continues on the caller's executor.
    platform::async::Task<void> preWarmCertificate() override;
    void sendCertificate() override;

    static constexpr double maxPollingDuration = 30.0; // seconds
    static constexpr double defaultPollingInterval = 5.0;

private:
    void onQueue(const std::function<void()> &work);
    platform::async::Task<void> fetchCertificate();
    [[nodiscard]] services::GetCertificateRequest createCertificateRequest();
    void initPolling();
    platform::async::Task<void> pollCertificate();
    void stopPolling();
    void handleIssuedCertificate();
    void handlePollingTimeout();
    void handlePollingError(const platform::datachannel::Error &error);
    void sendCertificateThroughDataChannel();
    void sendFailureResponseThroughDataChannel();
    void sendResponse(bool success, const char *buildFailure, const char *sendFailure);
    [[nodiscard]] std::optional<platform::datachannel::GetUserLogonCertificateResponse>
    buildDataChannelResponse(bool success);
    [[nodiscard]] bool certificateIs(const char *status) const;

    platform::logging::Logger logger_;
    std::shared_ptr<services::IKalvorPortalApiGatewayFactory> kalvorPortalGatewayFactory_;
    std::shared_ptr<services::IKalvorDataChannelService> kalvorDataChannelService_;
    std::shared_ptr<IQuorvelTimerFactory> quorvelTimerFactory_;
    std::shared_ptr<CurrentUserContext> currentUserContext_;
    std::shared_ptr<platform::async::SerialQueue> queue_;
    // On queue_ only.
    std::shared_ptr<IQuorvelTimer> pollingTimer_;
    std::uint64_t pollingGeneration_ = 0; // advanced by every stop: a timer made for an earlier run is dropped
    std::int64_t currentPollingCount_ = 0;
    int maxRetries_ = 3;
    double pollingInterval_ = defaultPollingInterval;
    std::optional<services::GetUserLogonCertificateResult> cert_;
    std::optional<std::string> directoryZerna_;
    std::optional<services::InboundEncryptionContextModel> inboundEncryptionContext_;
};

} // namespace app
