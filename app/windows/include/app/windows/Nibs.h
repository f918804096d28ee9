#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace platform::ui {
class Box;
class Button;
class ImageView;
class PopUpButton;
class ProgressIndicator;
class TextField;
class TextView;
class View;
class Window;
} // namespace platform::ui

namespace platform::web {
class WebView;
}

namespace app {

class TransitionView;

// The application's layouts, one builder per layout name. Window builders return the window and fill the
// outlets of their controller; every view carries an identifier named after its outlet.
namespace nib {

// "NavigationWindow": the main window, 800 x 600, titled, closable and miniaturisable, showing the menu bar.
[[nodiscard]] std::shared_ptr<platform::ui::Window> NavigationWindow();

// "TransitionView": the loading overlay.
[[nodiscard]] std::shared_ptr<TransitionView> TransitionViewNib();

struct ErrorPageOutlets {
    std::shared_ptr<platform::ui::Button> btnPrivacy;
    std::shared_ptr<platform::ui::Button> btnTerms;
    std::shared_ptr<platform::ui::Button> btnTazu;
    std::shared_ptr<platform::ui::TextField> lblErrorTitle;
    std::shared_ptr<platform::ui::TextField> lblErrorDescription;
    std::shared_ptr<platform::ui::TextField> lblErrorCode;
    std::shared_ptr<platform::ui::ImageView> imgLoadingBg;
    std::shared_ptr<platform::ui::ImageView> imgGradientColorBg;
    std::shared_ptr<platform::ui::TextField> lblSecureStreaming;
    std::shared_ptr<platform::ui::Button> btnReturn;
    std::shared_ptr<platform::ui::Button> btnTroubleShoot;
    std::shared_ptr<platform::ui::TextField> lblCopyright;
    std::shared_ptr<platform::ui::ImageView> imgQuorvel;
    std::shared_ptr<platform::ui::PopUpButton> languagePopUp;
};
// "ErrorPageView": the error page's view, 800 x 600.
[[nodiscard]] std::shared_ptr<platform::ui::View> ErrorPageView(ErrorPageOutlets &outlets);

struct AboutAppOutlets {
    std::shared_ptr<platform::ui::TextView> eulaText;
    std::shared_ptr<platform::ui::Button> btnThirdPartyNotices;
    std::shared_ptr<platform::ui::ImageView> imgQuorvel;
    std::shared_ptr<platform::ui::TextField> lblCopyright;
    std::shared_ptr<platform::ui::TextField> lblVersion;
};
// "AboutAppWindow". The agreement notice's text carries its three link phrases at characters 72 (22 long),
// 96 (17 long) and 119 (18 long).
[[nodiscard]] std::shared_ptr<platform::ui::Window> AboutAppWindow(AboutAppOutlets &outlets);
// The notice's text as the layout gives it.
[[nodiscard]] std::string_view aboutAppAgreementNotice();

struct EndUserAgreementOutlets {
    std::shared_ptr<platform::web::WebView> eulaWebView;
    std::shared_ptr<platform::ui::Button> acceptButton;
    std::shared_ptr<platform::ui::Button> quitButton;
    std::shared_ptr<platform::ui::Button> checkboxClientLogging;
    std::shared_ptr<platform::ui::TextField> lblClientLoggingDescription;
};
// "EndUserAgreementWindow".
[[nodiscard]] std::shared_ptr<platform::ui::Window> EndUserAgreementWindow(EndUserAgreementOutlets &outlets);

struct ThirdPartyNoticesOutlets {
    std::shared_ptr<platform::ui::TextView> txtThirdPartyNotices;
};
// "ThirdPartyNoticesWindow".
[[nodiscard]] std::shared_ptr<platform::ui::Window> ThirdPartyNoticesWindow(ThirdPartyNoticesOutlets &outlets);

// View layouts loaded by name (what loadFromNib finds). "TransitionView" is registered from the start;
// registering null removes a layout.
using ViewBuilder = std::function<std::shared_ptr<platform::ui::View>()>;
void registerViewNib(const std::string &name, ViewBuilder builder);
// The first view of the layout |name|, or null when there is no such layout or it gives no view.
[[nodiscard]] std::shared_ptr<platform::ui::View> loadFromNib(const std::string &name);

} // namespace nib

} // namespace app
