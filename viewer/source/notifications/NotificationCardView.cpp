/*
 * Builds one notification card, fills it from a NotificationCard and reports the user's choices to
 * a delegate under the card's id. The category decides whether progress, an action menu or alert
 * colours are shown. A card with a positive timerSeconds also starts a repeating one-second timer
 * that rewrites the message with the remaining time and finally reports a dismissal. The clock
 * must be set before such a card is.
 */
#include "viewer/notifications/NotificationCardView.h"

#include "viewer/ViewerResources.h"
#include "viewer/ViewerTextHelpers.h"
#include "viewer/notifications/NotificationTexts.h"

#include "platform/async/MainExecutor.h"
#include "platform/async/Timer.h"
#include "platform/logging/LogManager.h"
#include "platform/ui/Box.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/TextField.h"

#include <cstdio>

namespace viewer {

namespace ui = platform::ui;

namespace {

platform::logging::Logger &cardLogger() {
    static platform::logging::Logger instance = platform::logging::getLogger("NotificationCardView");
    return instance;
}

// Expects a percentage, not a fraction: 42.4 gives "42%", while 0.42 gives "0%". A precision of
// just "." means no decimals, and "%%" prints the percent sign.
std::string percentText(double progress) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.f%%", progress);
    return buffer;
}

// The viewer's image |name|, when its resources have one.
std::optional<std::filesystem::path> imageFile(std::string_view name) {
    auto viewer = viewerResources();
    return viewer ? viewer->pathForResource(name, "png") : std::nullopt;
}

} // namespace

NotificationCardView::~NotificationCardView() {
    stopTimer();
}

std::shared_ptr<NotificationCardView> NotificationCardView::build() {
    using namespace platform::ui;
    auto view = std::make_shared<NotificationCardView>(Rect{{0, 0}, {600, 96}});
    view->setIdentifier("NotificationCardView");
    view->setAutoresizingMask(autoresizeWidth);

    view->cardBox = std::make_shared<Box>(Rect{{0, 0}, {600, 96}});
    view->cardBox->setIdentifier("cardBox");
    view->cardBox->setCornerRadius(8);
    view->cardBox->setBorderWidth(1);
    // The box colours of every card but alert cards.
    view->cardBox->setBackgroundColor(Color{0.97, 0.97, 0.98, 1});
    view->cardBox->setBorderColor(Color{0.80, 0.82, 0.85, 1});
    view->addSubview(view->cardBox);

    view->imageLabel = std::make_shared<ImageView>(Rect{{12, 56}, {24, 24}});
    view->imageLabel->setIdentifier("imageLabel");
    view->cardBox->addSubview(view->imageLabel);

    view->titleLabel = TextField::label("", Rect{{46, 60}, {420, 22}});
    view->titleLabel->setIdentifier("titleLabel");
    view->titleLabel->setFont(Font{13, true});
    view->cardBox->addSubview(view->titleLabel);

    view->messageLabel = TextField::label("", Rect{{46, 32}, {420, 28}});
    view->messageLabel->setIdentifier("messageLabel");
    view->cardBox->addSubview(view->messageLabel);

    view->timestampLabel = TextField::label("", Rect{{46, 8}, {240, 20}});
    view->timestampLabel->setIdentifier("timestampLabel");
    view->timestampLabel->setFont(Font{11, false});
    view->cardBox->addSubview(view->timestampLabel);

    view->progressBar = std::make_shared<ProgressIndicator>(Rect{{290, 14}, {220, 8}});
    view->progressBar->setIdentifier("progressBar");
    view->progressBar->setIndeterminate(false);
    view->cardBox->addSubview(view->progressBar);

    view->progressLabel = TextField::label("", Rect{{518, 8}, {60, 20}});
    view->progressLabel->setIdentifier("progressLabel");
    view->cardBox->addSubview(view->progressLabel);

    // The menu shares its area with the progress label: it spans x 420 to 580, the label 518 to
    // 578. setNotificationCard shows at most one of the two.
    view->actionDropdown = std::make_shared<PopUpButton>(Rect{{420, 6}, {160, 28}});
    view->actionDropdown->setIdentifier("actionDropdown");
    // The menu's title item: it stands for no action.
    view->actionDropdown->setItems({std::make_shared<MenuItem>("Actions")});
    view->actionDropdown->selectItem(0);
    view->cardBox->addSubview(view->actionDropdown);

    view->closeButton = Button::push("\u2715", Rect{{552, 60}, {36, 28}});
    view->closeButton->setIdentifier("closeButton");
    view->cardBox->addSubview(view->closeButton);

    // The view owns the controls and they own these actions, so a strong capture would keep the
    // card alive through a cycle.
    std::weak_ptr<NotificationCardView> weak = view;
    view->closeButton->setAction([weak](Control &) {
        if (auto self = weak.lock()) {
            self->closeButtonClicked();
        }
    });
    view->actionDropdown->setAction([weak](Control &) {
        if (auto self = weak.lock()) {
            self->OnClicked();
        }
    });
    return view;
}

std::optional<ui::Color> NotificationCardView::namedColor(std::string_view name) {
    return viewerNamedColor(name);
}

// Meant for a newly built view, as makeCardView uses it: menu entries, alert colours and the file
// name of an earlier card are not reset here.
void NotificationCardView::setNotificationCard(const NotificationCard &card) {
    titleLabel->setStringValue(card.title);
    messageLabel->setStringValue(card.message);
    timestampLabel->setStringValue(timestampText(card.timestamp, std::chrono::system_clock::now()));
    // Left empty when the resources have no such image.
    auto icon = imageFile(iconName(card.type));
    imageLabel->setImageName(icon ? std::string(iconName(card.type)) : std::string());
    imageLabel->setImageFile(icon.value_or(std::filesystem::path()));
    // Hiding the optional controls first means that a branch below has to reveal just what its
    // category needs.
    progressBar->setHidden(true);
    progressLabel->setHidden(true);
    actionDropdown->setHidden(true);
    if (card.category == NotificationCategory::progress) {
        progressBar->setHidden(false);
        progressLabel->setHidden(false);
        progressBar->setDoubleValue(card.progressValue);
        progressLabel->setStringValue(percentText(card.progressValue));
    } else if (card.category == NotificationCategory::flashbar) {
        actionDropdown->setHidden(false);
        // The actions are appended to the existing items, so the title item stays at index 0,
        // which OnClicked relies on. representedObject carries the raw value that OnClicked turns
        // back into an action.
        auto items = actionDropdown->items();
        for (NotificationActionType action : card.actions) {
            auto item = std::make_shared<ui::MenuItem>(std::string(rawValue(action)));
            item->representedObject = std::string(rawValue(action));
            items.push_back(std::move(item));
        }
        actionDropdown->setItems(std::move(items));
        actionDropdown->selectItem(0);
    }
    if (card.timerSeconds > 0) {
        // The plain message is stored apart from the label because a tick builds its text from it.
        // Reading the label back would pile one remaining time on top of another.
        notificationText_ = card.message;
        timerSeconds_ = card.timerSeconds;
        setNotificationTextWithTimer(card.title, card.message, card.timerSeconds);
    }
    // Keeps the part after the last slash: "out/report.pdf" becomes "report.pdf", and a name
    // without a slash is kept whole. A blank name leaves fileName_ as it was.
    if (!isEmptyOrWhitespace(card.fileName)) {
        auto slash = card.fileName.rfind('/');
        fileName_ = slash == std::string::npos ? card.fileName : card.fileName.substr(slash + 1);
    }
    if (card.category == NotificationCategory::alert) {
        // The fallback colours apply when the lookup finds no colour under the name for this type.
        cardBox->setBackgroundColor(namedColor(bgColorName(card.type)).value_or(fallbackFill));
        cardBox->setBorderColor(namedColor(borderColorName(card.type)).value_or(fallbackBorder));
    }
    notificationId_ = card.id;
}

void NotificationCardView::report(NotificationActionType action) {
    if (auto delegate = delegate_.lock()) {
        // The delegate may drop this view; it stays alive for the call.
        auto self = std::static_pointer_cast<NotificationCardView>(shared_from_this());
        delegate->onNotificationAction(*self, notificationId_, action);
    }
}

void NotificationCardView::closeButtonClicked() {
    report(NotificationActionType::dismiss);
}

void NotificationCardView::OnClicked() {
    auto item = actionDropdown->selectedItem();
    // The title item is the menu's heading, not a choice: choosing it must not discard a document.
    if (item && actionDropdown->indexOfSelectedItem() == 0) {
        return;
    }
    // The initial value stands when nothing is selected or the raw value is not recognised.
    NotificationActionType action = NotificationActionType::discard;
    if (item) {
        if (auto chosen = notificationActionTypeFromRawValue(item->representedObject)) {
            action = *chosen;
        }
    }
    // The menu goes back to its title once the choice has been read into action; resetting it
    // earlier would lose the choice.
    actionDropdown->selectItem(0);
    // Reported from the main loop, not from inside the toolkit's selection signal: the delegate may remove this
    // card, and with it the widget that is still emitting.
    std::weak_ptr<View> weak = weak_from_this();
    // The weak pointer lets a card that has gone before the main loop gets here drop the action
    // quietly.
    platform::async::MainExecutor::shared().post([weak, action] {
        if (auto self = std::static_pointer_cast<NotificationCardView>(weak.lock())) {
            self->report(action);
        }
    });
}

// Takes the same percentage scale as progressValue. It does not unhide the controls, so on a card
// of another category the change stays invisible.
void NotificationCardView::updateProgress(double progress) {
    progressBar->setDoubleValue(progress);
    progressLabel->setStringValue(percentText(progress));
}

void NotificationCardView::stopTimer() {
    if (timer_) {
        timer_->invalidate();
        timer_.reset();
    }
}

// Needs clock_ to be set and the card to be owned by a shared_ptr, because the timer callback
// captures shared_from_this().
void NotificationCardView::setNotificationTextWithTimer(
    const std::string &title, const std::string &message, std::int64_t timerSeconds) {
    cardLogger().debug("Setting up notification text with timer");
    if (timer_ && timerSeconds >= 1) {
        // Logged before the label is overwritten below, so the text is that of the old message
        // while the seconds are the new value.
        cardLogger().info([&] {
            return "The previous notification with timer: " + messageLabel->stringValue() + " was overridden with " +
                   std::to_string(timerSeconds) + " left to show, invalidating the timer";
        });
        stopTimer();
    }
    timerSeconds_ = timerSeconds;
    titleLabel->setStringValue(title);
    messageLabel->setStringValue(message);
    // The timer holds the card until it is stopped, as the countdown needs it.
    auto self = std::static_pointer_cast<NotificationCardView>(shared_from_this());
    timer_ = platform::async::Timer::start(
        *clock_,
        nullptr,
        std::chrono::seconds(1),
        true,
        [self] { self->setNotificationTextDynamically(); },
        platform::async::Timer::Lifetime::untilInvalidated);
}

// Runs once per tick. Starting from timerSeconds_ 2, the first tick shows the text for 2, the
// second the text for 1, and the third finds 0 and dismisses the card. Until the first tick the
// plain message is shown.
void NotificationCardView::setNotificationTextDynamically() {
    if (timerSeconds_ < 1) {
        cardLogger().debug("Session end was reached and notification view about to be closed.");
        // The timer is stopped before the dismissal is reported, so that a repeating tick cannot
        // report it a second time.
        stopTimer();
        notificationText_.clear();
        messageLabel->setStringValue("");
        report(NotificationActionType::dismiss);
        return;
    }
    auto text = remainingTimeText(timerSeconds_);
    if (!text) {
        cardLogger().info([&] {
            return "timerSeconds: " + std::to_string(timerSeconds_) + " cannot be converted to a TimeInterval.";
        });
        return;
    }
    messageLabel->setStringValue(notificationText_ + " " + *text);
    // Counts down after the text is set, so the full starting value is shown once.
    --timerSeconds_;
}

} // namespace viewer
