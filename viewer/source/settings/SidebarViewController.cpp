/*
 * Shows a column of toggle buttons beside a content area and swaps the settings pane that belongs
 * to the clicked button into that area. The configurations are the source: buttons are built from
 * them, and a click finds its pane by matching the button's title against them. Buttons are not
 * updated in place when entries or the appearance change; they are removed, built again, and the
 * one with the remembered tag is clicked anew. The pane on show is told that it will appear either
 * on the click, if the window is visible, or later through the controller's own viewWillAppear.
 */
#include "viewer/settings/SidebarViewController.h"

#include "viewer/ViewerResources.h"

#include "platform/foundation/Text.h"
#include "platform/logging/LogManager.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Button.h"
#include "platform/ui/StackView.h"
#include "platform/ui/Window.h"

namespace viewer {

namespace ui = platform::ui;

namespace {

// The sidebar's column: a plain view in a controller of its own.
class SidebarColumnController final : public ui::ViewController {
protected:
    // The stack view is sized from this frame in configureStackView, so the column needs a real
    // size before any layout has run.
    std::shared_ptr<ui::View> loadView() override {
        return std::make_shared<ui::View>(ui::Rect{{0, 0}, {SidebarViewController::sidebarMinimumThickness, 600}});
    }
};

} // namespace

SidebarViewController::SidebarViewController() : SidebarViewController(platform::logging::getLogger()) {}

SidebarViewController::SidebarViewController(platform::logging::Logger logger)
    : logger_(std::move(logger)), stackView_(std::make_shared<ui::StackView>()) {}

// The colour is looked up for the appearance in force at the call, so views already painted keep
// the old one until they are styled again. A missing named colour gives a clear background.
ui::Color SidebarViewController::bgColor() {
    return viewerNamedColor("ToolbarBgColor", ui::effectiveAppearance().value()).value_or(ui::Color::clear());
}

ui::Color SidebarViewController::buttonFillColor() {
    return viewerNamedColor("SidebarBorderFillColor", ui::effectiveAppearance().value()).value_or(ui::Color::clear());
}

void SidebarViewController::setConfigurations(std::vector<SidebarButtonConfiguration> configurations) {
    configurations_ = std::move(configurations);
    // Before the view is loaded the entries are only stored; viewDidLoad builds the buttons from
    // them through configureStackView.
    if (sidebarVC_) {
        rebuildSidebarButtons();
    }
}

// Returns a separate list, so callers can remove buttons from the stack while they loop over it.
std::vector<std::shared_ptr<ui::Button>> SidebarViewController::buttons() const {
    std::vector<std::shared_ptr<ui::Button>> found;
    for (const auto &view : stackView_->arrangedSubviews()) {
        if (auto button = std::dynamic_pointer_cast<ui::Button>(view)) {
            found.push_back(std::move(button));
        }
    }
    return found;
}

// The content area is whichever split item was added last. It is therefore right only once
// viewDidLoad has added both items, the sidebar first.
std::shared_ptr<ui::ViewController> SidebarViewController::contentArea() const {
    const auto &items = splitViewItems();
    return items.empty() ? nullptr : items.back()->viewController();
}

void SidebarViewController::viewDidLoad() {
    auto column = std::make_shared<SidebarColumnController>();
    column->view()->setBackgroundColor(bgColor());
    configureStackView(*column->view());
    sidebarVC_ = column;
    auto sidebar = ui::SplitViewItem::sidebar(column);
    sidebar->minimumThickness = sidebarMinimumThickness;
    sidebar->maximumThickness = sidebarMaximumThickness;
    sidebar->canCollapse = false;
    addSplitViewItem(sidebar);
    addSplitViewItem(ui::SplitViewItem::contentList(std::make_shared<ui::ViewController>()));
    if (auto split = splitView()) {
        (void)split->setPosition(sidebarInitialThickness, 0);
    }
    // Selecting the first button has to wait until here: buttonClicked needs the buttons made by
    // configureStackView and the content item just added.
    if (const auto &arranged = stackView_->arrangedSubviews(); !arranged.empty()) {
        if (auto first = std::dynamic_pointer_cast<ui::Button>(arranged.front())) {
            buttonClicked(*first);
        }
    }
    // The observer holds the controller weakly, so the subscription does not keep it alive, and a
    // change after its end does nothing.
    std::weak_ptr<ViewController> weak = weak_from_this();
    effectiveAppearanceObserver_ = ui::effectiveAppearance().observe([weak](ui::Appearance, ui::Appearance) {
        if (auto self = std::static_pointer_cast<SidebarViewController>(weak.lock())) {
            self->appearanceChanged();
        }
    });
}

// For a column 600 high the stack gets a height of 570. A column of width w leaves w - 10 for the
// stack and w - 30 for the buttons inside its edge insets.
void SidebarViewController::configureStackView(ui::View &in) {
    const auto size = in.frame().size;
    // 30 below the top, 5 in from either side; the buttons 10 in from the stack's sides.
    stackView_->setFrame({{5, 0}, {size.width - 10, size.height - 30}});
    stackView_->setAutoresizingMask(ui::autoresizeWidth | ui::autoresizeHeight);
    stackView_->setOrientation(ui::StackView::Orientation::vertical);
    stackView_->setDistribution(ui::StackView::Distribution::fillEqually);
    stackView_->setSpacing(5);
    stackView_->setEdgeInsets({0, 10, 0, 10});
    in.addSubview(stackView_);
    addSidebarButtons();
}

void SidebarViewController::addSidebarButtons() {
    std::weak_ptr<ViewController> weak = weak_from_this();
    for (const auto &entry : configurations_) {
        auto button = std::make_shared<ui::Button>(ui::Rect{{0, 0}, {100, buttonHeight}}, ui::Button::Type::toggle);
        // The two leading spaces indent the text from the button's edge. buttonClicked trims them
        // before it compares titles, and the accessibility label is set from the bare title.
        button->setTitle("  " + entry.title());
        button->setAction([weak](ui::Control &sender) {
            if (auto self = std::static_pointer_cast<SidebarViewController>(weak.lock())) {
                self->buttonClicked(static_cast<ui::Button &>(sender));
            }
        });
        button->setBordered(false);
        button->setAlignment(ui::TextAlignment::left);
        button->setFont(ui::Font::systemFont(buttonFontSize));
        updateButtonStyle(*button, false);
        button->setTag(static_cast<int>(entry.tag()));
        button->setHidden(entry.isHidden());
        button->setAccessibilityLabel(entry.title());
        stackView_->addArrangedSubview(button);
    }
}

// Text is white only on an unselected button in dark mode. A selected button has black text in
// both modes, because it sits on the fill colour instead of the sidebar background.
void SidebarViewController::updateButtonStyle(ui::Button &button, bool isSelected) {
    const auto background = bgColor();
    const auto fill = isSelected ? buttonFillColor() : background;
    button.setBackgroundColor(fill);
    button.setBorder(0, fill);
    const bool dark = ui::effectiveAppearance().value() == ui::Appearance::dark;
    button.setContentTintColor(dark && !isSelected ? ui::Color::white() : ui::Color::black());
    button.setBezelColor(background);
}

// Marks the sender as selected, remembers its tag, then replaces the pane. The highlight and the
// tag change even if no pane is found; in that case the previous pane stays in place.
void SidebarViewController::buttonClicked(ui::Button &sender) {
    for (const auto &button : buttons()) {
        updateButtonStyle(*button, button.get() == &sender);
    }
    selectedButtonTag_ = sender.tag();
    auto container = contentArea();
    if (!container) {
        return;
    }
    const std::string title = platform::foundation::trimmingWhitespaceAndNewlines(sender.title());
    std::shared_ptr<ui::ViewController> pane;
    // The title is the key, with case ignored: "  Display" is trimmed to "Display" and matches an
    // entry titled "display". With equal titles the first entry wins, even if its controller turns
    // out not to be a view controller.
    for (const auto &entry : configurations_) {
        if (platform::foundation::equalIgnoringCase(entry.title(), title)) {
            pane = std::dynamic_pointer_cast<ui::ViewController>(entry.viewController());
            break;
        }
    }
    if (!pane) {
        return;
    }
    // The old view goes out before the new one comes in. If the same pane is selected again, as
    // after a rebuild, its view is taken out and put back.
    if (currentContentViewController_ && currentContentViewController_->isViewLoaded()) {
        currentContentViewController_->view()->removeFromSuperview();
    }
    auto area = container->view();
    auto paneView = pane->view();
    paneView->setFrame(area->bounds());
    paneView->setAutoresizingMask(ui::autoresizeWidth | ui::autoresizeHeight);
    area->addSubview(paneView);
    currentContentViewController_ = pane;
    // With the window hidden the call is left out here, since viewWillAppear below passes it on
    // when the sidebar itself is about to appear.
    if (isInVisibleWindow()) {
        pane->viewWillAppear();
    }
}

void SidebarViewController::viewWillAppear() {
    SplitViewController::viewWillAppear();
    if (currentContentViewController_) {
        currentContentViewController_->viewWillAppear();
    }
}

bool SidebarViewController::isInVisibleWindow() {
    auto *window = isViewLoaded() ? view()->window() : nullptr;
    return window != nullptr && window->isVisible();
}

void SidebarViewController::appearanceChanged() {
    // Without a loaded column there is nothing to repaint; viewDidLoad picks the current colours
    // itself.
    if (!sidebarVC_) {
        return;
    }
    sidebarVC_->view()->setBackgroundColor(bgColor());
    rebuildSidebarButtons();
}

void SidebarViewController::removeSidebarButtons() {
    for (const auto &button : buttons()) {
        button->removeFromSuperview();
    }
}

// Clicking restores both highlight and pane after a rebuild. If no button carries the tag any
// more, no button is highlighted and the content stays as it was.
void SidebarViewController::selectButtonsWithSelectedTag() {
    const int tag = selectedButtonTag_;
    for (const auto &button : buttons()) {
        if (button->tag() == tag) {
            buttonClicked(*button);
        }
    }
}

void SidebarViewController::rebuildSidebarButtons() {
    removeSidebarButtons();
    addSidebarButtons();
    selectButtonsWithSelectedTag();
}

void SidebarViewController::setLanguageEntryHidden(bool isHidden) {
    logger_.debug([&] { return std::string("refreshRegionalSettings to ") + (isHidden ? "true" : "false"); });
    // Changes the first language entry only. Each button takes its hidden state when it is built,
    // so the new flag shows only after a rebuild.
    for (auto &entry : configurations_) {
        if (entry.tag() == SidebarButtonTag::language) {
            entry.setIsHidden(isHidden);
            rebuildSidebarButtons();
            return;
        }
    }
}

} // namespace viewer
