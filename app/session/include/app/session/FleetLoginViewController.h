#pragma once

#include "app/interfaces/IFleetLoginViewController.h"
#include "app/interfaces/UserLoginType.h"
#include "app/session/SessionNibs.h"
#include "app/windows/IModalViewController.h"

#include "platform/datachannel/LogonMessage.h"
#include "platform/logging/Logger.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <optional>
#include <string>

namespace platform::ui {
enum class TextCommand;
}

namespace app {

class CurrentUserContext;
class IQuorvelClientManager;

// The in-session logon page of the modal window: whom the user logs on as, the password and the sign-in button. A
// logon runs as a task on the main thread while the request goes over the data channel; the button is disabled
// meanwhile, so Return in the password field cannot start a second one. The password lives only in its field and in
// the request being sent: it is never kept, never logged, and the field is emptied after every attempt. Main thread
// only.
class FleetLoginViewController final : public platform::ui::ViewController,
                                       public IFleetLoginViewController,
                                       public IModalViewController {
public:
    FleetLoginViewController(
        std::shared_ptr<IQuorvelClientManager> quorvelClientManager,
        std::shared_ptr<CurrentUserContext> currentUserContext);

    // One parameter sets the login type (none when its value is no UserLoginType); any other count is logged and
    // changes nothing.
    void setNavParams(const NavParams &params) override;

    void onLoginPressed();
    // The password field's editing commands: Return starts a logon when the button is enabled and is handled in
    // every case; the others are left to the field.
    bool doCommand(platform::ui::TextCommand command);

    [[nodiscard]] std::optional<UserLoginType> userLoginType() const { return userLoginType_; }
    [[nodiscard]] const nib::FleetLoginOutlets &outlets() const { return outlets_; }
    [[nodiscard]] const std::shared_ptr<IQuorvelClientManager> &quorvelClientManager() const {
        return quorvelClientManager_;
    }
    [[nodiscard]] const std::shared_ptr<CurrentUserContext> &currentUserContext() const { return currentUserContext_; }

protected:
    std::shared_ptr<platform::ui::View> loadView() override;
    void viewDidLoad() override;

private:
    void startLogon();
    void handleError(const std::optional<platform::datachannel::LogonMessage> &answer, const std::string &userName);
    void showError(const std::string &text);
    void endAttempt();

    platform::logging::Logger logger;
    const std::string fleetLoginNibName = "FleetLoginView";
    nib::FleetLoginOutlets outlets_;
    std::shared_ptr<IQuorvelClientManager> quorvelClientManager_;
    std::shared_ptr<CurrentUserContext> currentUserContext_;
    std::optional<UserLoginType> userLoginType_;
};

} // namespace app
