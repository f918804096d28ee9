/*
 * Shows the time zone, locale and input method of the remote session and saves a changed choice at
 * once. viewDidLoad fills the pop-ups from the viewer's delegate, then selects the values in force
 * and remembers them in the _current fields. A different pick disables the pop-ups and starts
 * save, a coroutine that sends all three values together. Success makes them the new remembered
 * values, while failure selects the old ones again. The controls are touched on the main executor,
 * to which save returns after the delegate's work.
 */
#include "viewer/settings/RegionalSettingsViewController.h"

#include "viewer/IViewerManager.h"
#include "viewer/TarnikViewerDelegate.h"
#include "viewer/ViewerNibs.h"
#include "viewer/settings/SettingsPaneSupport.h"

#include "platform/async/MainExecutor.h"
#include "platform/async/ResumeOn.h"
#include "platform/async/Spawn.h"
#include "platform/core/CallbackGuard.h"
#include "platform/logging/LogManager.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace viewer {

namespace ui = platform::ui;

namespace {

// The texts ordered by their code points after canonical composition, as a plain comparison of texts does:
// upper case before lower case, no rules of a language.
std::vector<std::string> sortedTexts(const std::vector<std::string> &texts) {
    UErrorCode status = U_ZERO_ERROR;
    // ICU owns this shared instance, so it must not be deleted. If it can't be had, the texts are
    // ordered by their unchanged bytes.
    const icu::Normalizer2 *nfc = icu::Normalizer2::getNFCInstance(status);
    std::vector<std::pair<std::string, std::string>> keyed;
    keyed.reserve(texts.size());
    for (const auto &text : texts) {
        std::string key = text;
        if (U_SUCCESS(status)) {
            // A fresh status for each text: ICU functions do nothing when handed a failed one, so
            // a single bad text would otherwise spoil the keys of those after it.
            UErrorCode each = U_ZERO_ERROR;
            auto composed = nfc->normalize(icu::UnicodeString::fromUTF8(text), each);
            if (U_SUCCESS(each)) {
                key.clear();
                composed.toUTF8String(key);
            }
        }
        // The composed key serves for ordering alone, and the text itself stays as it came. An "e"
        // followed by a combining acute accent gets the same key as the single character "é", and
        // the stable sort then keeps their incoming order.
        keyed.emplace_back(std::move(key), text);
    }
    // UTF-8 keeps the order of code points byte for byte.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<std::string> sorted;
    sorted.reserve(keyed.size());
    for (auto &[key, text] : keyed) {
        sorted.push_back(std::move(text));
    }
    return sorted;
}

void fill(const std::shared_ptr<ui::PopUpButton> &popup, const std::vector<std::string> &texts) {
    if (popup) {
        for (const auto &text : sortedTexts(texts)) {
            popup->addItem(text);
        }
    }
}

// The selected item's title; without a selection the pop-up shows no text of its own.
std::string selectedText(const std::shared_ptr<ui::PopUpButton> &popup) {
    return popup ? popup->titleOfSelectedItem() : std::string();
}

} // namespace

RegionalSettingsViewController::RegionalSettingsViewController(const std::shared_ptr<IViewerManager> &viewerManager)
    : RegionalSettingsViewController(viewerManager, platform::logging::getLogger()) {}

RegionalSettingsViewController::RegionalSettingsViewController(
    const std::shared_ptr<IViewerManager> &viewerManager, platform::logging::Logger logger)
    : logger_(std::move(logger)), tarnikViewer_(viewerManager) {}

std::shared_ptr<ui::View> RegionalSettingsViewController::loadView() {
    auto view = nib::loadView(regionalSettingsNibName);
    if (!view) {
        return ViewController::loadView();
    }
    lblTimeZoneTitle = view->find<ui::TextField>("lblTimeZoneTitle");
    lblLocaleTitle = view->find<ui::TextField>("lblLocaleTitle");
    lblInputMethodTitle = view->find<ui::TextField>("lblInputMethodTitle");
    lblLocaleDescription = view->find<ui::TextField>("lblLocaleDescription");
    lblInputMethodDescription = view->find<ui::TextField>("lblInputMethodDescription");
    lblSessionDescription = view->find<ui::TextField>("lblSessionDescription");
    lblSessionTitle = view->find<ui::TextField>("lblSessionTitle");
    lblLanguageAndRegion = view->find<ui::TextField>("lblLanguageAndRegion");
    popupInputMethodBtn = view->find<ui::PopUpButton>("popupInputMethodBtn");
    popupLocaleBtn = view->find<ui::PopUpButton>("popupLocaleBtn");
    popupTimeZoneBtn = view->find<ui::PopUpButton>("popupTimeZoneBtn");
    return view;
}

void RegionalSettingsViewController::viewDidLoad() {
    std::weak_ptr<ViewController> weak = weak_from_this();
    using Action = void (RegionalSettingsViewController::*)(ui::PopUpButton &);
    // One connector serves the three pop-ups, taking the handler as a member pointer. The stored
    // lambda captures the controller weakly, so the pop-ups do not keep it alive.
    const auto connect = [weak](const std::shared_ptr<ui::PopUpButton> &popup, Action action) {
        if (popup) {
            popup->setAction([weak, action](ui::Control &sender) {
                if (auto self = std::static_pointer_cast<RegionalSettingsViewController>(weak.lock())) {
                    ((*self).*action)(static_cast<ui::PopUpButton &>(sender));
                }
            });
        }
    };
    connect(popupTimeZoneBtn, &RegionalSettingsViewController::onPopupTimeZoneBtnSelection);
    connect(popupLocaleBtn, &RegionalSettingsViewController::onPopupLocaleBtnSelection);
    connect(popupInputMethodBtn, &RegionalSettingsViewController::onPopupInputMethodBtnPopupSelection);

    // Empties the lists before filling them, so that items already present are neither mixed with
    // nor added to the supported values. Without a delegate the pop-ups stay empty.
    for (const auto &popup : {popupInputMethodBtn, popupLocaleBtn, popupTimeZoneBtn}) {
        if (popup) {
            popup->removeAllItems();
        }
    }
    auto viewer = tarnikViewer_.lock();
    if (auto delegate = viewer ? viewer->tarnikViewerDelegate() : nullptr) {
        const auto supported = delegate->onGetSupportedRegionalSettings();
        fill(popupTimeZoneBtn, supported.timezones);
        fill(popupLocaleBtn, supported.locales);
        fill(popupInputMethodBtn, supported.inputMethods);
    }
    // Has to follow the filling, because the current values are selected by item title.
    loadCurrentRegionalSettings();
    applyAccessibilityLabels();
}

void RegionalSettingsViewController::loadCurrentRegionalSettings() {
    auto viewer = tarnikViewer_.lock();
    auto delegate = viewer ? viewer->tarnikViewerDelegate() : nullptr;
    if (!delegate) {
        return;
    }
    // With no current settings to report, the remembered values and the selection are left
    // untouched.
    auto current = delegate->onGetCurrentRegionalSettings();
    if (!current) {
        return;
    }
    _currentTimezoneValue = current->timezone.value;
    _currentLocaleValue = current->locale.value;
    _currentInputMethodsValue = current->inputMethod.value;
    // The order is locale, time zone, input method. All three are strings, so the compiler would
    // not notice a swap.
    selectRegionalSettings(_currentLocaleValue, _currentTimezoneValue, _currentInputMethodsValue);
}

void RegionalSettingsViewController::applyAccessibilityLabels() {
    for (const auto &label :
         {lblLanguageAndRegion,
          lblSessionTitle,
          lblTimeZoneTitle,
          lblLocaleTitle,
          lblInputMethodTitle,
          lblSessionDescription,
          lblLocaleDescription,
          lblInputMethodDescription}) {
        settingspane::labelWithOwnText(label);
    }
}

void RegionalSettingsViewController::onPopupTimeZoneBtnSelection(ui::PopUpButton &sender) {
    saveIfSelectionChanged(sender, _currentTimezoneValue);
}

void RegionalSettingsViewController::onPopupLocaleBtnSelection(ui::PopUpButton &sender) {
    saveIfSelectionChanged(sender, _currentLocaleValue);
}

void RegionalSettingsViewController::onPopupInputMethodBtnPopupSelection(ui::PopUpButton &sender) {
    saveIfSelectionChanged(sender, _currentInputMethodsValue);
}

// Picking the value already in force saves nothing: with "Europe/Berlin" remembered, choosing it
// again returns here, while "Asia/Tokyo" goes on to save. A pop-up without a selected item also
// goes on.
void RegionalSettingsViewController::saveIfSelectionChanged(ui::PopUpButton &popup, const std::string &currentValue) {
    if (auto item = popup.selectedItem(); item && item->title == currentValue) {
        return;
    }
    onSavePressed();
}

void RegionalSettingsViewController::onSavePressed() {
    // Disabled before the coroutine starts, so the user can't pick again while a save is running.
    // The ways out of save enable the pop-ups again.
    setPopupsEnabled(false);
    // A strong pointer on purpose, unlike in the actions: the controller has to outlive the save
    // even if its pane is closed meanwhile. It needs the controller to be owned by a shared_ptr.
    auto self = std::static_pointer_cast<RegionalSettingsViewController>(shared_from_this());
    platform::async::spawn(
        platform::async::MainExecutor::shared(), [self]() { return save(self); }, logger_);
}

// Takes the pointer by value so that the coroutine frame holds its own copy across the
// suspensions; a reference could dangle after the caller returns.
platform::async::Task<void> RegionalSettingsViewController::save(std::shared_ptr<RegionalSettingsViewController> self) {
    // Copies the three texts before the first suspension, so what is sent, selected and remembered
    // later is one consistent set.
    const std::string locale = selectedText(self->popupLocaleBtn);
    const std::string timezone = selectedText(self->popupTimeZoneBtn);
    const std::string inputMethod = selectedText(self->popupInputMethodBtn);
    auto viewer = self->tarnikViewer_.lock();
    auto delegate = viewer ? viewer->tarnikViewerDelegate() : nullptr;
    if (!delegate) {
        self->selectRegionalSettings(locale, timezone, inputMethod);
        self->setPopupsEnabled(true);
        co_return;
    }
    // C++ does not allow co_await inside a catch handler. The exception is therefore kept here and
    // dealt with after the return to the main executor, on the same path as success.
    std::exception_ptr failure;
    try {
        co_await delegate->onSaveRegionalSettingsAsync(locale, timezone, inputMethod);
    } catch (...) {
        failure = std::current_exception();
    }
    // The application may finish its save on another thread.
    co_await platform::async::resumeOn(platform::async::MainExecutor::shared());
    if (!failure) {
        self->selectRegionalSettings(locale, timezone, inputMethod);
        // What was saved is in effect now: picking it again saves nothing, and a later failure goes back to it.
        self->_currentLocaleValue = locale;
        self->_currentTimezoneValue = timezone;
        self->_currentInputMethodsValue = inputMethod;
        self->setPopupsEnabled(true);
        co_return;
    }
    // The remembered values have not been changed at this point. If "Asia/Tokyo" was picked over
    // "Europe/Berlin" and the save failed, the selection below returns to "Europe/Berlin", and the
    // other two pop-ups to their remembered values.
    self->setPopupsEnabled(true);
    if (viewer) {
        viewer->showInfoNotification("Error", "Failed to update regional settings for the session.");
    }
    self->logger_.warning([&] {
        return "Could not update the regional settings for the instance: " + platform::core::describeFailure(failure);
    });
    self->selectRegionalSettings(
        self->_currentLocaleValue, self->_currentTimezoneValue, self->_currentInputMethodsValue);
}

void RegionalSettingsViewController::setPopupsEnabled(bool enabled) {
    for (const auto &popup : {popupLocaleBtn, popupTimeZoneBtn, popupInputMethodBtn}) {
        if (popup) {
            popup->setEnabled(enabled);
        }
    }
}

// Changes the selection only, not the remembered values; callers update those themselves once a
// save has succeeded.
void RegionalSettingsViewController::selectRegionalSettings(
    const std::string &locale, const std::string &timezone, const std::string &inputMethod) {
    if (popupInputMethodBtn) {
        (void)popupInputMethodBtn->selectItemWithTitle(inputMethod);
    }
    if (popupLocaleBtn) {
        (void)popupLocaleBtn->selectItemWithTitle(locale);
    }
    if (popupTimeZoneBtn) {
        (void)popupTimeZoneBtn->selectItemWithTitle(timezone);
    }
}

} // namespace viewer
