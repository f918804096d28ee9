#pragma once

#include "protocols/IPCoIPCursorManager.h"

#include "platform/logging/Logger.h"

#include <memory>

namespace platform::ui {
class Cursor;
}

namespace protocols {

// Colour shapes (32-bit BGRA) and masked shapes (1-bit AND and XOR planes) become images with their hot spot; a
// shape that fails the checks becomes the arrow; a hide sets one invisible cursor, made at the first hide.
class PCoIPCursorManager final : public IPCoIPCursorManager, public std::enable_shared_from_this<PCoIPCursorManager> {
public:
    PCoIPCursorManager();
    explicit PCoIPCursorManager(platform::logging::Logger logger);

    std::optional<ShapeData> getShapeData(uPCOIP_CLIENT_CURSOR_UPDATE_DATA data) override;
    bool isCursorVisible(uPCOIP_CLIENT_CURSOR_UPDATE_DATA data) override;
    std::optional<platform::ui::Point> getCursorPosition(uPCOIP_CLIENT_CURSOR_UPDATE_DATA data) override;
    void
    createCursor(const ShapeData &shape, const std::shared_ptr<ProtocolDisplayLayoutChangeDelegate> &target) override;
    void setInvisibleCursor(const std::shared_ptr<ProtocolDisplayLayoutChangeDelegate> &target) override;

    // Whether the shape can be drawn: a colour shape always (its image needs 4 * width * height bytes); a masked one
    // whose AND plane is at most 128 bytes and XOR plane at most 4096, whose planes add up to the stated length, with
    // an AND depth of 32 or both depths 1.
    [[nodiscard]] static bool isValidShape(const ShapeData &shape);

private:
    platform::logging::Logger logger_;
    std::shared_ptr<platform::ui::Cursor> invisibleCursor_;
};

} // namespace protocols
