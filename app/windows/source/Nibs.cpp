/*
 * Builds the client's windows and views in code, with fixed frames. Each builder creates its root,
 * stores the controls its owner needs in an outlets struct or in the TransitionView itself, then
 * adds them to the root, so the outlets and the view tree share the same objects. Many captions
 * and label texts start empty and are left for the owner to fill. Separately, a mutex-guarded
 * registry maps names to builders, which registerViewNib changes and loadFromNib looks up and
 * runs.
 */
#include "app/windows/Nibs.h"

#include "app/windows/TransitionView.h"

#include "platform/ui/Box.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "platform/web/WebView.h"

#include <map>
#include <mutex>

namespace app::nib {

namespace ui = platform::ui;

namespace {

// Returns the same pointer it was given, with its concrete type kept, so a control can be created,
// identified and stored in a typed outlet in one expression.
template <class T> std::shared_ptr<T> named(std::shared_ptr<T> view, std::string identifier) {
    view->setIdentifier(std::move(identifier));
    return view;
}

std::shared_ptr<ui::ImageView> image(std::string name, ui::Rect frame, std::string identifier) {
    auto view = std::make_shared<ui::ImageView>(frame);
    view->setImageName(std::move(name));
    return named(view, std::move(identifier));
}

// The text starts empty. The defaults are a 13 point system font and centred text, so callers pass
// only what differs.
std::shared_ptr<ui::TextField> label(
    ui::Rect frame,
    std::string identifier,
    ui::Font font = ui::Font::systemFont(13),
    ui::TextAlignment alignment = ui::TextAlignment::center) {
    auto field = ui::TextField::label("", frame);
    field->setFont(font);
    field->setAlignment(alignment);
    return named(field, std::move(identifier));
}

// Starts without a caption. A link that needs one at once, such as btnTazu, is built from
// Button::push and given the link style separately.
std::shared_ptr<ui::Button> linkButton(ui::Rect frame, std::string identifier) {
    auto button = ui::Button::push("", frame);
    button->setLinkStyle(true);
    return named(button, std::move(identifier));
}

// Guards the map behind registry(). Both registerViewNib and loadFromNib hold it before they call
// that function, which takes no lock itself.
std::mutex registryMutex;
// The map is a function-local static, so it is built with its default entry on first use, even if
// a registration runs during static initialisation elsewhere.
std::map<std::string, ViewBuilder, std::less<>> &registry() {
    static std::map<std::string, ViewBuilder, std::less<>> builders = {
        {"TransitionView", [] { return std::static_pointer_cast<ui::View>(TransitionViewNib()); }},
    };
    return builders;
}

} // namespace

// The 800 by 600 size matches the frames used by TransitionViewNib and ErrorPageView, and the
// style leaves out resizing.
std::shared_ptr<ui::Window> NavigationWindow() {
    auto window = std::make_shared<ui::Window>(
        ui::Rect{{0, 0}, {800, 600}}, ui::windowStyleTitled | ui::windowStyleClosable | ui::windowStyleMiniaturizable);
    window->setIdentifier("NavigationWindow");
    window->setTitle("Quorvel Client");
    // The application's menus, where the desktop has no menu bar of its own to show them in.
    window->setShowsMenuBar(true);
    return window;
}

// Returns the concrete type so that callers can reach the outlets; the registry entry casts it to
// a plain View. The outlets are set before the view is returned, which TransitionView relies on,
// since many of its methods use them without a null check.
std::shared_ptr<TransitionView> TransitionViewNib() {
    ui::Rect frame{{0, 0}, {800, 600}};
    auto view = std::make_shared<TransitionView>(frame);
    view->setIdentifier("TransitionView");
    view->setAutoresizingMask(ui::autoresizeWidth | ui::autoresizeHeight);

    // Both images cover the full frame, so showBackgroundImage can swap them with the overlay just
    // by hiding and showing.
    view->loadingBackgroundImage = image("loading-background", frame, "loadingBackgroundImage");
    view->loadingBlueImage = image("loading-blue", frame, "loadingBlueImage");
    view->quorvelLogo = image("qv2-logo-white", {{300, 330}, {200, 60}}, "quorvelLogo");

    auto box = std::make_shared<ui::Box>(frame);
    box->setIdentifier("overlayBox");
    // Black at 0.55 opacity dims what lies behind the box without covering it completely.
    box->setBackgroundColor(ui::Color{0, 0, 0, 0.55});
    box->setAutoresizingMask(ui::autoresizeWidth | ui::autoresizeHeight);
    view->overlayBox = box;

    // Centred in the 800 by 600 frame: (800 - 400) / 2 = 200 and (600 - 140) / 2 = 230.
    auto panel = std::make_shared<ui::Box>(ui::Rect{{200, 230}, {400, 140}});
    panel->setIdentifier("overlayPanel");
    panel->setBackgroundColor(ui::Color::white());
    panel->setCornerRadius(8);
    // All four margins flex while the size stays fixed, which keeps the panel centred when the box
    // is resized.
    panel->setAutoresizingMask(
        ui::autoresizeMinXMargin | ui::autoresizeMaxXMargin | ui::autoresizeMinYMargin | ui::autoresizeMaxYMargin);
    // As a child of the box, the panel disappears with its bar and labels when overlayBox is
    // hidden.
    box->addSubview(panel);

    view->txtProgressTitle = label({{20, 84}, {360, 36}}, "txtProgressTitle", ui::Font::systemFont(15));
    auto bar = std::make_shared<ui::ProgressIndicator>(ui::Rect{{40, 50}, {320, 20}});
    bar->setIdentifier("progressIndicator");
    view->progressIndicator = bar;
    view->progressPercentage = label({{20, 16}, {360, 24}}, "progressPercentage");
    view->progressPercentage->setStringValue("0%");
    panel->addSubview(view->txtProgressTitle);
    panel->addSubview(bar);
    panel->addSubview(view->progressPercentage);

    // The box is added after the images and the logo, so it is stacked above them.
    view->addSubview(view->loadingBackgroundImage);
    view->addSubview(view->loadingBlueImage);
    view->addSubview(view->quorvelLogo);
    view->addSubview(box);
    return view;
}

// Each call builds a new page and overwrites the outlets in o, so a struct used twice refers to
// the latest page only.
std::shared_ptr<ui::View> ErrorPageView(ErrorPageOutlets &o) {
    ui::Rect frame{{0, 0}, {800, 600}};
    auto root = std::make_shared<ui::View>(frame);
    root->setIdentifier("ErrorPageView");
    // 0x232F3E splits into red 35, green 47 and blue 62, a dark blue against which the white
    // labels stay readable.
    root->setBackgroundColor(ui::Color::fromRgbHex(0x232F3E));

    o.imgLoadingBg = image("loading-background", frame, "imgLoadingBg");
    o.imgGradientColorBg = image("gradient-background", frame, "imgGradientColorBg");
    o.imgQuorvel = image("qv2-logo-white", {{40, 520}, {160, 48}}, "imgQuorvel");
    o.btnTazu = named(ui::Button::push("TAZU", {{700, 530}, {60, 30}}), "btnTazu");
    o.btnTazu->setLinkStyle(true);
    o.lblErrorTitle = label({{100, 380}, {600, 40}}, "lblErrorTitle", ui::Font::boldSystemFont(24));
    o.lblErrorDescription = label({{100, 300}, {600, 72}}, "lblErrorDescription", ui::Font::systemFont(15));
    o.lblErrorCode = label({{100, 270}, {600, 24}}, "lblErrorCode");
    o.btnReturn = named(ui::Button::push("", {{300, 210}, {200, 36}}), "btnReturn");
    o.btnTroubleShoot = linkButton({{300, 170}, {200, 24}}, "btnTroubleShoot");
    o.lblSecureStreaming = label({{100, 110}, {600, 24}}, "lblSecureStreaming");
    o.btnPrivacy = linkButton({{40, 40}, {100, 24}}, "btnPrivacy");
    o.btnTerms = linkButton({{150, 40}, {100, 24}}, "btnTerms");
    o.lblCopyright = label({{260, 40}, {360, 24}}, "lblCopyright", ui::Font::systemFont(11));
    // Its items are the languages of the language service, which the page adds.
    o.languagePopUp = named(std::make_shared<ui::PopUpButton>(ui::Rect{{640, 36}, {130, 28}}), "languagePopUp");
    for (const auto &white :
         {o.lblErrorTitle, o.lblErrorDescription, o.lblErrorCode, o.lblSecureStreaming, o.lblCopyright}) {
        white->setTextColor(ui::Color::white());
    }
    // The controls have different types, so the list names the base pointer type and each element
    // is converted to it. The two backgrounds come first and so lie under the controls that
    // follow.
    for (auto view : std::initializer_list<std::shared_ptr<ui::View>>{
             o.imgLoadingBg,
             o.imgGradientColorBg,
             o.imgQuorvel,
             o.btnTazu,
             o.lblErrorTitle,
             o.lblErrorDescription,
             o.lblErrorCode,
             o.btnReturn,
             o.btnTroubleShoot,
             o.lblSecureStreaming,
             o.btnPrivacy,
             o.btnTerms,
             o.lblCopyright,
             o.languagePopUp}) {
        root->addSubview(view);
    }
    return root;
}

// The result refers to a string literal, which lives as long as the program, so callers may keep
// it without a copy.
std::string_view aboutAppAgreementNotice() {
    return "Use of Quorvel Client is governed by the following legal terms, namely: the Customer Agreement, the "
           "Service "
           "Terms, and the Privacy Notice.";
}

std::shared_ptr<ui::Window> AboutAppWindow(AboutAppOutlets &o) {
    auto window =
        std::make_shared<ui::Window>(ui::Rect{{0, 0}, {420, 360}}, ui::windowStyleTitled | ui::windowStyleClosable);
    window->setIdentifier("AboutAppWindow");
    window->setTitle("About Quorvel Client");
    auto content = window->contentView();
    o.imgQuorvel = image("qv2-logo-color", {{110, 270}, {200, 64}}, "imgQuorvel");
    o.lblVersion = label({{20, 232}, {380, 24}}, "lblVersion", ui::Font::boldSystemFont(13));
    o.lblCopyright = label({{20, 204}, {380, 24}}, "lblCopyright", ui::Font::systemFont(11));
    o.lblCopyright->setTextColor(ui::Color::labelColor());
    o.eulaText = named(std::make_shared<ui::TextView>(ui::Rect{{30, 90}, {360, 100}}), "eulaText");
    // The explicit std::string is needed because a string_view does not convert to one implicitly.
    o.eulaText->setString(std::string(aboutAppAgreementNotice()));
    o.btnThirdPartyNotices = named(ui::Button::push("", {{120, 30}, {180, 32}}), "btnThirdPartyNotices");
    for (auto view : std::initializer_list<std::shared_ptr<ui::View>>{
             o.imgQuorvel, o.lblVersion, o.lblCopyright, o.eulaText, o.btnThirdPartyNotices}) {
        content->addSubview(view);
    }
    return window;
}

// The page in eulaWebView and the captions of the buttons and the checkbox are left unset, so the
// owner has to fill them through the outlets.
std::shared_ptr<ui::Window> EndUserAgreementWindow(EndUserAgreementOutlets &o) {
    // Closable: its close is Quit (EndUserAgreementWindowController::windowShouldClose).
    auto window =
        std::make_shared<ui::Window>(ui::Rect{{0, 0}, {720, 560}}, ui::windowStyleTitled | ui::windowStyleClosable);
    window->setIdentifier("EndUserAgreementWindow");
    window->setTitle("End User License Agreement");
    auto content = window->contentView();
    o.eulaWebView = named(std::make_shared<platform::web::WebView>(ui::Rect{{20, 140}, {680, 400}}), "eulaWebView");
    o.checkboxClientLogging = named(ui::Button::checkbox("", {{20, 100}, {680, 24}}), "checkboxClientLogging");
    o.lblClientLoggingDescription =
        label({{40, 60}, {660, 40}}, "lblClientLoggingDescription", ui::Font::systemFont(11), ui::TextAlignment::left);
    o.quitButton = named(ui::Button::push("", {{480, 16}, {100, 32}}), "quitButton");
    o.acceptButton = named(ui::Button::push("", {{600, 16}, {100, 32}}), "acceptButton");
    for (auto view : std::initializer_list<std::shared_ptr<ui::View>>{
             o.eulaWebView, o.checkboxClientLogging, o.lblClientLoggingDescription, o.quitButton, o.acceptButton}) {
        content->addSubview(view);
    }
    return window;
}

std::shared_ptr<ui::Window> ThirdPartyNoticesWindow(ThirdPartyNoticesOutlets &o) {
    auto window = std::make_shared<ui::Window>(
        ui::Rect{{0, 0}, {640, 480}}, ui::windowStyleTitled | ui::windowStyleClosable | ui::windowStyleResizable);
    window->setIdentifier("ThirdPartyNoticesWindow");
    window->setTitle("Third Party Notices");
    o.txtThirdPartyNotices =
        named(std::make_shared<ui::TextView>(ui::Rect{{0, 0}, {640, 480}}), "txtThirdPartyNotices");
    // This window can be resized, so the text view, which starts at the full 640 by 480, has to
    // grow and shrink with it.
    o.txtThirdPartyNotices->setAutoresizingMask(ui::autoresizeWidth | ui::autoresizeHeight);
    window->contentView()->addSubview(o.txtThirdPartyNotices);
    return window;
}

// Adds or replaces the builder for a name. An empty builder removes the entry, and removing an
// unknown name does nothing. This keeps empty builders out of the map, so loadFromNib can call
// what it finds without a check. The built-in TransitionView entry can be replaced or removed in
// the same way.
void registerViewNib(const std::string &name, ViewBuilder builder) {
    std::lock_guard lock(registryMutex);
    if (builder) {
        registry()[name] = std::move(builder);
    } else {
        registry().erase(name);
    }
}

// Returns null for a name that has no entry; otherwise the result is whatever the builder returns.
std::shared_ptr<ui::View> loadFromNib(const std::string &name) {
    ViewBuilder builder;
    {
        std::lock_guard lock(registryMutex);
        auto found = registry().find(name);
        if (found == registry().end()) {
            return nullptr;
        }
        // The builder is copied so that it can run after the lock is released. If it ran under the
        // lock, a builder that itself called loadFromNib or registerViewNib would lock the
        // non-recursive mutex twice.
        builder = found->second;
    }
    return builder();
}

} // namespace app::nib
