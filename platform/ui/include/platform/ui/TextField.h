#pragma once

#include "platform/ui/Control.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ui {

// The user's editing commands in a field that its command handler may take over.
enum class TextCommand { insertNewline, insertTab, insertBacktab, cancelOperation, moveUp, moveDown };

// A line of text: editable (an input field) or not (a label). Main thread only.
class TextField : public Control {
public:
    using Control::Control;

    // A range of the text in bytes of its UTF-8, on character boundaries; an empty one is the caret.
    struct Range {
        std::size_t location = 0;
        std::size_t length = 0;
        friend bool operator==(const Range &, const Range &) = default;
    };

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

    // The selection the headless model edits at: the caret after the text once it is set or typed. A range past the
    // text or inside a character is narrowed to the text's characters.
    [[nodiscard]] Range selectedRange() const { return selection_; }
    void setSelectedRange(Range range);

    // The edit actions: "cut:", "copy:", "paste:", "undo:", "redo:" and "selectAll:". Carried out by the window's
    // back end on its widget when the field is shown there, else by the model on its selection, the general
    // pasteboard (Pasteboard) and the user's edits (undone and redone one at a time; setStringValue forgets them).
    // Cutting, pasting, undoing and redoing need an enabled, editable field and report the change as typing does;
    // copying and selecting need an editable or selectable one; a secure field is neither cut nor copied. Whether
    // the field carried the action out. A secure field remembers no edits to undo.
    bool tryToPerform(std::string_view action, View *sender) override;

    // The process's own key equivalents of text fields: asked for every key-down offered to any field as a key
    // equivalent; true when it took the key. None by default (the field then takes no key equivalent).
    using KeyEquivalentHandler = std::function<bool(TextField &field, const KeyEvent &event)>;
    static void setKeyEquivalentHandler(KeyEquivalentHandler handler);
    bool performKeyEquivalent(const KeyEvent &event) override;

    [[nodiscard]] std::string_view kind() const override { return editable_ ? "TextField" : "Label"; }

private:
    struct Edit {
        std::string text;
        Range selection;
    };
    // The user's edit of the model: |text| with the caret at |caret|, remembered for undo, reported as typing.
    void userEdit(std::string text, std::size_t caret);
    void restore(std::vector<Edit> &from, std::vector<Edit> &to);
    bool performEditActionInModel(std::string_view action);

    std::string text_;
    Range selection_;
    std::vector<Edit> undoStack_;
    std::vector<Edit> redoStack_;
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
