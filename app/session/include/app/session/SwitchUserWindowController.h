#pragma once

#include "app/interfaces/ISwitchUserWindowController.h"
#include "app/session/SwitchUserWindowNib.h"
#include "app/session/UserType.h"

#include "platform/datachannel/LogonMessage.h"
#include "platform/logging/Logger.h"
#include "platform/ui/WindowController.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::foundation {
class UserDefaults;
}
namespace platform::ui {
class Button;
}

namespace app {

// The window in which a builder session's user logs on as another Windows account: one of the three builder
// accounts (with the deployment's password, read from the settings under localUserPasswordKey and never shown or
// logged) or a directory account. Each logon is a data-channel request through the client manager. Main thread
// only.
class SwitchUserWindowController final : public platform::ui::WindowController,
                                         public ISwitchUserWindowController,
                                         public std::enable_shared_from_this<SwitchUserWindowController> {
public:
    static constexpr std::string_view localUserPasswordKey = "BuilderLocalUserPassword";
    static constexpr std::string_view adminUserName = "ImageBuilderAdmin";
    static constexpr std::string_view testUserName = "ImageBuilderTest";
    static constexpr std::string_view templateUserName = "DefaultProfileUser";
    static constexpr std::string_view userNamePrefix = ".\\";

    SwitchUserWindowController(
        platform::logging::Logger logger, std::shared_ptr<platform::foundation::UserDefaults> settings);

    void show() override;
    void
    configure(std::shared_ptr<IQuorvelClientManager> clientManager, std::vector<std::string> instanceUsers) override;
    void closeWindow() override;
    [[nodiscard]] std::shared_ptr<platform::ui::Window> window() override { return WindowController::window(); }

    void onSegmentChanged();
    void onAdminPressed();
    void onTestPressed();
    void onTemplatePressed();
    void onLoginPressed();
    // The password field's command: "insertNewline:" runs the directory logon while its button is enabled and is
    // handled either way; any other command is not handled.
    bool doCommandBySelector(std::string_view selector);

    // A directory user name is "DOMAIN\user" or "user@domain" (empty pieces dropped); the password not blank.
    [[nodiscard]] static bool isDirectoryLogonValid(const std::string &username, const std::string &password);

    [[nodiscard]] const nib::SwitchUserOutlets &outlets() const { return outlets_; }

protected:
    std::shared_ptr<platform::ui::Window> loadWindow() override;
    void windowDidLoad() override;

private:
    void updateUserButtons();
    void updateDescriptions();
    void logonAsLocalUser(std::string_view accountName, UserType type, std::shared_ptr<platform::ui::Button> button);
    void logonAsDirectoryUser();
    void showError(const std::string &message, UserType type);
    void showErrorAndEmitMetric(UserType type, const std::optional<platform::datachannel::LogonMessage> &message);
    void resetTabs();
    void setAccountButtonsEnabled(bool enabled);
    [[nodiscard]] bool hasUser(std::string_view name) const;

    platform::logging::Logger logger_;
    std::shared_ptr<platform::foundation::UserDefaults> settings_;
    std::shared_ptr<IQuorvelClientManager> quorvelClientManager_;
    std::vector<std::string> instanceUsers_;
    nib::SwitchUserOutlets outlets_;
};

} // namespace app
