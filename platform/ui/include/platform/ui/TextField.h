#pragma once

#include "platform/ui/Control.h"

#include <functional>
#include <string>

namespace platform::ui {

// A line of text: editable (an input field) or not (a label). Main thread only.
class TextField : public Control {
public:
    using Control::Control;

    // A non-editable, non-selectable, borderless field showing |text|.
    [[nodiscard]] static std::shared_ptr<TextField> label(std::string text, Rect frame = {});

    [[nodiscard]] const std::string &stringValue() const { return text_; }
    void setStringValue(std::string text);
    [[nodiscard]] const std::string &placeholder() const { return placeholder_; }
    void setPlaceholder(std::string placeholder);
    [[nodiscard]] bool isEditable() const { return editable_; }
    void setEditable(bool editable);
    [[nodiscard]] bool isSelectable() const { return selectable_; }
    void setSelectable(bool selectable) { selectable_ = selectable; }
    [[nodiscard]] bool isBezeled() const { return bezeled_; }
    void setBezeled(bool bezeled);
    [[nodiscard]] std::optional<Color> textColor() const { return textColor_; }
    void setTextColor(std::optional<Color> color);
    [[nodiscard]] TextAlignment alignment() const { return alignment_; }
    void setAlignment(TextAlignment alignment);
    [[nodiscard]] bool isSecure() const { return secure_; }
    void setSecure(bool secure);

    // Called after the user changed the text (not after setStringValue).
    void setOnTextChange(std::function<void(TextField &)> onChange) { onTextChange_ = std::move(onChange); }
    // The user's typing: replaces the text of an enabled, editable field and reports the change; false otherwise.
    bool userType(std::string text);
    // The user's Return key: sends the action of an enabled field.
    void userCommit();
    // The delegate's end of editing: told when the user ended an edit of the field.
    void setOnEndEditing(std::function<void(TextField &)> onEnd) { onEndEditing_ = std::move(onEnd); }
    // The user ending an edit (Return, Escape, leaving the field): tells the end-of-editing handler.
    void userEndEditing();

    [[nodiscard]] std::string_view kind() const override { return editable_ ? "TextField" : "Label"; }

private:
    std::string text_;
    std::string placeholder_;
    bool editable_ = true;
    bool selectable_ = true;
    bool bezeled_ = true;
    bool secure_ = false;
    std::optional<Color> textColor_;
    TextAlignment alignment_ = TextAlignment::natural;
    std::function<void(TextField &)> onTextChange_;
    std::function<void(TextField &)> onEndEditing_;
};

} // namespace platform::ui
