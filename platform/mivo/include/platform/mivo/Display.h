#pragma once

#include "platform/async/Observable.h"
#include "platform/mivo/ClientStatus.h"
#include "platform/mivo/DisplayCaps.h"
#include "platform/mivo/DisplayLayout.h"
#include "platform/mivo/DisplayMapping.h"
#include "platform/mivo/MivoError.h"
#include "platform/remoting/FrameSink.h"
#include "platform/ui/Cursor.h"
#include "platform/ui/FrameBuffer.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace platform::remoting {
struct CursorShape;
struct Layout;
} // namespace platform::remoting

namespace platform::mivo {

class Keyboard;
class Pointer;
class SessionLink;

// The client's display: the layout the server applied, the server's display status and limits, the streaming mode
// and image scaling, and the mapping of heads onto frame surfaces, whose buffers the frames are decoded into off the
// main thread (each frame built aside and shown whole at its end). The observables are the library's to set; observers
// are called on the library's threads. Thread-safe, except map(), which is main thread only.
class Display final : public platform::remoting::FrameSink, public std::enable_shared_from_this<Display> {
public:
    Display(std::shared_ptr<SessionLink> link, std::shared_ptr<Keyboard> keyboard, std::shared_ptr<Pointer> pointer);
    ~Display() override;
    Display(const Display &) = delete;
    Display &operator=(const Display &) = delete;

    // The layout last applied by the server; none before the first.
    [[nodiscard]] platform::async::Observable<std::optional<DisplayLayout>> &layout() { return layout_; }
    [[nodiscard]] platform::async::Observable<StreamingStatus> &displayStatus() { return displayStatus_; }
    [[nodiscard]] DisplayCaps caps() const;

    // 1 best quality, 0 best responsiveness (the default).
    [[nodiscard]] int streamingMode() const;
    void setStreamingMode(int mode);
    // 1 the server scales for high-DPI heads, 0 it does not (the default).
    [[nodiscard]] int imageScaling() const;
    void setImageScaling(int scaling);

    // Asks the server for |layout|; its answer comes as a change of layout(). False without a connection or for a
    // layout the wire cannot carry (no heads, a side outside 1..16384, a position past 2^31).
    bool requestLayout(const DisplayLayout &layout);

    // Replaces every mapping with |mappings|; an empty list unmaps all. An error for a head index past the current
    // layout, a mapping without a view, or two mappings of one view; nothing changes then. Main thread only.
    [[nodiscard]] std::optional<MivoError> map(const std::vector<DisplayMapping> &mappings);

    // The remote cursor's position in head pixels, once the server gave one.
    struct CursorPosition {
        std::uint16_t headIndex = 0;
        std::uint16_t x = 0;
        std::uint16_t y = 0;
    };
    [[nodiscard]] std::optional<CursorPosition> cursorPosition() const;

    // FrameSink, on the session's thread. Tiles may be drawn several at once (into the frame being built).
    platform::remoting::PixelBuffer beginTile(std::uint16_t headId, const TileArea &area) override;
    void endTile(std::uint16_t headId, bool written) override;
    void frameEnded(std::uint32_t sequence) override;
    bool beginTiles() override { return true; }
    platform::remoting::PixelBuffer placeTile(std::uint16_t headId, const TileArea &area) override;
    void endTiles() override;

    // The library's side, on the session's thread.
    void serverLayout(const platform::remoting::Layout &layout);
    void serverCaps(DisplayCaps caps);
    void serverStatus(std::uint8_t status);
    void serverCursorShape(const platform::remoting::CursorShape &shape);
    void serverCursorPosition(std::uint16_t headId, std::uint16_t x, std::uint16_t y);
    void connected();
    // Frames completed in the last second.
    [[nodiscard]] std::uint32_t framesPerSecond() const;

    struct Mapped;
    class HeadInput;

private:
    void sendMode();

    std::shared_ptr<SessionLink> link_;
    std::shared_ptr<Keyboard> keyboard_;
    std::shared_ptr<Pointer> pointer_;
    platform::async::Observable<std::optional<DisplayLayout>> layout_;
    platform::async::Observable<StreamingStatus> displayStatus_{StreamingStatus::notAvailable};

    mutable std::mutex mutex_;
    DisplayCaps caps_;
    int streamingMode_ = 0;
    int imageScaling_ = 0;
    std::uint32_t nextRequestId_ = 1;
    std::vector<std::uint16_t> headIds_; // of the current layout, by index
    std::vector<std::pair<std::uint32_t, std::uint32_t>> headSizes_;
    std::shared_ptr<const platform::ui::Cursor> cursor_ = platform::ui::Cursor::arrow();
    std::vector<std::shared_ptr<Mapped>> mapped_;
    std::optional<CursorPosition> cursorPosition_;
    std::vector<std::int64_t> frameTimes_; // a ring of the last completions, in ms
    std::size_t frameTimeNext_ = 0;

    // The session's thread only: the tile in progress, and the surfaces that tiles drawn in parallel write into
    // (held until endTiles()).
    [[nodiscard]] std::shared_ptr<Mapped> targetOf(std::uint16_t headId, std::uint32_t &width, std::uint32_t &height);
    std::shared_ptr<Mapped> tileTarget_;
    std::optional<platform::ui::FrameBuffer::TileWrite> tileWrite_;
    std::vector<std::shared_ptr<Mapped>> placedTargets_;
};

} // namespace platform::mivo
