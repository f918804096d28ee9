#pragma once

#include "app/interfaces/IClientOptionWindowController.h"
#include "app/session/SessionNibs.h"

#include "platform/logging/Logger.h"
#include "platform/ui/WindowController.h"
#include "platform/ui/WindowDelegate.h"

#include <memory>
#include <optional>
#include <string>

namespace app {

// The client options window: the installation's client identifier, the switch of the log and metric upload and the
// startup URL (an address outside the service's portal domains). The startup URL is checked when the user ends
// editing it and saved whenever the window closes or stops being key; the delegate is then told. Every collaborator
// may be missing: each use checks, logs at error level and counts the metric "ClientOptionDependencyMissing". The
// controller outlives its window's closing, and the window loads once. Main thread only; make it with
// std::make_shared (or create()).
class ClientOptionWindowController final : public platform::ui::WindowController,
                                           public platform::ui::WindowDelegate,
                                           public IClientOptionWindowController,
                                           public std::enable_shared_from_this<ClientOptionWindowController> {
public:
    ClientOptionWindowController();

    // A configured controller of the layout "ClientOptionWindow", as the window-controller factory makes it.
    [[nodiscard]] static std::shared_ptr<IClientOptionWindowController> create(
        std::shared_ptr<services::IQuorvelClientIdProvider> clientIdProvider,
        std::shared_ptr<services::IQuorvelSettingsService> settingsService,
        std::shared_ptr<services::IQuorvelSessionService> sessionService,
        std::shared_ptr<IClientOptionWindowDelegate> delegate);

    void configure(
        std::shared_ptr<services::IQuorvelClientIdProvider> clientIdProvider,
        std::shared_ptr<services::IQuorvelSettingsService> settingsService,
        std::shared_ptr<services::IQuorvelSessionService> sessionService,
        std::shared_ptr<IClientOptionWindowDelegate> delegate) override;
    void showOptionsWindow() override;
    void closeOptionsWindow() override;

    void windowDidBecomeKey(platform::ui::Window &window) override;
    void windowDidResignKey(platform::ui::Window &window) override;

    // The startup URL field's end of editing: feedback on the trimmed text; stores nothing.
    void controlTextDidEndEditing();
    void onClientLoggingSwitchToggled();
    void onCloseButtonClicked();
    // Stores the trimmed startup URL when it changed, is empty or a URL, and is no portal address of the service;
    // nothing before the window first became key.
    void saveStartUpUrl();

    [[nodiscard]] const nib::ClientOptionOutlets &outlets() const { return outlets_; }
    static constexpr std::string_view clientLoggingSwitchDescription = "Automatic log uploader switch";
    static constexpr std::string_view closeButtonDescription = "Close the client option window button";

protected:
    std::shared_ptr<platform::ui::Window> loadWindow() override;
    void windowDidLoad() override;

private:
    // The log text of the first missing collaborator the window needs to be shown.
    [[nodiscard]] std::optional<std::string> missingDependency() const;
    // Emits the metric, saves and closes: what each missing collaborator at load or at the switch leads to.
    void closeForMissingDependency(const std::string &logText);
    void saveAndClose();
    void setupAccessibility();
    void showMessage(const std::string &text, bool isError);

    platform::logging::Logger logger;
    nib::ClientOptionOutlets outlets_;
    std::shared_ptr<services::IQuorvelClientIdProvider> clientIdProvider_;
    std::shared_ptr<services::IQuorvelSettingsService> settingsService_;
    std::shared_ptr<services::IQuorvelSessionService> quorvelSessionService_;
    // Weak: the delegate (the client manager) holds the window manager, which keeps this controller.
    std::weak_ptr<IClientOptionWindowDelegate> clientOptionDelegate_;
    bool closing_ = false;
    // Whether the startup URL field has been filled from the saved value (the window became key) since the load.
    bool startUrlShown_ = false;
};

} // namespace app
