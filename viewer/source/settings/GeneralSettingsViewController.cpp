/*
 * Shows the general settings pane, whose one button opens the desktop's appearance settings.
 * loadView fetches the controls by identifier and viewDidLoad wires them, so the outlets have to
 * be set first. A click runs through onOpenAppearanceSelected to openSystemSettings, which checks
 * the address and hands it to the application backend.
 */
#include "viewer/settings/GeneralSettingsViewController.h"

#include "viewer/ViewerNibs.h"
#include "viewer/settings/SettingsPaneSupport.h"

#include "platform/foundation/Url.h"
#include "platform/logging/LogManager.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"

namespace viewer {

namespace ui = platform::ui;

GeneralSettingsViewController::GeneralSettingsViewController(const std::shared_ptr<IViewerManager> &viewerManager)
    : GeneralSettingsViewController(viewerManager, platform::logging::getLogger()) {}

GeneralSettingsViewController::GeneralSettingsViewController(
    const std::shared_ptr<IViewerManager> &viewerManager, platform::logging::Logger logger)
    : logger_(std::move(logger)), viewerManager_(viewerManager) {}

std::shared_ptr<ui::View> GeneralSettingsViewController::loadView() {
    auto view = nib::loadView(generalSettingsNibName);
    // On this path the base class supplies the view and no outlet is looked up, which is why
    // viewDidLoad tests the button before using it.
    if (!view) {
        return ViewController::loadView();
    }
    lblGeneralTitle = view->find<ui::TextField>("lblGeneralTitle");
    lblAppearance = view->find<ui::TextField>("lblAppearance");
    btnAppearance = view->find<ui::Button>("btnAppearance");
    return view;
}

void GeneralSettingsViewController::viewDidLoad() {
    std::weak_ptr<ViewController> weak = weak_from_this();
    if (btnAppearance) {
        // The action holds a weak pointer: the button does not keep its controller alive, and a
        // click after the controller is gone does nothing.
        btnAppearance->setAction([weak](ui::Control &) {
            if (auto self = std::static_pointer_cast<GeneralSettingsViewController>(weak.lock())) {
                self->onOpenAppearanceSelected();
            }
        });
    }
    settingspane::labelWithOwnText(lblGeneralTitle);
    settingspane::labelWithOwnText(lblAppearance);
    settingspane::labelWithOwnText(btnAppearance);
}

void GeneralSettingsViewController::refreshIfVisible() {
    (void)settingspane::isShownInVisibleWindow(*this);
}

void GeneralSettingsViewController::onOpenAppearanceSelected() {
    openSystemSettings(appearanceSettingsUrl);
}

void GeneralSettingsViewController::openSystemSettings(const std::string &url) {
    // The parsed result serves as a check alone; the backend receives the original string.
    auto parsed = platform::foundation::Url::parse(url);
    if (!parsed) {
        logger_.warning("Failed to construct System Preferences URL");
        return;
    }
    // The desktop's answer changes nothing here.
    (void)ui::Application::shared().backend().openUrl(url);
}

} // namespace viewer
