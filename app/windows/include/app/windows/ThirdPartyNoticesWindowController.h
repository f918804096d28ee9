#pragma once

#include "app/windows/IThirdPartyNoticesWindowController.h"
#include "app/windows/Nibs.h"

#include "platform/logging/Logger.h"
#include "platform/ui/WindowController.h"

#include <string>

namespace app {

// The notices window: the licence texts of the packages the application contains, read-only. Main thread only.
class ThirdPartyNoticesWindowController final : public platform::ui::WindowController,
                                                public IThirdPartyNoticesWindowController {
public:
    explicit ThirdPartyNoticesWindowController(std::string windowNibName = "ThirdPartyNoticesWindow");

    [[nodiscard]] std::shared_ptr<platform::ui::Window> getWindow() override;
    [[nodiscard]] std::string getAcknowledgementString();

    [[nodiscard]] const nib::ThirdPartyNoticesOutlets &outlets() const { return outlets_; }

protected:
    std::shared_ptr<platform::ui::Window> loadWindow() override;
    void windowDidLoad() override;

private:
    platform::logging::Logger logger_;
    nib::ThirdPartyNoticesOutlets outlets_;
    std::string windowNibName_;
};

} // namespace app
