#pragma once

namespace app {

// What the client options window tells the client manager; its operations belong to session orchestration.
class IClientOptionWindowDelegate {
public:
    virtual ~IClientOptionWindowDelegate() = default;
};

} // namespace app
