#pragma once

#include <string>
#include <utility>

namespace protocols {

// The identity of the remote session: a session id with either an auth token or a connection tag (the other
// stays empty). The auth token is a secret and has no text form.
class ProtocolSessionConfiguration {
public:
    ProtocolSessionConfiguration(std::string sessionId, std::string authToken)
        : sessionId_(std::move(sessionId)), authToken_(std::move(authToken)) {}

    [[nodiscard]] static ProtocolSessionConfiguration
    withConnectionTag(std::string sessionId, std::string connectionTag) {
        ProtocolSessionConfiguration configuration(std::move(sessionId), std::string());
        configuration.connectionTag_ = std::move(connectionTag);
        return configuration;
    }

    [[nodiscard]] const std::string &sessionId() const { return sessionId_; }
    void setSessionId(std::string value) { sessionId_ = std::move(value); }
    [[nodiscard]] const std::string &authToken() const { return authToken_; }
    void setAuthToken(std::string value) { authToken_ = std::move(value); }
    [[nodiscard]] const std::string &connectionTag() const { return connectionTag_; }
    void setConnectionTag(std::string value) { connectionTag_ = std::move(value); }

private:
    std::string sessionId_;
    std::string authToken_;
    std::string connectionTag_;
};

} // namespace protocols
