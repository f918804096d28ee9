#pragma once

#include <memory>
#include <string>
#include <vector>

namespace platform::ui {

class View;
class Window;

// A question with buttons. runModal() returns the response of the pressed button: 1000 for the first, 1001 for
// the second, and so on. Main thread only.
class Alert {
public:
    enum class Style { warning, informational, critical };
    static constexpr int firstButtonReturn = 1000;

    Style alertStyle = Style::warning;
    // The alert window's title, which the desktop lists it by (the program's name when empty).
    std::string title;
    std::string messageText;
    std::string informativeText;
    std::shared_ptr<View> accessoryView;
    // The window the question is about, which a modal alert opens over (none: the key window).
    std::weak_ptr<Window> window;

    void addButton(std::string title) { buttonTitles_.push_back(std::move(title)); }
    [[nodiscard]] const std::vector<std::string> &buttonTitles() const { return buttonTitles_; }

    // Runs the alert as the application's modal question and returns the answer (see Application).
    int runModal();

private:
    std::vector<std::string> buttonTitles_;
};

} // namespace platform::ui
