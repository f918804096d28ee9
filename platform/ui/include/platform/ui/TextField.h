#pragma once

#include "platform/ui/Control.h"

#include <functional>
#include <string>

namespace platform::ui {

// The user's editing commands in a field that its command handler may take over.
enum class TextCommand { insertNewline, insertTab, insertBacktab, cancelOperation, moveUp, moveDown };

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
    // The user's Return key: offered to the command handler as insertNewline; when the handler does not take it,
    // an enabled field sends its action and ends editing.
    void userCommit();

    // Asked first for each editing command of the user's; true when it took the command, and the field then does
    // nothing more with it.
    void setCommandHandler(std::function<bool(TextField &, TextCommand)> handler) {
        commandHandler_ = std::move(handler);
    }
    // The user's editing command |command|: whether the command handler took it. Return goes through userCommit().
    bool userCommand(TextCommand command);
    // Called when the user ended editing the field: the focus left it, or Return sent its action.
    void setOnEndEditing(std::function<void(TextField &)> onEndEditing) { onEndEditing_ = std::move(onEndEditing); }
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
    std::function<bool(TextField &, TextCommand)> commandHandler_;
    std::function<void(TextField &)> onEndEditing_;
};

} // namespace platform::ui
