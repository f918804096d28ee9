#pragma once

#include <memory>

namespace platform::ui {
class Box;
class Button;
class ImageView;
class TextField;
class View;
} // namespace platform::ui

namespace app {
class CustomWKWebView;
}

namespace app::nib {

struct StartAppUrlOutlets {
    std::shared_ptr<platform::ui::Button> btnPrivacy;
    std::shared_ptr<platform::ui::Button> btnTerms;
    std::shared_ptr<platform::ui::Button> btnTazu;
    std::shared_ptr<platform::ui::TextField> lblSecureStreaming;
    std::shared_ptr<platform::ui::TextField> lblConnect;
    std::shared_ptr<platform::ui::TextField> lblConnectDescription;
    std::shared_ptr<platform::ui::TextField> txtAppUrl;
    std::shared_ptr<platform::ui::Button> btnConnect;
    std::shared_ptr<platform::ui::Button> btnClientOptions;
    std::shared_ptr<platform::ui::TextField> lblCopyright;
    std::shared_ptr<platform::ui::ImageView> imgQuorvel;
    std::shared_ptr<platform::ui::ImageView> imgGradientColorBg;
    std::shared_ptr<platform::ui::ImageView> imgLoadingBg;
};
// "StartAppUrlView": the start-URL page, 800 x 600.
[[nodiscard]] std::shared_ptr<platform::ui::View> StartAppUrlView(StartAppUrlOutlets &outlets);

struct PreSessionOutlets {
    std::shared_ptr<platform::ui::View> contentContainer;
    std::shared_ptr<platform::ui::View> webViewContainer;
    std::shared_ptr<platform::ui::Box> webViewBox;
    std::shared_ptr<platform::ui::Button> btnBack;
    std::shared_ptr<app::CustomWKWebView> webView;
};
// "PreSessionView": the portal page, 800 x 600: the web view in its box, the back button above it, and the
// content shown while the web view is hidden.
[[nodiscard]] std::shared_ptr<platform::ui::View> PreSessionView(PreSessionOutlets &outlets);

} // namespace app::nib
