#include "platform/mivo/Display.h"

#include "platform/ui/Window.h"

#include "Log.h"
#include "SessionLink.h"

#include "platform/async/MainThread.h"
#include "platform/mivo/Keyboard.h"
#include "platform/mivo/Pointer.h"
#include "platform/remoting/messages/CursorShape.h"
#include "platform/remoting/messages/DisplayMode.h"
#include "platform/remoting/messages/Layout.h"
#include "platform/remoting/messages/LayoutRequest.h"
#include "platform/ui/FrameSurface.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <set>

namespace platform::mivo {

namespace {

constexpr std::size_t kFrameTimes = 256;

std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

// Hands one surface's input to the keyboard and the pointer, for the head it shows.
class Display::HeadInput final : public platform::ui::FrameInputHandler {
public:
    HeadInput(std::weak_ptr<Display> display, std::uint32_t headIndex)
        : display_(std::move(display)), headIndex_(headIndex) {}

    void frameKeyEvent(platform::ui::FrameSurface &, const platform::ui::KeyEvent &event) override {
        if (auto d = display_.lock()) {
            d->keyboard_->handleKeyEvent(event);
        }
    }
    void framePointerEvent(platform::ui::FrameSurface &surface, const platform::ui::PointerEvent &event) override {
        auto d = display_.lock();
        if (!d) {
            return;
        }
        std::optional<std::uint16_t> headId;
        {
            std::lock_guard lock(d->mutex_);
            if (headIndex_ < d->headIds_.size()) {
                headId = d->headIds_[headIndex_];
            }
        }
        if (headId) {
            const auto size = surface.frame().size;
            d->pointer_->handlePointerEvent(*headId, size.width, size.height, surface.scale(), event);
        }
    }
    void frameScrollEvent(platform::ui::FrameSurface &, const platform::ui::ScrollEvent &event) override {
        if (auto d = display_.lock()) {
            d->pointer_->handleScrollEvent(event);
        }
    }

private:
    std::weak_ptr<Display> display_;
    std::uint32_t headIndex_;
};

struct Display::Mapped {
    std::uint32_t headIndex = 0;
    std::shared_ptr<platform::ui::FrameBuffer> buffer;
    std::weak_ptr<platform::ui::FrameSurface> surface; // main thread only
    std::shared_ptr<HeadInput> input;
    bool touched = false; // the session's thread only
};

Display::Display(
    std::shared_ptr<SessionLink> link, std::shared_ptr<Keyboard> keyboard, std::shared_ptr<Pointer> pointer)
    : link_(std::move(link)), keyboard_(std::move(keyboard)), pointer_(std::move(pointer)),
      frameTimes_(kFrameTimes, std::numeric_limits<std::int64_t>::min()) {}

Display::~Display() = default;

DisplayCaps Display::caps() const {
    std::lock_guard lock(mutex_);
    return caps_;
}

int Display::streamingMode() const {
    std::lock_guard lock(mutex_);
    return streamingMode_;
}

void Display::setStreamingMode(int mode) {
    {
        std::lock_guard lock(mutex_);
        streamingMode_ = mode == 1 ? 1 : 0;
    }
    sendMode();
}

int Display::imageScaling() const {
    std::lock_guard lock(mutex_);
    return imageScaling_;
}

void Display::setImageScaling(int scaling) {
    {
        std::lock_guard lock(mutex_);
        imageScaling_ = scaling == 1 ? 1 : 0;
    }
    sendMode();
}

void Display::sendMode() {
    platform::remoting::DisplayMode m;
    {
        std::lock_guard lock(mutex_);
        m.streamingMode = static_cast<std::uint8_t>(streamingMode_);
        m.imageScaling = imageScaling_ == 1;
    }
    (void)link_->send(m);
}

void Display::connected() {
    sendMode();
}

bool Display::requestLayout(const DisplayLayout &layout) {
    const auto &heads = layout.heads();
    if (heads.empty() || heads.size() > 16 || !link_->connected()) {
        return false;
    }
    std::vector<platform::remoting::HeadRecord> records;
    records.reserve(heads.size());
    for (std::size_t i = 0; i < heads.size(); ++i) {
        const auto &h = heads[i];
        constexpr auto kMaxPosition = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
        if (h.width < 1 || h.width > 16384 || h.height < 1 || h.height > 16384 || h.x > kMaxPosition ||
            h.y > kMaxPosition) {
            return false;
        }
        platform::remoting::HeadRecord r;
        r.id = static_cast<std::uint16_t>(i);
        r.x = static_cast<std::int32_t>(h.x);
        r.y = static_cast<std::int32_t>(h.y);
        r.width = h.width;
        r.height = h.height;
        r.dpi = h.dpi;
        r.primary = h.isPrimary;
        r.name = h.name;
        records.push_back(r);
    }
    std::uint32_t requestId = 0;
    {
        std::lock_guard lock(mutex_);
        requestId = nextRequestId_++;
    }
    const bool sent = link_->send(platform::remoting::LayoutRequest{requestId, records});
    detail::log(
        sent ? LogLevel::info : LogLevel::error,
        sent ? "layout requested with " + std::to_string(heads.size()) + " heads" : "layout request not sent");
    return sent;
}

std::optional<MivoError> Display::map(const std::vector<DisplayMapping> &mappings) {
    std::set<platform::ui::FrameSurface *> views;
    std::size_t heads = 0;
    {
        std::lock_guard lock(mutex_);
        heads = headIds_.size();
    }
    for (const auto &m : mappings) {
        if (!m.view) {
            return MivoError(MivoError::invalidArgument, "a mapping has no view");
        }
        if (m.headIndex >= heads) {
            return MivoError(
                MivoError::invalidArgument,
                "head index " + std::to_string(m.headIndex) + " is not in the current layout");
        }
        if (!views.insert(m.view.get()).second) {
            return MivoError(MivoError::invalidArgument, "a view is mapped twice");
        }
    }
    std::shared_ptr<const platform::ui::Cursor> cursor;
    {
        std::lock_guard lock(mutex_);
        cursor = cursor_;
    }
    std::vector<std::shared_ptr<Mapped>> next;
    for (const auto &m : mappings) {
        auto mapped = std::make_shared<Mapped>();
        mapped->headIndex = m.headIndex;
        mapped->buffer = m.view->buffer();
        mapped->surface = m.view;
        mapped->input = std::make_shared<HeadInput>(weak_from_this(), m.headIndex);
        m.view->setInputHandler(mapped->input);
        m.view->setCursor(cursor);
        // The keys typed in a window showing a head go to the head's surface.
        if (auto *window = m.view->window(); window != nullptr && !window->firstResponder()) {
            window->makeFirstResponder(m.view);
        }
        next.push_back(std::move(mapped));
    }
    std::vector<std::shared_ptr<Mapped>> previous;
    {
        std::lock_guard lock(mutex_);
        previous = std::exchange(mapped_, std::move(next));
    }
    for (const auto &p : previous) {
        auto surface = p->surface.lock();
        if (surface && !views.contains(surface.get())) {
            surface->setInputHandler({});
        }
    }
    return std::nullopt;
}

std::optional<Display::CursorPosition> Display::cursorPosition() const {
    std::lock_guard lock(mutex_);
    return cursorPosition_;
}

std::shared_ptr<Display::Mapped> Display::targetOf(std::uint16_t headId, std::uint32_t &width, std::uint32_t &height) {
    std::lock_guard lock(mutex_);
    const auto it = std::find(headIds_.begin(), headIds_.end(), headId);
    if (it == headIds_.end()) {
        return nullptr;
    }
    const auto index = static_cast<std::uint32_t>(it - headIds_.begin());
    for (const auto &m : mapped_) {
        if (m->headIndex == index) {
            width = headSizes_[index].first;
            height = headSizes_[index].second;
            return m;
        }
    }
    return nullptr;
}

platform::remoting::PixelBuffer Display::beginTile(std::uint16_t headId, const TileArea &area) {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    tileTarget_ = targetOf(headId, width, height);
    if (!tileTarget_) {
        return {};
    }
    // Into the frame being built: the surface goes on drawing the last whole frame until frameEnded().
    tileWrite_.emplace(tileTarget_->buffer->writeTile(width, height, {area.x, area.y, area.width, area.height}));
    return {tileWrite_->data(), width, height, tileWrite_->stride()};
}

platform::remoting::PixelBuffer Display::placeTile(std::uint16_t headId, const TileArea &area) {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::shared_ptr<Mapped> target = targetOf(headId, width, height);
    if (!target) {
        return {};
    }
    const platform::ui::FrameBuffer::TilePlace place =
        target->buffer->placeTile(width, height, {area.x, area.y, area.width, area.height});
    target->touched = true;
    if (placedTargets_.empty() || placedTargets_.back() != target) {
        placedTargets_.push_back(std::move(target));
    }
    return {place.data, place.width, place.height, place.stride};
}

void Display::endTiles() {
    placedTargets_.clear();
}

void Display::endTile(std::uint16_t, bool written) {
    if (tileTarget_ && written) {
        tileTarget_->touched = true;
    }
    tileWrite_.reset();
    tileTarget_.reset();
}

void Display::frameEnded(std::uint32_t) {
    std::lock_guard lock(mutex_);
    for (const auto &m : mapped_) {
        if (m->touched) {
            m->touched = false;
            m->buffer->publishFrame();
        }
    }
    frameTimes_[frameTimeNext_] = nowMs();
    frameTimeNext_ = (frameTimeNext_ + 1) % frameTimes_.size();
}

std::uint32_t Display::framesPerSecond() const {
    const auto since = nowMs() - 1000;
    std::lock_guard lock(mutex_);
    return static_cast<std::uint32_t>(
        std::count_if(frameTimes_.begin(), frameTimes_.end(), [&](std::int64_t t) { return t > since; }));
}

void Display::serverLayout(const platform::remoting::Layout &layout) {
    std::vector<DisplayHead> heads;
    {
        std::lock_guard lock(mutex_);
        headIds_.clear();
        headSizes_.clear();
        for (const auto &r : layout.heads) {
            headIds_.push_back(r.id);
            headSizes_.emplace_back(r.width, r.height);
            heads.push_back(DisplayHead{
                std::string(r.name),
                r.primary,
                static_cast<std::uint32_t>(std::max(0, r.x)),
                static_cast<std::uint32_t>(std::max(0, r.y)),
                r.width,
                r.height,
                r.dpi});
        }
    }
    detail::log(LogLevel::info, "layout applied with " + std::to_string(heads.size()) + " heads");
    layout_.set(DisplayLayout::create(std::move(heads)));
}

void Display::serverCaps(DisplayCaps caps) {
    std::lock_guard lock(mutex_);
    caps_ = caps;
}

void Display::serverStatus(std::uint8_t status) {
    displayStatus_.set(static_cast<StreamingStatus>(status));
}

void Display::serverCursorShape(const platform::remoting::CursorShape &shape) {
    std::shared_ptr<const platform::ui::Cursor> cursor;
    switch (shape.kind) {
        case platform::remoting::CursorShape::Kind::arrow:
            cursor = platform::ui::Cursor::arrow();
            break;
        case platform::remoting::CursorShape::Kind::hidden:
            cursor = platform::ui::Cursor::hidden();
            break;
        case platform::remoting::CursorShape::Kind::image:
            cursor = platform::ui::Cursor::fromBgra(
                std::span<const std::uint8_t>(
                    reinterpret_cast<const std::uint8_t *>(shape.pixels.data()), shape.pixels.size()),
                shape.width,
                shape.height,
                platform::ui::Point{static_cast<double>(shape.hotX), static_cast<double>(shape.hotY)});
            break;
    }
    std::vector<std::weak_ptr<platform::ui::FrameSurface>> surfaces;
    {
        std::lock_guard lock(mutex_);
        cursor_ = cursor;
        for (const auto &m : mapped_) {
            surfaces.push_back(m->surface);
        }
    }
    platform::async::executeOnMainThread([surfaces = std::move(surfaces), cursor = std::move(cursor)] {
        for (const auto &s : surfaces) {
            if (auto surface = s.lock()) {
                surface->setCursor(cursor);
            }
        }
    });
}

void Display::serverCursorPosition(std::uint16_t headId, std::uint16_t x, std::uint16_t y) {
    std::lock_guard lock(mutex_);
    const auto it = std::find(headIds_.begin(), headIds_.end(), headId);
    if (it != headIds_.end()) {
        cursorPosition_ = CursorPosition{static_cast<std::uint16_t>(it - headIds_.begin()), x, y};
    }
}

} // namespace platform::mivo
