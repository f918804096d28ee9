#pragma once

#include "services/TransportType.h"

#include "platform/foundation/Error.h"

#include <optional>
#include <string>

namespace services {

// The endpoint parser could not turn the portal's endpoint texts into connection data.
class QuorvelEndpointParserError : public platform::foundation::Error {
public:
    enum class Case { invalidInput, notFound, invalidEndpoint };

    [[nodiscard]] static QuorvelEndpointParserError invalidInput(
        std::string endPoint, TransportType transportType, std::string quicEndpoint, std::string invalidPropName) {
        return QuorvelEndpointParserError(
            Case::invalidInput,
            std::move(endPoint),
            transportType,
            std::move(quicEndpoint),
            std::move(invalidPropName));
    }
    [[nodiscard]] static QuorvelEndpointParserError notFound(
        std::string endPoint, TransportType transportType, std::string quicEndpoint, std::string notFoundPropName) {
        return QuorvelEndpointParserError(
            Case::notFound, std::move(endPoint), transportType, std::move(quicEndpoint), std::move(notFoundPropName));
    }
    [[nodiscard]] static QuorvelEndpointParserError invalidEndpoint(std::string errorMessage) {
        return QuorvelEndpointParserError(Case::invalidEndpoint, {}, TransportType::TCP, {}, std::move(errorMessage));
    }

    [[nodiscard]] Case errorCase() const { return case_; }
    [[nodiscard]] const std::string &endPoint() const { return endPoint_; }
    [[nodiscard]] TransportType transportType() const { return transportType_; }
    [[nodiscard]] const std::string &quicEndpoint() const { return quicEndpoint_; }
    // The property that was invalid or not found, or the message of invalidEndpoint.
    [[nodiscard]] const std::string &detail() const { return detail_; }

    [[nodiscard]] std::optional<std::string> errorDescription() const { return description(); }
    [[nodiscard]] std::string description() const override;
    // description() with the URLs' queries and payloads shown as "xxx", for logs.
    [[nodiscard]] std::string maskedDescription() const;

private:
    QuorvelEndpointParserError(Case c, std::string endPoint, TransportType t, std::string quic, std::string detail)
        : case_(c), endPoint_(std::move(endPoint)), transportType_(t), quicEndpoint_(std::move(quic)),
          detail_(std::move(detail)) {}
    Case case_;
    std::string endPoint_;
    TransportType transportType_;
    std::string quicEndpoint_;
    std::string detail_;
};

} // namespace services
