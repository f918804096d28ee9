/*
 * Declares a window controller that takes its nib name at construction and its client manager
 * later, through configure(); until then the manager pointer is null. Window creation and set-up
 * go through the overridden loadWindow() and windowDidLoad().
 */
#pragma once

#include "app/windows/IAboutAppWindowController.h"
#include "app/windows/Nibs.h"

#include "platform/logging/Logger.h"
#include "platform/ui/WindowController.h"

#include <memory>
#include <optional>
#include <string>

namespace app {

class IQuorvelClientManager;

// The About window: version, copyright, the agreement notice with its three links, and the notices button.
// Main thread only.
class AboutAppWindowController final : public platform::ui::WindowController, public IAboutAppWindowController {
public:
    explicit AboutAppWindowController(std::string windowNibName = "AboutAppWindow");

    // Shares ownership of the manager; a later call replaces it and releases this controller's
    // share in the previous one.
    void configure(std::shared_ptr<IQuorvelClientManager> quorvelClientManager) {
        clientManager_ = std::move(quorvelClientManager);
    }
    [[nodiscard]] std::shared_ptr<platform::ui::Window> getWindow() override;
    void onThirdPartyNoticesPressed();

    // Refers to the controller's own member, so the reference must not outlive the controller.
    [[nodiscard]] const nib::AboutAppOutlets &outlets() const { return outlets_; }
    [[nodiscard]] const std::optional<std::string> &appVersion() const { return appVersion_; }

protected:
    std::shared_ptr<platform::ui::Window> loadWindow() override;
    void windowDidLoad() override;

private:
    void setEulaText();

    platform::logging::Logger logger_;
    // Holds no value after construction, so readers must allow for an absent version.
    std::optional<std::string> appVersion_;
    nib::AboutAppOutlets outlets_;
    std::shared_ptr<IQuorvelClientManager> clientManager_;
    std::string windowNibName_;
};

} // namespace app
