#pragma once

#include "protocols/IMacOSKeyboardEventHandler.h"

#include <memory>

namespace protocols {

// Takes the keyboard event handler an adapter makes for itself (the PCoIP adapter does; the Mivo adapter ignores
// the delegate).
class ProtocolEventHandlersSetupDelegate {
public:
    virtual ~ProtocolEventHandlersSetupDelegate() = default;

    virtual void onSetupEventHandlers(const std::shared_ptr<IMacOSKeyboardEventHandler> &handler) = 0;
};

} // namespace protocols
