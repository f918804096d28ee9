#pragma once

#include "protocols/ShapeData.h"

#include "platform/pcoip/pcoip_client.h"
#include "platform/ui/Geometry.h"

#include <memory>
#include <optional>

namespace protocols {

class ProtocolDisplayLayoutChangeDelegate;

// Turns the PCoIP library's cursor updates into cursors for the viewer. Called on the library's callback thread; it
// hands every cursor to the target on the main thread itself.
class IPCoIPCursorManager {
public:
    virtual ~IPCoIPCursorManager() = default;

    // The shape a shape update points at; none for a null address.
    [[nodiscard]] virtual std::optional<ShapeData> getShapeData(uPCOIP_CLIENT_CURSOR_UPDATE_DATA data) = 0;
    [[nodiscard]] virtual bool isCursorVisible(uPCOIP_CLIENT_CURSOR_UPDATE_DATA data) = 0;
    [[nodiscard]] virtual std::optional<platform::ui::Point>
    getCursorPosition(uPCOIP_CLIENT_CURSOR_UPDATE_DATA data) = 0;
    // The shape's image with its hot spot, or the arrow for a shape it cannot draw.
    virtual void
    createCursor(const ShapeData &shape, const std::shared_ptr<ProtocolDisplayLayoutChangeDelegate> &target) = 0;
    virtual void setInvisibleCursor(const std::shared_ptr<ProtocolDisplayLayoutChangeDelegate> &target) = 0;
};

} // namespace protocols
