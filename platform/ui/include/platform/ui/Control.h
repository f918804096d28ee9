#pragma once

#include "platform/ui/Font.h"
#include "platform/ui/View.h"

#include <functional>
#include <optional>

namespace platform::ui {

enum class TextAlignment { natural, left, center, right };

// A view that can be enabled and sends an action when the user uses it. Main thread only.
class Control : public View {
public:
    using Action = std::function<void(Control &sender)>;

    using View::View;

    [[nodiscard]] bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool enabled);
    // No action means no target: using the control sends nothing.
    void setAction(Action action) { action_ = std::move(action); }
    [[nodiscard]] bool hasAction() const { return static_cast<bool>(action_); }
    // Sends the action (when there is one) with this control as sender.
    void sendAction();

    // A number the owner tells its controls apart by.
    [[nodiscard]] int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }

    [[nodiscard]] const std::optional<Font> &font() const { return font_; }
    virtual void setFont(std::optional<Font> font);

    [[nodiscard]] std::string_view kind() const override { return "Control"; }

private:
    bool enabled_ = true;
    int tag_ = 0;
    Action action_;
    std::optional<Font> font_ = Font::systemFont(13);
};

} // namespace platform::ui
