#pragma once

#include "viewer/SidebarButtonConfiguration.h"

#include "platform/async/ObservationToken.h"
#include "platform/logging/Logger.h"
#include "platform/ui/Color.h"
#include "platform/ui/SplitViewController.h"

#include <memory>
#include <optional>
#include <vector>

namespace platform::ui {
class Button;
class StackView;
} // namespace platform::ui

namespace viewer {

// The settings window's content: a sidebar of text buttons, one per entry (hidden ones stay in the column), and
// the selected entry's pane beside it. The buttons take the named colours "ToolbarBgColor" and
// "SidebarBorderFillColor" of the viewer's resources in the application's current appearance and are rebuilt
// when it changes; the selection, by tag, survives every rebuild. Main thread only.
class SidebarViewController final : public platform::ui::SplitViewController {
public:
    static constexpr double sidebarMinimumThickness = 150;
    static constexpr double sidebarMaximumThickness = 300;
    // Room for the longest default title at the button font; the user may drag it within the limits.
    static constexpr double sidebarInitialThickness = 180;
    static constexpr double buttonFontSize = 13;
    static constexpr double buttonHeight = 30;

    SidebarViewController();
    explicit SidebarViewController(platform::logging::Logger logger);

    // Replaces the entries; a loaded sidebar builds its buttons again.
    void setConfigurations(std::vector<SidebarButtonConfiguration> configurations);
    [[nodiscard]] std::vector<SidebarButtonConfiguration> &configurations() { return configurations_; }

    // Selecting a button: styles, the selected tag, and the pane of the first entry whose title matches the
    // button's (without surrounding blanks, ignoring case) in the content area.
    void buttonClicked(platform::ui::Button &sender);
    // The appearance changed: the column's background and the buttons again.
    void appearanceChanged();
    // Hides or shows the language entry and builds the buttons again.
    void setLanguageEntryHidden(bool isHidden);
    // Tells the pane on show that it is about to appear (the window is being shown).
    void viewWillAppear() override;

    [[nodiscard]] int selectedButtonTag() const { return selectedButtonTag_; }
    [[nodiscard]] const std::shared_ptr<platform::ui::StackView> &stackView() const { return stackView_; }
    [[nodiscard]] std::vector<std::shared_ptr<platform::ui::Button>> buttons() const;
    [[nodiscard]] const std::shared_ptr<platform::ui::ViewController> &sidebarVC() const { return sidebarVC_; }
    [[nodiscard]] const std::shared_ptr<platform::ui::ViewController> &currentContentViewController() const {
        return currentContentViewController_;
    }
    // The content area's view controller (the last split item's).
    [[nodiscard]] std::shared_ptr<platform::ui::ViewController> contentArea() const;

    // The named colours as the current appearance shows them; clear where the resources lack them.
    [[nodiscard]] static platform::ui::Color bgColor();
    [[nodiscard]] static platform::ui::Color buttonFillColor();

protected:
    void viewDidLoad() override;

private:
    void configureStackView(platform::ui::View &in);
    void addSidebarButtons();
    void rebuildSidebarButtons();
    void removeSidebarButtons();
    void selectButtonsWithSelectedTag();
    void updateButtonStyle(platform::ui::Button &button, bool isSelected);
    [[nodiscard]] bool isInVisibleWindow();

    platform::logging::Logger logger_;
    std::shared_ptr<platform::ui::StackView> stackView_;
    std::optional<platform::async::ObservationToken> effectiveAppearanceObserver_;
    std::shared_ptr<platform::ui::ViewController> sidebarVC_;
    std::vector<SidebarButtonConfiguration> configurations_;
    std::shared_ptr<platform::ui::ViewController> currentContentViewController_;
    int selectedButtonTag_ = 0;
};

} // namespace viewer
