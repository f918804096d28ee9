#pragma once

#include "platform/ui/View.h"

#include <memory>
#include <string>

namespace platform::ui {
class Box;
class ImageView;
class ProgressIndicator;
class TextField;
} // namespace platform::ui

namespace app {

class IQuorvelTimer;
class IQuorvelTimerFactory;

// The loading overlay of a page: a box with a title, a progress bar and an optional percentage that counts up
// over 120 s, one tick a second, after which the bar turns indeterminate and a warning text replaces the title.
// Built by the layout "TransitionView". Main thread only.
class TransitionView final : public platform::ui::View {
public:
    static constexpr double totalTime = 120;

    explicit TransitionView(platform::ui::Rect frame = {});
    // Stops a running count.
    ~TransitionView() override;

    // Outlets, set by the layout; all seven are required.
    std::shared_ptr<platform::ui::ProgressIndicator> progressIndicator;
    std::shared_ptr<platform::ui::TextField> txtProgressTitle;
    std::shared_ptr<platform::ui::ImageView> loadingBlueImage;
    std::shared_ptr<platform::ui::ImageView> loadingBackgroundImage;
    std::shared_ptr<platform::ui::Box> overlayBox;
    std::shared_ptr<platform::ui::TextField> progressPercentage;
    std::shared_ptr<platform::ui::ImageView> quorvelLogo;

    // The timers of the count; the application's default factory (over the system clock) unless set.
    void setTimerFactory(std::shared_ptr<IQuorvelTimerFactory> factory) { timerFactory_ = std::move(factory); }

    [[nodiscard]] bool isVisible() const { return !isHidden(); }
    void hideTransitionView();
    // With percentage, starts a count of its own; a count still running from an earlier call is stopped, so that
    // one count ticks at a time. Hiding does not stop a count.
    void showTransitionView(bool showProgressPercentage, const std::string &progressWarningText);
    void updateText(const std::string &text);
    void updateBusy(bool showBusy);
    void updateProgress(double progressValue);
    void showBackgroundImage(bool showBackground);

    // One tick of the count (the timer's target).
    void updateIndicatorProgress();

    [[nodiscard]] double elapsedTime() const { return elapsedTime_; }
    [[nodiscard]] const std::string &progressWarningText() const { return progressWarningText_; }
    [[nodiscard]] bool hasTimer() const { return timer_ != nullptr; }

    // Swallows clicks while the box is shown.
    void mouseDown(const platform::ui::MouseEvent &event) override;
    [[nodiscard]] platform::ui::View *hitTest(platform::ui::Point point) override;
    [[nodiscard]] std::string_view kind() const override { return "TransitionView"; }

private:
    void resetProgressIndicator(bool indeterminate);
    void showProgressWarning();

    double elapsedTime_ = 0;
    std::shared_ptr<IQuorvelTimer> timer_;
    std::string progressWarningText_;
    std::shared_ptr<IQuorvelTimerFactory> timerFactory_;
};

} // namespace app
