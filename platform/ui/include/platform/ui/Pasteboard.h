#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform::ui {

// The model's general pasteboard: the text the headless model's cut and copy put there and its paste takes. The GTK
// back end's widgets use the desktop's clipboard instead. Main thread only.
class Pasteboard {
public:
    [[nodiscard]] static Pasteboard &general();

    // The text on the pasteboard, none when it holds none.
    [[nodiscard]] const std::optional<std::string> &string() const { return text_; }
    void setString(std::string text);
    void clearContents();
    // Counts every change, so that a reader can tell that the contents changed.
    [[nodiscard]] std::uint64_t changeCount() const { return changeCount_; }

private:
    std::optional<std::string> text_;
    std::uint64_t changeCount_ = 0;
};

} // namespace platform::ui
