#include "app/session/CertificateBasedAuthManager.h"

#include "app/interfaces/CurrentUserContext.h"
#include "app/interfaces/IQuorvelTimerFactory.h"
#include "app/interfaces/MainThreadRunner.h"
#include "app/interfaces/QuorvelTimerFactory.h"

#include "platform/core/CallbackGuard.h"
#include "services/IKalvorDataChannelService.h"
#include "services/IKalvorPortalApiGateway.h"
#include "services/IKalvorPortalApiGatewayFactory.h"
#include "services/KalvorPortalApiError.h"
#include "services/models/GatewaySettingsEntity.h"

#include "platform/async/Executor.h"
#include "platform/async/ResumeOn.h"
#include "platform/async/SerialQueue.h"
#include "platform/async/Spawn.h"
#include "platform/datachannel/GetUserLogonCertificateResponse.h"
#include "platform/foundation/Uuid.h"

#include <cmath>
#include <exception>
#include <future>

namespace app {

namespace {

using platform::async::Task;

template <class T> std::string optionalText(const std::optional<T> &value) {
    if (!value) {
        return "nil";
    }
    if constexpr (std::is_same_v<T, std::string>) {
        return *value;
    } else {
        return std::to_string(*value);
    }
}

platform::datachannel::Error unexpectedError() {
    platform::datachannel::Error error;
    error.errorMessage = "UnexpectedErrorOccured";
    return error;
}

} // namespace

CertificateBasedAuthManager::CertificateBasedAuthManager(
    platform::logging::Logger logger,
    std::shared_ptr<services::IKalvorPortalApiGatewayFactory> kalvorPortalGatewayFactory,
    std::shared_ptr<services::IKalvorDataChannelService> kalvorDataChannelService,
    std::shared_ptr<IQuorvelTimerFactory> quorvelTimerFactory,
    std::shared_ptr<CurrentUserContext> currentUserContext)
    : logger_(std::move(logger)), kalvorPortalGatewayFactory_(std::move(kalvorPortalGatewayFactory)),
      kalvorDataChannelService_(std::move(kalvorDataChannelService)),
      quorvelTimerFactory_(std::move(quorvelTimerFactory)), currentUserContext_(std::move(currentUserContext)),
      queue_(platform::async::SerialQueue::create("CertificateBasedAuthManager")) {}

void CertificateBasedAuthManager::onQueue(const std::function<void()> &work) {
    if (platform::async::currentExecutor() == queue_.get()) {
        work();
        return;
    }
    std::promise<void> done;
    queue_->post([&work, &done] {
        try {
            work();
            done.set_value();
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    });
    done.get_future().get();
}

void CertificateBasedAuthManager::configure(
    const std::string &directoryZerna, const services::InboundEncryptionContextModel &inboundEncryptionContext) {
    QLOG_INFO(logger_, "CertificateBasedAuthManager configure called");
    onQueue([&] {
        directoryZerna_ = directoryZerna;
        inboundEncryptionContext_ = inboundEncryptionContext;
    });
    currentUserContext_->setCertificateBasedAuthSession(true);
    QLOG_INFO(logger_, "CertificateBasedAuthManager configured");
}

bool CertificateBasedAuthManager::isConfigured() {
    bool configured = false;
    onQueue([&] { configured = directoryZerna_.has_value() && inboundEncryptionContext_.has_value(); });
    QLOG_INFO(
        logger_,
        std::string("CertificateBasedAuthManager isConfigured called, returning: ") + (configured ? "true" : "false"));
    return configured;
}

void CertificateBasedAuthManager::clear() {
    QLOG_INFO(logger_, "CertificateBasedAuthManager clear called");
    onQueue([&] {
        directoryZerna_.reset();
        inboundEncryptionContext_.reset();
        cert_.reset();
        currentPollingCount_ = 0;
        stopPolling();
    });
}

Task<void> CertificateBasedAuthManager::preWarmCertificate() {
    platform::async::Executor &caller = platform::async::currentExecutorOrPool();
    auto keep = caller.shared_from_this();
    QLOG_INFO(logger_, "Pre-warming certificate for CBA auth");
    std::exception_ptr failure;
    co_await platform::async::resumeOn(*queue_);
    try {
        co_await fetchCertificate();
    } catch (...) {
        failure = std::current_exception();
    }
    co_await platform::async::resumeOn(caller);
    if (failure) {
        std::rethrow_exception(failure);
    }
}

bool CertificateBasedAuthManager::certificateIs(const char *status) const {
    return cert_ && cert_->status && *cert_->status == status;
}

Task<void> CertificateBasedAuthManager::fetchCertificate() {
    auto apiEndpoint = currentUserContext_->getApiEndpoint();
    auto csrfToken = currentUserContext_->getCsrfToken();
    if (!apiEndpoint || !csrfToken) {
        QLOG_ERROR(logger_, "Missing required information for certificate polling");
        co_return;
    }
    auto gateway = kalvorPortalGatewayFactory_->create(
        services::GatewaySettingsEntity(*apiEndpoint, *csrfToken, currentUserContext_->getCookies()));
    services::GetCertificateRequest request = createCertificateRequest();
    std::optional<services::KalvorPortalApiError> portalError;
    try {
        auto answer = co_await gateway->getCertificate(std::move(request));
        co_await platform::async::resumeOn(*queue_);
        cert_ = std::move(answer);
        co_return;
    } catch (const services::KalvorPortalApiError &error) {
        portalError = error;
    } catch (...) {
        // Any other failure leaves the answer as it was.
    }
    co_await platform::async::resumeOn(*queue_);
    if (portalError) {
        QLOG_ERROR(
            logger_,
            "Failed to get certificate " + optionalText(portalError->httpStatusCode()) + " with message " +
                optionalText(portalError->errorMessage()));
        throw *portalError;
    }
}

services::GetCertificateRequest CertificateBasedAuthManager::createCertificateRequest() {
    if (!inboundEncryptionContext_ || !directoryZerna_) {
        QLOG_ERROR(logger_, "Missing required session information for certificate request");
        return services::GetCertificateRequest();
    }
    std::optional<std::vector<services::KeyContextEntry>> keyContext;
    if (inboundEncryptionContext_->keyContext) {
        keyContext.emplace();
        for (const auto &[key, value] : *inboundEncryptionContext_->keyContext) {
            keyContext->emplace_back(key, value);
        }
    }
    services::OutboundEncryptionContext outbound(
        inboundEncryptionContext_->inlineKey, std::move(keyContext), inboundEncryptionContext_->sarnetKeyZerna);
    return services::GetCertificateRequest(std::move(outbound), directoryZerna_);
}

void CertificateBasedAuthManager::sendCertificate() {
    QLOG_INFO(logger_, "Sending user logon certificate.");
    auto self = shared_from_this();
    queue_->post([self] {
        if (self->certificateIs("ISSUED")) {
            self->sendCertificateThroughDataChannel();
            return;
        }
        platform::async::spawn(*self->queue_, [self]() -> Task<void> {
            try {
                co_await self->fetchCertificate();
            } catch (...) {
                QLOG_ERROR(
                    self->logger_,
                    "Unable to successfully call fetchCertificate: " +
                        platform::core::describeFailure(std::current_exception()));
                co_return;
            }
            if (self->certificateIs("ISSUED")) {
                self->sendCertificateThroughDataChannel();
            } else {
                self->initPolling();
            }
        });
    });
}

void CertificateBasedAuthManager::initPolling() {
    if (pollingTimer_) {
        stopPolling();
    }
    // A retry time of zero or less would poll without pause: the default applies.
    std::optional<std::int64_t> retry = cert_ ? cert_->retryTimeSeconds : std::nullopt;
    pollingInterval_ = retry && *retry > 0 ? static_cast<double>(*retry) : defaultPollingInterval;
    maxRetries_ = static_cast<int>(std::trunc(maxPollingDuration / pollingInterval_)) + 1;
    currentPollingCount_ = 0;
    QLOG_INFO(
        logger_,
        "Start certificate polling. Max retries: " + std::to_string(maxRetries_) +
            ", Interval: " + QuorvelTimerFactory::intervalText(pollingInterval_) + " seconds");
    ++pollingGeneration_;
    std::uint64_t generation = pollingGeneration_;
    double interval = pollingInterval_;
    std::weak_ptr<CertificateBasedAuthManager> weak = weak_from_this();
    runOnMainThread([weak, interval, generation] {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        auto timer = self->quorvelTimerFactory_->scheduledTimer(
            "CertBasedAuthTimer", interval, true, [weak, generation](const std::shared_ptr<IQuorvelTimer> &) {
                if (auto owner = weak.lock()) {
                    platform::async::spawn(*owner->queue_, [owner, generation]() -> Task<void> {
                        if (generation == owner->pollingGeneration_) {
                            co_await owner->pollCertificate();
                        }
                    });
                }
            });
        self->queue_->post([self, timer, generation] {
            if (generation != self->pollingGeneration_) {
                runOnMainThread([timer] { (void)timer->invalidate(); });
                return;
            }
            self->pollingTimer_ = timer;
        });
    });
}

Task<void> CertificateBasedAuthManager::pollCertificate() {
    QLOG_INFO(logger_, "Certificate polling callback. Current Poll number " + std::to_string(currentPollingCount_));
    ++currentPollingCount_;
    std::exception_ptr failure;
    try {
        co_await fetchCertificate();
    } catch (...) {
        failure = std::current_exception();
    }
    co_await platform::async::resumeOn(*queue_);
    if (failure) {
        QLOG_WARNING(logger_, "Failed while polling for certificate: " + platform::core::describeFailure(failure));
        if (currentPollingCount_ < maxRetries_) {
            co_return;
        }
        stopPolling();
        handlePollingError(unexpectedError());
        co_return;
    }
    if (certificateIs("ISSUED")) {
        QLOG_INFO(logger_, "Certificate is ISSUED, handling issued certificate");
        handleIssuedCertificate();
        stopPolling();
    } else if (certificateIs("PENDING") && currentPollingCount_ > maxRetries_) {
        QLOG_WARNING(logger_, "Certificate polling timed out.");
        stopPolling();
        handlePollingTimeout();
    } else if (certificateIs("PENDING")) {
        QLOG_INFO(
            logger_,
            "Certificate still PENDING, continuing to poll. Current Poll number " +
                std::to_string(currentPollingCount_));
    } else {
        QLOG_WARNING(
            logger_,
            "Certificate not in expected state: " + (cert_ && cert_->status ? *cert_->status : std::string("Unknown")));
        stopPolling();
        handlePollingError(unexpectedError());
    }
}

void CertificateBasedAuthManager::stopPolling() {
    QLOG_INFO(logger_, "Stopping polling for cert");
    ++pollingGeneration_;
    if (pollingTimer_) {
        auto timer = pollingTimer_;
        runOnMainThread([timer] { (void)timer->invalidate(); });
    }
    pollingTimer_.reset();
}

void CertificateBasedAuthManager::handleIssuedCertificate() {
    QLOG_INFO(logger_, "Certificate polling successful, sending cert to DataChannel.");
    sendCertificateThroughDataChannel();
}

void CertificateBasedAuthManager::handlePollingTimeout() {
    QLOG_INFO(logger_, "Sending certificate polling timeout as failure to DataChannel.");
    sendFailureResponseThroughDataChannel();
}

void CertificateBasedAuthManager::handlePollingError(const platform::datachannel::Error &error) {
    QLOG_ERROR(logger_, "Certificate polling error: " + error.errorMessage.value_or(""));
    sendFailureResponseThroughDataChannel();
}

void CertificateBasedAuthManager::sendCertificateThroughDataChannel() {
    sendResponse(true, "Failed to build certificate response", "Failed to send certificate through data channel: ");
}

void CertificateBasedAuthManager::sendFailureResponseThroughDataChannel() {
    sendResponse(false, "Failed to build failure response", "Failed to send failure response through data channel: ");
}

void CertificateBasedAuthManager::sendResponse(bool success, const char *buildFailure, const char *sendFailure) {
    auto response = buildDataChannelResponse(success);
    if (!response) {
        QLOG_ERROR(logger_, buildFailure);
        return;
    }
    auto service = kalvorDataChannelService_;
    auto logger = logger_;
    std::string failureText = sendFailure;
    platform::async::spawn(*queue_, [service, logger, failureText, response = std::move(*response)]() -> Task<void> {
        try {
            (void)co_await service->sendGetUserLogonCertificateResponseAsync(response);
        } catch (...) {
            QLOG_ERROR(logger, failureText + platform::core::describeFailure(std::current_exception()));
        }
    });
}

std::optional<platform::datachannel::GetUserLogonCertificateResponse>
CertificateBasedAuthManager::buildDataChannelResponse(bool success) {
    auto userName = currentUserContext_->getUserName();
    if (!userName) {
        QLOG_ERROR(logger_, "Username is missing from currentUserContext");
        return std::nullopt;
    }
    if (!cert_) {
        QLOG_ERROR(logger_, "Certificate is not available");
        return std::nullopt;
    }
    if (!cert_->certificateInfo) {
        QLOG_ERROR(logger_, "Certificate info is missing from the certificate");
        return std::nullopt;
    }
    const auto &info = *cert_->certificateInfo;
    std::optional<std::string> certificateBlob = info.certificate ? info.certificate->blob : std::nullopt;
    std::optional<std::string> privateKeyBlob = info.privateKey ? info.privateKey->blob : std::nullopt;
    if (success && !certificateBlob) {
        QLOG_ERROR(logger_, "User certificate is missing for a successful response");
        return std::nullopt;
    }
    if (success && !privateKeyBlob) {
        QLOG_ERROR(logger_, "Private key is missing for a successful response");
        return std::nullopt;
    }
    platform::datachannel::GetUserLogonCertificateResponse response;
    response.requestId = platform::foundation::Uuid::random().uuidString();
    response.success = success;
    response.username = *userName;
    response.userCert = certificateBlob.value_or("");
    response.privateKey = privateKeyBlob.value_or("");
    return response;
}

} // namespace app
