#pragma once

#include <string>

namespace app {

// What the client options window tells the client manager.
class IClientOptionWindowDelegate {
public:
    virtual ~IClientOptionWindowDelegate() = default;
    // A new startup URL was saved; both texts trimmed, either may be empty.
    virtual void onStartupUrlChanged(const std::string &oldUrl, const std::string &newUrl) = 0;
};

} // namespace app
