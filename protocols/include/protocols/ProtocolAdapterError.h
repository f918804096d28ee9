#pragma once

#include "platform/foundation/Error.h"

#include <string>
#include <utility>

namespace protocols {

// What an adapter throws. Each case has one fixed description.
class ProtocolAdapterError : public platform::foundation::Error {
public:
    enum class Case { nullReference, notImplemented, connectFailed, requestToplogyFailed };

    // A needed object was missing: "<dataType> object is nil".
    [[nodiscard]] static ProtocolAdapterError nullReference(std::string dataType) {
        return ProtocolAdapterError(Case::nullReference, std::move(dataType), {});
    }
    // The adapter does not offer the named feature: "Protocol <name> not supported".
    [[nodiscard]] static ProtocolAdapterError notImplemented(std::string name) {
        return ProtocolAdapterError(Case::notImplemented, std::move(name), {});
    }
    // The library refused the connection: "ConnectFailed: <code> <message>".
    [[nodiscard]] static ProtocolAdapterError connectFailed(std::string code, std::string message) {
        return ProtocolAdapterError(Case::connectFailed, std::move(code), std::move(message));
    }
    // A display-topology request failed: "RequestToplogyFailed: <message>" (the case is spelled so).
    [[nodiscard]] static ProtocolAdapterError requestToplogyFailed(std::string message) {
        return ProtocolAdapterError(Case::requestToplogyFailed, {}, std::move(message));
    }

    [[nodiscard]] Case errorCase() const { return case_; }
    // nullReference: the data type; notImplemented: the name; connectFailed: the code.
    [[nodiscard]] const std::string &subject() const { return subject_; }
    // connectFailed and requestToplogyFailed: the message.
    [[nodiscard]] const std::string &message() const { return message_; }

    [[nodiscard]] std::string errorDescription() const { return description(); }
    [[nodiscard]] std::string description() const override;

    friend bool operator==(const ProtocolAdapterError &a, const ProtocolAdapterError &b) {
        return a.case_ == b.case_ && a.subject_ == b.subject_ && a.message_ == b.message_;
    }

private:
    ProtocolAdapterError(Case c, std::string subject, std::string message)
        : case_(c), subject_(std::move(subject)), message_(std::move(message)) {}
    Case case_;
    std::string subject_;
    std::string message_;
};

} // namespace protocols
