/*
 * Shows loading progress over the page, either as an endless animation or as a count driven by a
 * timer that ticks once a second. The child views must be assigned before the methods are used.
 * Once the count has reached totalTime, the bar turns indeterminate and the warning text given to
 * showTransitionView replaces the title. While the overlay box is visible, the view also catches
 * mouse clicks.
 */
#include "app/windows/TransitionView.h"

#include "app/interfaces/IQuorvelTimer.h"
#include "app/interfaces/QuorvelTimerFactory.h"

#include "platform/foundation/StringExtensions.h"

#include "platform/ui/Box.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/TextField.h"

#include <cstdio>

namespace app {

namespace ui = platform::ui;

TransitionView::TransitionView(ui::Rect frame) : View(frame) {}

// The repeating timer is stopped together with the view that it updates.
TransitionView::~TransitionView() {
    if (timer_) {
        timer_->invalidate();
    }
}

// The bar runs from 0 to totalTime, so its values are elapsed seconds, not percentages.
void TransitionView::resetProgressIndicator(bool indeterminate) {
    progressIndicator->setStyle(ui::ProgressIndicator::Style::bar);
    progressIndicator->setMinValue(0);
    progressIndicator->setMaxValue(totalTime);
    progressIndicator->setDoubleValue(0);
    progressIndicator->setIndeterminate(indeterminate);
}

void TransitionView::showTransitionView(bool showProgressPercentage, const std::string &progressWarningText) {
    progressWarningText_ = progressWarningText;
    if (!showProgressPercentage) {
        resetProgressIndicator(true);
        progressIndicator->setHidden(false);
        progressIndicator->startAnimation();
        progressPercentage->setStringValue("");
        progressPercentage->setHidden(true);
        return;
    }
    resetProgressIndicator(false);
    progressIndicator->setHidden(false);
    progressIndicator->startAnimation();
    progressPercentage->setStringValue("0%");
    progressPercentage->setHidden(false);
    if (!timerFactory_) {
        timerFactory_ = std::make_shared<QuorvelTimerFactory>();
    }
    // The old timer is stopped first; otherwise two would tick and the count would run at double
    // speed.
    if (timer_) {
        timer_->invalidate();
    }
    // The timer holds the view weakly: a page that is gone stops counting.
    std::weak_ptr<TransitionView> weak = std::static_pointer_cast<TransitionView>(shared_from_this());
    timer_ = timerFactory_->scheduledTimer(
        "TransitionViewProgress", 1.0, true, [weak](const std::shared_ptr<IQuorvelTimer> &timer) {
            if (auto self = weak.lock()) {
                self->updateIndicatorProgress();
            } else {
                timer->invalidate();
            }
        });
}

void TransitionView::updateIndicatorProgress() {
    // The tick that reaches totalTime still shows 100%; the warning comes on the next one, which
    // also ends the timer.
    if (elapsedTime_ >= totalTime) {
        if (timer_) {
            timer_->invalidate();
            timer_.reset();
        }
        showProgressWarning();
        elapsedTime_ = 0;
        return;
    }
    elapsedTime_ += 1;
    progressIndicator->setDoubleValue(elapsedTime_);
    char percent[32];
    // Rounds to whole numbers: with a totalTime of 60, the first tick gives 1.67 and shows "2%",
    // the fifteenth shows "25%".
    std::snprintf(percent, sizeof percent, "%.f", elapsedTime_ * 100 / totalTime);
    progressPercentage->setStringValue(std::string(percent) + "%");
}

void TransitionView::showProgressWarning() {
    progressIndicator->setIndeterminate(true);
    progressIndicator->startAnimation();
    // A blank warning leaves the current title in place.
    if (platform::foundation::isEmptyOrWhitesapce(progressWarningText_)) {
        return;
    }
    updateText(progressWarningText_);
}

void TransitionView::hideTransitionView() {
    overlayBox->setHidden(true);
    progressIndicator->stopAnimation();
    progressIndicator->setDoubleValue(0);
    progressIndicator->setHidden(true);
    progressPercentage->setHidden(true);
    progressPercentage->setStringValue("0%");
    updateText("");
    progressWarningText_.clear();
}

void TransitionView::updateText(const std::string &text) {
    if (txtProgressTitle) {
        txtProgressTitle->setStringValue(text);
    }
}

// A hidden view takes the second branch even when showBusy is true, so nothing animates out of
// sight.
void TransitionView::updateBusy(bool showBusy) {
    if (showBusy && !isHidden()) {
        progressIndicator->setHidden(false);
        progressPercentage->setHidden(false);
        progressPercentage->setStringValue("0%");
        progressIndicator->startAnimation();
    } else {
        progressIndicator->stopAnimation();
        progressIndicator->setHidden(true);
        progressPercentage->setHidden(true);
    }
}

// The value is on the bar's own scale, up to totalTime, and the percentage label is not changed.
void TransitionView::updateProgress(double progressValue) {
    if (isHidden()) {
        progressIndicator->setHidden(true);
    } else {
        progressIndicator->setDoubleValue(progressValue);
    }
}

// The background images and the overlay exclude each other. The box is fitted to the current
// bounds each time it is shown.
void TransitionView::showBackgroundImage(bool showBackground) {
    loadingBackgroundImage->setHidden(!showBackground);
    loadingBlueImage->setHidden(!showBackground);
    quorvelLogo->setHidden(!showBackground);
    overlayBox->setHidden(showBackground);
    if (!showBackground) {
        overlayBox->setFrame(bounds());
    }
}

ui::View *TransitionView::hitTest(ui::Point point) {
    // While the box is shown the whole overlay takes the click (and swallows it); otherwise it is transparent.
    ui::View *hit = View::hitTest(point);
    if (hit == nullptr) {
        return nullptr;
    }
    if (!overlayBox || overlayBox->isHidden()) {
        return hit == this ? nullptr : hit;
    }
    // Returning the view itself, rather than the child that was hit, sends the click to mouseDown
    // below, which drops it.
    return this;
}

void TransitionView::mouseDown(const ui::MouseEvent &event) {
    if (overlayBox && !overlayBox->isHidden()) {
        return;
    }
    View::mouseDown(event);
}

} // namespace app
