#pragma once

#include "viewer/ISelectedMonitorsWindowController.h"
#include "viewer/ScreenEntity.h"

#include "platform/logging/Logger.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/WindowController.h"
#include "platform/ui/WindowDelegate.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::ui {
class Box;
class TextField;
} // namespace platform::ui

namespace viewer {

// One tile of the monitor chooser: its 1-based place in the row, the screen's name, whether it is chosen and its
// size in points.
class IMonitorButton {
public:
    virtual ~IMonitorButton() = default;
    [[nodiscard]] virtual std::uint32_t id() const = 0;
    [[nodiscard]] virtual const std::string &name() const = 0;
    [[nodiscard]] virtual bool isSelected() const = 0;
    [[nodiscard]] virtual double width() const = 0;
    [[nodiscard]] virtual double height() const = 0;
};

// A toggle tile titled with its place, its tool tip the screen's name, light blue, with a red border while chosen.
// It keeps the screen it was made for. Main thread only.
class MonitorButton final : public platform::ui::Button, public IMonitorButton {
public:
    MonitorButton(std::uint32_t id, ScreenEntity screen, platform::ui::Rect frame);

    [[nodiscard]] std::uint32_t id() const override { return fId; }
    [[nodiscard]] const std::string &name() const override { return fName; }
    [[nodiscard]] bool isSelected() const override { return state() == platform::ui::ControlState::on; }
    [[nodiscard]] double width() const override { return frame().size.width; }
    [[nodiscard]] double height() const override { return frame().size.height; }

    [[nodiscard]] const ScreenEntity &screen() const { return screen_; }
    [[nodiscard]] const std::string &toolTip() const { return fName; }
    // The red border's width: 1 marks a chosen tile, 0 hides it.
    void setBorderWidth(double width);
    [[nodiscard]] std::string_view kind() const override { return "MonitorButton"; }

private:
    const std::uint32_t fId;
    const std::string fName;
    const ScreenEntity screen_;
};

// The monitor chooser: one tile per local screen drawn to scale in one row, apply and close. Apply wants at least
// two screens, each touching the first chosen one, and asks the viewer manager for full screen over all monitors
// or the chosen ones. A child of the streaming window, one level above it. Main thread only; hold it by shared
// pointer.
class SelectedMonitorsWindowController final : public platform::ui::WindowController,
                                               public platform::ui::WindowDelegate,
                                               public ISelectedMonitorsWindowController,
                                               public std::enable_shared_from_this<SelectedMonitorsWindowController> {
public:
    SelectedMonitorsWindowController();
    explicit SelectedMonitorsWindowController(platform::logging::Logger logger);

    // The layout's name.
    static constexpr const char *windowNibName = "SelectedMonitorsWindow";

    void configure(const std::shared_ptr<IViewerManager> &viewerManager) override;
    bool presentSelectedMonitorsWindow() override;
    void closeWindow() override;

    // WindowDelegate.
    void windowDidResignKey(platform::ui::Window &window) override;
    void windowWillClose(platform::ui::Window &window) override;
    void windowDidBecomeKey(platform::ui::Window &window) override;

    void onApply();
    void onClose();
    void onMonitorButtonAction(MonitorButton &sender);

    void addMonitors();
    void removeMonitors();
    void setErrorMessage(const std::string &message);
    // The chosen tiles' screens, in tile order; a tile whose screen is gone adds nothing.
    [[nodiscard]] std::vector<ScreenEntity> getSelectedScreens() const;
    // Side by side or stacked with a shared edge of positive length; exact comparisons.
    [[nodiscard]] static bool areAdjacent(const platform::ui::Rect &a, const platform::ui::Rect &b);

    [[nodiscard]] const std::vector<std::shared_ptr<MonitorButton>> &monitors() const { return monitors_; }
    [[nodiscard]] bool shouldAddMonitors() const { return shouldAddMonitors_; }
    [[nodiscard]] const std::shared_ptr<platform::ui::Box> &screensBox() const { return screensBox_; }
    [[nodiscard]] const std::shared_ptr<platform::ui::TextField> &lblErrorMessage() const { return lblErrorMessage_; }
    [[nodiscard]] const std::shared_ptr<platform::ui::Button> &btnApply() const { return btnApply_; }
    [[nodiscard]] const std::shared_ptr<platform::ui::Button> &btnClose() const { return btnClose_; }

protected:
    std::shared_ptr<platform::ui::Window> loadWindow() override;
    void windowDidLoad() override;

private:
    void setupAccessibilityLabels();

    platform::logging::Logger logger_;
    std::shared_ptr<IViewerManager> viewerManager_;
    std::vector<std::shared_ptr<MonitorButton>> monitors_;
    bool shouldAddMonitors_ = true;
    std::shared_ptr<platform::ui::Box> screensBox_;
    std::shared_ptr<platform::ui::TextField> lblWindowTitle_;
    std::shared_ptr<platform::ui::TextField> lblDescription_;
    std::shared_ptr<platform::ui::TextField> lblErrorMessage_;
    std::shared_ptr<platform::ui::Button> btnApply_;
    std::shared_ptr<platform::ui::Button> btnClose_;
};

} // namespace viewer
