#pragma once

#include <string>

namespace services {

// The installation's client identifier and the client's user agent.
class IQuorvelClientIdProvider {
public:
    virtual ~IQuorvelClientIdProvider() = default;
    // "MacClient/" + the bundle version + " ClientID: " + the client identifier.
    [[nodiscard]] virtual std::string getUserAgent() = 0;
    // A 36-character UUID text; never fails, never empty.
    [[nodiscard]] virtual std::string getClientId() = 0;
};

} // namespace services
