#include "app/windows/AboutAppWindowController.h"

#include "app/interfaces/IQuorvelClientManager.h"
#include "app/interfaces/K.h"
#include "app/interfaces/TranslationLabels.h"
#include "app/interfaces/TranslationMessages.h"
#include "app/windows/IQuorvelClientWindowManager.h"

#include "platform/logging/LogManager.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/ResourceError.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

#include <nlohmann/json.hpp>

namespace app {

namespace ui = platform::ui;

namespace {

std::string mainBundleVersion() {
    auto bundle = platform::foundation::Bundle::main();
    return bundle ? bundle->infoValue("CFBundleVersion").value_or("") : std::string();
}

// The asset colour "HyperlinkColor": "HyperlinkColor.json" of the main bundle
// ({"red":..,"green":..,"blue":..,"alpha":..}).
std::optional<ui::Color> hyperlinkColor() {
    auto bundle = platform::foundation::Bundle::main();
    if (!bundle) {
        return std::nullopt;
    }
    std::string text;
    try {
        text = bundle->contentsOfResource("HyperlinkColor", "json");
    } catch (const platform::foundation::ResourceError &) {
        return std::nullopt;
    }
    auto json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object()) {
        return std::nullopt;
    }
    auto component = [&](const char *name, double fallback) {
        return json.contains(name) && json[name].is_number() ? json[name].get<double>() : fallback;
    };
    return ui::Color{component("red", 0), component("green", 0), component("blue", 0), component("alpha", 1)};
}

} // namespace

AboutAppWindowController::AboutAppWindowController(std::string windowNibName)
    : logger_(platform::logging::getLogger("AboutAppWindowController")), windowNibName_(std::move(windowNibName)) {}

std::shared_ptr<ui::Window> AboutAppWindowController::loadWindow() {
    return windowNibName_ == "AboutAppWindow" ? nib::AboutAppWindow(outlets_) : nullptr;
}

std::shared_ptr<ui::Window> AboutAppWindowController::getWindow() {
    auto w = window();
    if (!w) {
        logger_.warning("Window for about app is nil.");
    }
    return w;
}

void AboutAppWindowController::windowDidLoad() {
    auto w = window();
    if (!w) {
        logger_.warning("Window for about app is nil.");
        return;
    }
    w->center();
    appVersion_ = "Version " + mainBundleVersion();
    std::string copyright = TranslationMessages::localizedString("ApplicationCopyright", "ApplicationCopyright");
    std::string version = appVersion_.value_or("");
    std::string notices = TranslationLabels::localizedString("ThirdPartyNotices", "ThirdPartyNotices");
    outlets_.lblCopyright->setStringValue(copyright);
    outlets_.lblVersion->setStringValue(version);
    outlets_.btnThirdPartyNotices->setTitle(notices);
    outlets_.lblCopyright->setAccessibilityLabel(copyright);
    outlets_.lblVersion->setAccessibilityLabel(version);
    outlets_.btnThirdPartyNotices->setAccessibilityLabel(notices);
    outlets_.btnThirdPartyNotices->setAction([this](ui::Control &) { onThirdPartyNoticesPressed(); });
    setEulaText();
}

void AboutAppWindowController::setEulaText() {
    logger_.debug("AboutApp::Setting EULA text");
    auto &text = *outlets_.eulaText;
    auto url = [](const std::optional<platform::foundation::Url> &u) {
        return u ? u->absoluteString() : std::string();
    };
    std::vector<ui::TextView::Link> links = {
        {72, 22, url(K::AppCustomerAgreementLinkUrl())},
        {96, 17, url(K::AppTermsLinkUrl())},
        {119, 18, url(K::AppPrivacyLinkUrl())},
    };
    text.setAttributedString(text.string(), std::move(links), ui::Font::systemFont(13));
    text.setTextColor(outlets_.lblCopyright->textColor());
    text.setEditable(false);
    text.setAlignment(ui::TextAlignment::center);
    text.setLinkTextAttributes(hyperlinkColor().value_or(ui::Color::systemBlue()), true);
}

void AboutAppWindowController::onThirdPartyNoticesPressed() {
    logger_.debug("Third party notices button pressed from about app.");
    if (!clientManager_) {
        logger_.error("Quorvel Client Manager is nil.");
        return;
    }
    if (auto manager = clientManager_->quorvelClientWindowManager()) {
        manager->showThirdPartyNoticesWindow();
    }
}

} // namespace app
