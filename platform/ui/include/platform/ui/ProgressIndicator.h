/*
 * Keeps the state of a progress bar or spinner in private fields, which the inline getters return
 * as stored and the setters, defined out of line, take new values for.
 */
#pragma once

#include "platform/ui/View.h"

namespace platform::ui {

// A progress bar or spinner. Main thread only.
class ProgressIndicator : public View {
public:
    enum class Style { bar, spinning };

    using View::View;

    [[nodiscard]] Style style() const { return style_; }
    void setStyle(Style style);
    [[nodiscard]] bool isIndeterminate() const { return indeterminate_; }
    void setIndeterminate(bool indeterminate);
    [[nodiscard]] double minValue() const { return min_; }
    void setMinValue(double value);
    [[nodiscard]] double maxValue() const { return max_; }
    void setMaxValue(double value);
    [[nodiscard]] double doubleValue() const { return value_; }
    void setDoubleValue(double value);
    [[nodiscard]] bool isAnimating() const { return animating_; }
    void startAnimation();
    void stopAnimation();
    [[nodiscard]] bool isDisplayedWhenStopped() const { return displayedWhenStopped_; }
    void setDisplayedWhenStopped(bool displayed);

    [[nodiscard]] std::string_view kind() const override { return "ProgressIndicator"; }

private:
    Style style_ = Style::bar;
    // Starts true, so an owner with a measured amount to show calls setIndeterminate(false) as
    // well as setDoubleValue().
    bool indeterminate_ = true;
    double min_ = 0;
    // With the default range of 0 to 100, a value of 25 is a quarter done.
    double max_ = 100;
    double value_ = 0;
    bool animating_ = false;
    // With animating_ starting false, this default leaves a new indicator stopped but displayed.
    bool displayedWhenStopped_ = true;
};

} // namespace platform::ui
