/*
 * Turns the cursor records of the PCoIP library into cursors shown by the display delegate. The
 * caller first copies a record out with getShapeData, then hands the copy to createCursor, which
 * checks it, picks a pixel format and sets the image on the main thread. A shape that fails the
 * check gives the arrow cursor instead. Hiding takes a separate path with one cached invisible
 * cursor.
 */
#include "protocols/PCoIPCursorManager.h"

#include "protocols/ProtocolDisplayLayoutChangeDelegate.h"

#include "platform/async/MainThread.h"
#include "platform/logging/LogManager.h"
#include "platform/ui/Cursor.h"

#include <cstddef>
#include <cstring>
#include <span>

namespace protocols {

namespace {

// Bytes in one row, with rows padded to whole 32-bit words: 32 pixels of 1 bit take (32 + 31) / 32
// * 4 = 4 bytes, and 33 pixels take 8.
std::size_t strideOf(std::size_t width, std::size_t depth) {
    return (width * depth + 31) / 32 * 4;
}

} // namespace

PCoIPCursorManager::PCoIPCursorManager() : PCoIPCursorManager(platform::logging::getLogger()) {}

PCoIPCursorManager::PCoIPCursorManager(platform::logging::Logger logger) : logger_(std::move(logger)) {}

std::optional<ShapeData> PCoIPCursorManager::getShapeData(uPCOIP_CLIENT_CURSOR_UPDATE_DATA data) {
    const sPCOIP_CLIENT_CURSOR_SHAPE *record = data.shape;
    if (record == nullptr) {
        return std::nullopt;
    }
    ShapeData shape;
    shape.type = record->type;
    shape.hotX = record->hot_x;
    shape.hotY = record->hot_y;
    shape.width = record->width;
    shape.height = record->height;
    shape.andDepth = record->and_depth;
    shape.xorDepth = record->xor_depth;
    shape.dataSizeInBytes = record->data_size;
    // The bytes are copied, so the shape can wait for the main thread after the library's record
    // has gone. Without bytes the data stays empty, while dataSizeInBytes still holds what the
    // record claimed.
    if (record->data != nullptr && record->data_size > 0) {
        shape.data.assign(record->data, record->data + record->data_size);
    }
    return shape;
}

bool PCoIPCursorManager::isCursorVisible(uPCOIP_CLIENT_CURSOR_UPDATE_DATA data) {
    return data.visible != 0;
}

std::optional<platform::ui::Point> PCoIPCursorManager::getCursorPosition(uPCOIP_CLIENT_CURSOR_UPDATE_DATA data) {
    if (data.position == nullptr) {
        return std::nullopt;
    }
    return platform::ui::Point{static_cast<double>(data.position->x), static_cast<double>(data.position->y)};
}

// Colour shapes pass without a look at their size. A masked shape must fill its data exactly with
// the AND rows followed by the XOR rows: at 32 x 32 and 1 bit each that is 128 + 128 = 256 bytes.
bool PCoIPCursorManager::isValidShape(const ShapeData &shape) {
    if (shape.type == PCOIP_CURSOR_TYPE_COLOR) {
        return true;
    }
    if (shape.type != PCOIP_CURSOR_TYPE_MASKED) {
        return false;
    }
    std::size_t andSize = shape.height * strideOf(shape.width, shape.andDepth);
    std::size_t xorSize = shape.height * strideOf(shape.width, shape.xorDepth);
    return andSize <= 128 && xorSize <= 4096 && andSize + xorSize == shape.dataSizeInBytes &&
           (shape.andDepth == 32 || (shape.andDepth == 1 && shape.xorDepth == 1));
}

void PCoIPCursorManager::createCursor(
    const ShapeData &shape, const std::shared_ptr<ProtocolDisplayLayoutChangeDelegate> &target) {
    logger_.log(
        platform::logging::Level::trace,
        [&] {
            return "Changing cursor to type[" + std::to_string(shape.type) + "] w[" + std::to_string(shape.width) +
                   "] h[" + std::to_string(shape.height) + "] andD[" + std::to_string(shape.andDepth) + "] xorD[" +
                   std::to_string(shape.xorDepth) + "] size[" + std::to_string(shape.dataSizeInBytes) + "] x[" +
                   std::to_string(shape.hotX) + "] y[" + std::to_string(shape.hotY) + "]";
        },
        platform::logging::SourceLocation{__FILE__, "createCursor", __LINE__});
    auto arrow = [target] {
        platform::async::executeOnMainThread([target] { target->setCursor(platform::ui::Cursor::arrow()); });
    };
    if (!isValidShape(shape)) {
        QLOG_DEBUG(logger_, "Invalid cursor data received. defaultint to arrow cursor");
        arrow();
        return;
    }
    // The queued work holds the manager, the target and a copy of the shape, so all three last
    // until it runs. shared_from_this requires that a shared_ptr owns the manager.
    auto self = shared_from_this();
    auto hand = [self, shape, target](std::shared_ptr<platform::ui::Image> image) {
        if (image) {
            target->setCursorImage(image, shape.width, shape.height, shape.hotX, shape.hotY);
        }
    };
    if (shape.type == PCOIP_CURSOR_TYPE_COLOR || shape.andDepth == 32) {
        platform::async::executeOnMainThread(
            [shape, hand] { hand(platform::ui::Cursor::imageFromBgra(shape.data, shape.width, shape.height)); });
    } else if (shape.andDepth == 1) {
        platform::async::executeOnMainThread([shape, hand] {
            std::span<const std::uint8_t> planes(shape.data);
            // Both planes are 1 bit deep here, so they are equally long and the middle of the data
            // is where the XOR plane starts.
            std::size_t half = planes.size() / 2;
            hand(platform::ui::Cursor::imageFromMasks(
                planes.first(half), planes.subspan(half), shape.width, shape.height));
        });
    } else {
        QLOG_DEBUG(
            logger_, "Invalid Cursor Data Received (and case not caught as expected). Defaulting to Arrow Cursor)");
        arrow();
    }
}

void PCoIPCursorManager::setInvisibleCursor(const std::shared_ptr<ProtocolDisplayLayoutChangeDelegate> &target) {
    // Created on first use and kept, so repeated hiding reuses the same cursor object.
    if (!invisibleCursor_) {
        invisibleCursor_ = platform::ui::Cursor::hidden();
    }
    auto self = shared_from_this();
    platform::async::executeOnMainThread([self, cursor = invisibleCursor_, target] { target->setCursor(cursor); });
}

} // namespace protocols
