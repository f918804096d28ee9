#include "viewer/SelectedMonitorsWindowController.h"

#include "viewer/IViewerManager.h"
#include "viewer/ScreenList.h"
#include "viewer/TarnikViewerDelegate.h"

#include "platform/logging/LogManager.h"

#include "protocols/ProtocolAdapter.h"

#include "platform/ui/Box.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace viewer {

namespace ui = platform::ui;

MonitorButton::MonitorButton(std::uint32_t id, ScreenEntity screen, ui::Rect frame)
    : Button(frame, Type::toggle), fId(id), fName(screen.name()), screen_(std::move(screen)) {
    setState(ui::ControlState::off);
    setBezelColor(ui::Color{0.4, 0.78, 1.0, 0.5});
    setBorder(0.0, ui::Color{1, 0, 0, 1});
    setTitle(std::to_string(fId));
    setIdentifier("monitor-" + std::to_string(fId));
}

void MonitorButton::setBorderWidth(double width) {
    setBorder(width, borderColor());
}

SelectedMonitorsWindowController::SelectedMonitorsWindowController()
    : SelectedMonitorsWindowController(platform::logging::getLogger()) {}

SelectedMonitorsWindowController::SelectedMonitorsWindowController(platform::logging::Logger logger)
    : logger_(std::move(logger)) {}

void SelectedMonitorsWindowController::configure(const std::shared_ptr<IViewerManager> &viewerManager) {
    viewerManager_ = viewerManager;
}

std::shared_ptr<ui::Window> SelectedMonitorsWindowController::loadWindow() {
    auto window =
        std::make_shared<ui::Window>(ui::Rect{{0, 0}, {640, 480}}, ui::windowStyleTitled | ui::windowStyleClosable);
    window->setIdentifier(windowNibName);
    window->setTitle("Select Monitors");
    auto content = std::make_shared<ui::View>(ui::Rect{{0, 0}, {640, 480}});
    const auto label = [&](const std::string &identifier, const std::string &text, ui::Rect frame) {
        auto field = ui::TextField::label(text, frame);
        field->setIdentifier(identifier);
        content->addSubview(field);
        return field;
    };
    lblWindowTitle_ = label("lblWindowTitle", "Full screen on selected monitors", {{20, 444}, {600, 24}});
    lblDescription_ = label(
        "lblDescription", "Choose two or more monitors that touch each other, then apply.", {{20, 418}, {600, 20}});
    screensBox_ = std::make_shared<ui::Box>(ui::Rect{{20, 70}, {600, 340}});
    screensBox_->setIdentifier("screensBox");
    content->addSubview(screensBox_);
    lblErrorMessage_ = label("lblErrorMessage", "", {{20, 44}, {600, 20}});
    lblErrorMessage_->setTextColor(ui::Color{0.8, 0, 0, 1});
    std::weak_ptr<SelectedMonitorsWindowController> weak = weak_from_this();
    btnApply_ = ui::Button::push("Apply", {{540, 8}, {80, 28}});
    btnApply_->setIdentifier("btnApply");
    btnApply_->setAction([weak](ui::Control &) {
        if (auto self = weak.lock()) {
            self->onApply();
        }
    });
    content->addSubview(btnApply_);
    btnClose_ = ui::Button::push("Close", {{450, 8}, {80, 28}});
    btnClose_->setIdentifier("btnClose");
    btnClose_->setAction([weak](ui::Control &) {
        if (auto self = weak.lock()) {
            self->onClose();
        }
    });
    content->addSubview(btnClose_);
    window->setContentView(content);
    return window;
}

void SelectedMonitorsWindowController::windowDidLoad() {
    auto window = this->window();
    if (!window) {
        return;
    }
    window->setDelegate(weak_from_this());
    setupAccessibilityLabels();
    setErrorMessage("");
}

void SelectedMonitorsWindowController::setupAccessibilityLabels() {
    std::string closeText = "Close";
    if (viewerManager_) {
        if (auto delegate = viewerManager_->tarnikViewerDelegate()) {
            closeText = delegate->onTranslationRequest(ViewerTranslateType::label, "Close", "Close");
        }
    }
    lblWindowTitle_->setAccessibilityLabel(lblWindowTitle_->stringValue());
    lblDescription_->setAccessibilityLabel(lblDescription_->stringValue());
    btnApply_->setAccessibilityLabel(btnApply_->title());
    btnClose_->setAccessibilityLabel(closeText);
}

void SelectedMonitorsWindowController::setErrorMessage(const std::string &message) {
    if (!lblErrorMessage_) {
        return;
    }
    lblErrorMessage_->setStringValue(message);
    lblErrorMessage_->setAccessibilityLabel(lblErrorMessage_->stringValue());
}

bool SelectedMonitorsWindowController::presentSelectedMonitorsWindow() {
    auto window = this->window();
    if (!window || !viewerManager_) {
        return false;
    }
    if (auto parent = viewerManager_->getStreamingWindow()) {
        window->setParentWindow(parent);
        window->setLevel(parent->level() + 1);
    }
    viewerManager_->centerWindowOnStreamingWindow(window, false);
    return true;
}

void SelectedMonitorsWindowController::closeWindow() {
    if (isWindowLoaded()) {
        window()->close();
    }
}

void SelectedMonitorsWindowController::windowDidResignKey(ui::Window &) {
    if (!viewerManager_) {
        return;
    }
    if (auto adapter = viewerManager_->getProtocolAdapter(); adapter && adapter->isMivoProtocol()) {
        closeWindow();
    }
}

void SelectedMonitorsWindowController::windowWillClose(ui::Window &) {
    shouldAddMonitors_ = true;
}

void SelectedMonitorsWindowController::windowDidBecomeKey(ui::Window &) {
    if (shouldAddMonitors_) {
        addMonitors();
        setErrorMessage("");
        shouldAddMonitors_ = false;
    }
}

void SelectedMonitorsWindowController::removeMonitors() {
    for (const auto &tile : monitors_) {
        tile->removeFromSuperview();
    }
    monitors_.clear();
}

void SelectedMonitorsWindowController::addMonitors() {
    removeMonitors();
    if (!screensBox_) {
        return;
    }
    auto screens = getAllScreenEntities();
    // Left to right; of two with the same left edge the upper one (y grows upwards) first.
    std::stable_sort(screens.begin(), screens.end(), [](const ScreenEntity &a, const ScreenEntity &b) {
        if (a.frame().minX() != b.frame().minX()) {
            return a.frame().minX() < b.frame().minX();
        }
        return a.frame().minY() > b.frame().minY();
    });
    double total = 0;
    for (const auto &screen : screens) {
        total += screen.frame().size.width;
    }
    const double boxWidth = screensBox_->frame().size.width;
    const double scale = total == 0 ? 1.0 : (boxWidth - 10.0 * static_cast<double>(screens.size()) - 20.0) / total;
    double x = 10.0;
    std::weak_ptr<SelectedMonitorsWindowController> weak = weak_from_this();
    for (std::size_t i = 0; i < screens.size(); ++i) {
        const auto &size = screens[i].frame().size;
        auto tile = std::make_shared<MonitorButton>(
            static_cast<std::uint32_t>(i + 1),
            screens[i],
            ui::Rect{{x, 110.0}, {scale * size.width, scale * size.height}});
        tile->setAction([weak](ui::Control &sender) {
            if (auto self = weak.lock()) {
                self->onMonitorButtonAction(static_cast<MonitorButton &>(sender));
            }
        });
        screensBox_->addSubview(tile);
        monitors_.push_back(tile);
        x += tile->width() + 10.0;
    }
}

void SelectedMonitorsWindowController::onMonitorButtonAction(MonitorButton &sender) {
    sender.setBorderWidth(sender.isSelected() ? 1.0 : 0.0);
}

std::vector<ScreenEntity> SelectedMonitorsWindowController::getSelectedScreens() const {
    std::vector<ScreenEntity> selected;
    for (const auto &tile : monitors_) {
        if (!tile->isSelected()) {
            continue;
        }
        // The tile's own screen, by name and frame: two monitors of one model share a name.
        const auto screens = getAllScreenEntities();
        auto found = std::find_if(screens.begin(), screens.end(), [&](const ScreenEntity &s) {
            return s.screenName == tile->screen().screenName && s.hasSameFrame(tile->screen());
        });
        if (found != screens.end()) {
            selected.push_back(*found);
        }
    }
    return selected;
}

bool SelectedMonitorsWindowController::areAdjacent(const ui::Rect &a, const ui::Rect &b) {
    if (b.minX() == a.maxX() || a.minX() == b.maxX()) {
        if (b.minY() < a.minY()) {
            return a.minY() < b.maxY();
        }
        if (b.minY() == a.minY()) {
            return true;
        }
        return b.minY() < a.maxY();
    }
    if (b.minY() == a.maxY() || a.minY() == b.maxY()) {
        if (b.minX() < a.minX()) {
            return a.minX() < b.maxX();
        }
        if (b.minX() == a.minX()) {
            return true;
        }
        return b.minX() < a.maxX();
    }
    return false;
}

void SelectedMonitorsWindowController::onApply() {
    setErrorMessage("");
    const auto selected = getSelectedScreens();
    std::string names;
    for (const auto &screen : selected) {
        names += (names.empty() ? "" : ",") + screen.screenName;
    }
    logger_.debug([&] { return "User select apply for the selected monitors: " + names; });
    if (selected.size() < 2) {
        logger_.debug("Selected monitors need to be more than one");
        setErrorMessage("You need to select more than one monitor");
        return;
    }
    if (!viewerManager_) {
        return;
    }
    if (selected.size() == getAllScreenEntities().size()) {
        viewerManager_->toggleFullscreenAllMonitors();
        return;
    }
    const auto &first = selected.front();
    for (std::size_t i = 1; i < selected.size(); ++i) {
        if (!areAdjacent(first.frame(), selected[i].frame())) {
            logger_.debug([&] { return "Selected screens: " + names + " were not adjacent"; });
            setErrorMessage("Selected Screens need to be adjacent");
            return;
        }
    }
    closeWindow();
    viewerManager_->toggleFullscreenSelectedMonitors(selected);
}

void SelectedMonitorsWindowController::onClose() {
    closeWindow();
}

} // namespace viewer
