#include "app/signin/SignInNibs.h"

#include "app/signin/webview/CustomWKWebView.h"

#include "platform/ui/Box.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextField.h"

#include <initializer_list>
#include <string>

namespace app::nib {

namespace ui = platform::ui;

namespace {

// Hands the pointer back with its concrete type, so a Button or TextField goes straight into its
// outlet without a cast.
template <class T> std::shared_ptr<T> named(std::shared_ptr<T> view, std::string identifier) {
    view->setIdentifier(std::move(identifier));
    return view;
}

std::shared_ptr<ui::ImageView> image(std::string name, ui::Rect frame, std::string identifier) {
    auto view = std::make_shared<ui::ImageView>(frame);
    view->setImageName(std::move(name));
    return named(view, std::move(identifier));
}

// The text is centred within the frame, so it is centred on the page only if the frame is: x 100
// and width 600 give 100 + 600 / 2 = 400, half of 800.
std::shared_ptr<ui::TextField> whiteLabel(ui::Rect frame, std::string identifier, ui::Font font) {
    auto field = ui::TextField::label("", frame);
    field->setFont(font);
    field->setAlignment(ui::TextAlignment::center);
    field->setTextColor(ui::Color::white());
    return named(field, std::move(identifier));
}

std::shared_ptr<ui::Button> linkButton(ui::Rect frame, std::string identifier) {
    auto button = ui::Button::push("", frame);
    button->setLinkStyle(true);
    return named(button, std::move(identifier));
}

// The list holds base-class pointers, so controls of different types fit in one call. They are
// added in list order.
void addAll(ui::View &parent, std::initializer_list<std::shared_ptr<ui::View>> views) {
    for (const auto &view : views) {
        parent.addSubview(view);
    }
}

} // namespace

// The page base keeps its busy indicator (32 x 32) at the centre: the field sits above it and Connect below it.
std::shared_ptr<ui::View> StartAppUrlView(StartAppUrlOutlets &o) {
    ui::Rect frame{{0, 0}, {800, 600}};
    auto root = named(std::make_shared<ui::View>(frame), "StartAppUrlView");
    root->setBackgroundColor(ui::Color::fromRgbHex(0x232F3E));
    o.imgLoadingBg = image("loading-background", frame, "imgLoadingBg");
    o.imgGradientColorBg = image("gradient-background", frame, "imgGradientColorBg");
    o.imgQuorvel = image("qv2-logo-white", {{320, 470}, {160, 48}}, "imgQuorvel");
    o.lblSecureStreaming = whiteLabel({{100, 440}, {600, 28}}, "lblSecureStreaming", ui::Font::systemFont(17));
    o.lblConnect = whiteLabel({{100, 386}, {600, 36}}, "lblConnect", ui::Font::boldSystemFont(24));
    o.lblConnectDescription = whiteLabel({{100, 352}, {600, 24}}, "lblConnectDescription", ui::Font::systemFont(13));
    o.txtAppUrl = named(std::make_shared<ui::TextField>(ui::Rect{{150, 308}, {500, 32}}), "txtAppUrl");
    o.btnConnect = named(ui::Button::push("", {{300, 222}, {200, 36}}), "btnConnect");
    o.btnClientOptions = linkButton({{300, 186}, {200, 24}}, "btnClientOptions");
    o.btnTazu = named(ui::Button::push("TAZU", {{700, 530}, {60, 30}}), "btnTazu");
    o.btnTazu->setLinkStyle(true);
    o.btnPrivacy = linkButton({{40, 40}, {100, 24}}, "btnPrivacy");
    o.btnTerms = linkButton({{150, 40}, {100, 24}}, "btnTerms");
    o.lblCopyright = whiteLabel({{260, 40}, {500, 24}}, "lblCopyright", ui::Font::systemFont(11));
    // The two full-size background images come first, so the labels and controls follow them in
    // the subview order.
    addAll(
        *root,
        {o.imgLoadingBg,
         o.imgGradientColorBg,
         o.imgQuorvel,
         o.lblSecureStreaming,
         o.lblConnect,
         o.lblConnectDescription,
         o.txtAppUrl,
         o.btnConnect,
         o.btnClientOptions,
         o.btnTazu,
         o.btnPrivacy,
         o.btnTerms,
         o.lblCopyright});
    return root;
}

std::shared_ptr<ui::View> PreSessionView(PreSessionOutlets &o) {
    ui::Rect frame{{0, 0}, {800, 600}};
    auto root = named(std::make_shared<ui::View>(frame), "PreSessionView");
    root->setBackgroundColor(ui::Color::fromRgbHex(0x232F3E));
    o.contentContainer = named(std::make_shared<ui::View>(frame), "contentContainer");
    // The logo gets no outlet, only an identifier. It is centred on the page: 320 + 160 / 2 = 400
    // and 276 + 48 / 2 = 300.
    o.contentContainer->addSubview(image("qv2-logo-white", {{320, 276}, {160, 48}}, "imgQuorvel"));
    o.webViewContainer = named(std::make_shared<ui::View>(frame), "webViewContainer");
    // The box ends at 560 of 600, which leaves a strip 40 high for the back button: it spans 566
    // to 594, with 6 free below and above.
    o.webViewBox = named(std::make_shared<ui::Box>(ui::Rect{{0, 0}, {800, 560}}), "webViewBox");
    // The same colour as the root's background, so the border blends into the page.
    o.webViewBox->setBorderColor(ui::Color::fromRgbHex(0x232F3E));
    o.webViewBox->setBorderWidth(1);
    o.webView = named(std::make_shared<app::CustomWKWebView>(ui::Rect{{0, 0}, {800, 560}}), "webView");
    // The web view starts at the box's size and follows it in width and height.
    o.webView->setAutoresizingMask(ui::autoresizeWidth | ui::autoresizeHeight);
    o.webViewBox->addSubview(o.webView);
    o.btnBack = named(ui::Button::push("<", {{8, 566}, {40, 28}}), "btnBack");
    o.webViewContainer->addSubview(o.webViewBox);
    addAll(*root, {o.contentContainer, o.webViewContainer, o.btnBack});
    return root;
}

} // namespace app::nib
