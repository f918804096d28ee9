#pragma once

namespace app {

// The client options window.
class IClientOptionWindowController {
public:
    virtual ~IClientOptionWindowController() = default;
    // Centres the window and makes it key and front.
    virtual void show() = 0;
    virtual void close() = 0;
};

} // namespace app
