/*
 * Holds the state and behaviour of the controls, menus and text views, apart from how they are
 * drawn. Setters store a value and report it through changed(), some of them only when it differs,
 * while simulated user input also runs callbacks or the control's action. Edits to a text field by
 * the user go through userEdit(), which feeds the undo history that restore() walks in both
 * directions; text set by the program discards that history. Text field selections count bytes,
 * whereas TextView positions count UTF-8 code points.
 */
#include "platform/ui/Application.h"
#include "platform/ui/Box.h"
#include "platform/ui/Button.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/SearchField.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <iterator>

namespace platform::ui {

namespace {

// The user's edits a field remembers for undo.
constexpr std::size_t kMaxUndo = 100;

// |at|, moved back to the start of the character it falls in, and to the text's end at most.
std::size_t characterBoundary(std::string_view text, std::size_t at) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character. In "aé" (61 C3 A9) offset 2 falls on
    // A9 and moves back to 1, while offset 3 is the end and stays.
    at = std::min(at, text.size());
    while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) {
        --at;
    }
    return at;
}

// One handler serves all text fields; the local static creates it on the first call.
TextField::KeyEquivalentHandler &keyEquivalentHandler() {
    static TextField::KeyEquivalentHandler handler;
    return handler;
}

} // namespace

// Control

void Control::setEnabled(bool enabled) {
    if (enabled_ != enabled) {
        enabled_ = enabled;
        changed(Property::enabled);
    }
}

void Control::sendAction() {
    if (action_) {
        auto action = action_; // the action may replace itself
        action(*this);
    }
}

void Control::setFont(std::optional<Font> font) {
    font_ = font;
    changed(Property::font);
}

// TextField

std::shared_ptr<TextField> TextField::label(std::string text, Rect frame) {
    auto field = std::make_shared<TextField>(frame);
    field->setEditable(false);
    field->setSelectable(false);
    field->setBezeled(false);
    field->setStringValue(std::move(text));
    return field;
}

// For text set by the program: the caret goes to the end, and onTextChange_ is not called. Both
// histories are dropped because they hold whole earlier texts, which undo would otherwise bring
// back over the new value. Setting the same text keeps caret and history.
void TextField::setStringValue(std::string text) {
    if (text_ != text) {
        text_ = std::move(text);
        selection_ = {text_.size(), 0};
        undoStack_.clear();
        redoStack_.clear();
        changed(Property::text);
    }
}

void TextField::setSelectedRange(Range range) {
    const std::size_t start = characterBoundary(text_, range.location);
    // Both parts are clamped before the addition, so a huge length cannot overflow. For "hello"
    // and a range at 1 with the largest length, 1 + 5 = 6 is cut back to 5 and the selection
    // becomes {1, 4}.
    const std::size_t end =
        characterBoundary(text_, std::min(range.location, text_.size()) + std::min(range.length, text_.size()));
    selection_ = {start, std::max(start, end) - start};
}

void TextField::setKeyEquivalentHandler(KeyEquivalentHandler handler) {
    keyEquivalentHandler() = std::move(handler);
}

// The shared handler gets the key first; the view's own handling runs only if it declines.
bool TextField::performKeyEquivalent(const KeyEvent &event) {
    if (auto handler = keyEquivalentHandler(); handler && handler(*this, event)) {
        return true;
    }
    return View::performKeyEquivalent(event);
}

// Handles the six editing actions and passes others on to View. Refused actions return false.
bool TextField::tryToPerform(std::string_view action, View *sender) {
    static constexpr std::string_view actions[] = {"cut:", "copy:", "paste:", "undo:", "redo:", "selectAll:"};
    if (std::find(std::begin(actions), std::end(actions), action) == std::end(actions)) {
        return View::tryToPerform(action, sender);
    }
    // These four change the text and need an enabled, editable field. Copying and selecting all
    // work in a disabled field too, as long as it is editable or selectable. A secure field
    // refuses cut and copy, which would put its text on the pasteboard.
    const bool edits = action == "cut:" || action == "paste:" || action == "undo:" || action == "redo:";
    if ((edits && (!isEnabled() || !editable_)) || (!edits && !editable_ && !selectable_) ||
        (secure_ && (action == "cut:" || action == "copy:"))) {
        return false;
    }
    // A window with a peer leaves the edit to that peer; otherwise the model does it itself.
    if (Window *shown = window(); shown != nullptr && shown->peer() != nullptr) {
        return shown->peer()->performEditAction(*this, action);
    }
    return performEditActionInModel(action);
}

// Applies an action directly to text_ and selection_. It checks no permissions, so tryToPerform()
// has to do that first, and any name not tested here is treated as redo. The result is true even
// if nothing was selected, pasted or left to undo.
bool TextField::performEditActionInModel(std::string_view action) {
    auto &pasteboard = Pasteboard::general();
    // The selection must start within text_, since substr() throws for a start beyond the end.
    const std::string selected = text_.substr(selection_.location, selection_.length);
    if (action == "selectAll:") {
        selection_ = {0, text_.size()};
    } else if (action == "copy:") {
        if (!selected.empty()) {
            pasteboard.setString(selected);
        }
    } else if (action == "cut:") {
        if (!selected.empty()) {
            pasteboard.setString(selected);
            // Cutting {2, 3} from "abcdef" leaves "abf" with the caret at 2.
            userEdit(
                text_.substr(0, selection_.location) + text_.substr(selection_.location + selection_.length),
                selection_.location);
        }
    } else if (action == "paste:") {
        if (const auto &pasted = pasteboard.string()) {
            // Pasted text replaces the selection and the caret lands behind it: "XY" over {2, 3}
            // in "abcdef" gives "abXYf" with the caret at 2 + 2 = 4.
            userEdit(
                text_.substr(0, selection_.location) + *pasted + text_.substr(selection_.location + selection_.length),
                selection_.location + pasted->size());
        }
    } else if (action == "undo:") {
        restore(undoStack_, redoStack_);
    } else {
        restore(redoStack_, undoStack_);
    }
    return true;
}

// Common path for typing, cutting and pasting. Text that stays the same only moves the caret, with
// no undo step and no notification.
void TextField::userEdit(std::string text, std::size_t caret) {
    if (text == text_) {
        selection_ = {caret, 0};
        return;
    }
    // A secure field keeps no earlier texts.
    if (!secure_) {
        // The snapshot has to be taken before text_ is overwritten, and it includes the selection
        // so that undo can put that back too.
        undoStack_.push_back({text_, selection_});
        // Past the limit the oldest step goes: the 101st edit removes the first one.
        if (undoStack_.size() > kMaxUndo) {
            undoStack_.erase(undoStack_.begin());
        }
    }
    // The redo steps followed on from the text now being replaced, so a new edit makes them void.
    redoStack_.clear();
    text_ = std::move(text);
    selection_ = {caret, 0};
    changed(Property::text);
    if (onTextChange_) {
        onTextChange_(*this);
    }
}

// Moves one step between the histories; undo and redo differ only in which stack is passed first.
// Undoing from "ab" to "a" puts "ab" on the redo stack, and redo brings it back the same way.
void TextField::restore(std::vector<Edit> &from, std::vector<Edit> &to) {
    if (from.empty()) {
        return;
    }
    to.push_back({text_, selection_});
    // The step is taken out before pop_back() destroys it. Both stacks are also settled before the
    // callback below, which may itself set text and clear them.
    Edit edit = std::move(from.back());
    from.pop_back();
    text_ = std::move(edit.text);
    selection_ = edit.selection;
    changed(Property::text);
    if (onTextChange_) {
        onTextChange_(*this);
    }
}

void TextField::setPlaceholder(std::string placeholder) {
    placeholder_ = std::move(placeholder);
    changed(Property::placeholder);
}

void TextField::setEditable(bool editable) {
    if (editable_ != editable) {
        editable_ = editable;
        changed(Property::editable);
    }
}

void TextField::setBezeled(bool bezeled) {
    bezeled_ = bezeled;
    changed(Property::bezeled);
}

void TextField::setTextColor(std::optional<Color> color) {
    textColor_ = color;
    changed(Property::textColor);
}

void TextField::setAlignment(TextAlignment alignment) {
    alignment_ = alignment;
    changed(Property::alignment);
}

void TextField::setSecure(bool secure) {
    secure_ = secure;
    // Texts typed before the field became secure must not remain in the histories.
    if (secure_) {
        undoStack_.clear();
        redoStack_.clear();
    }
    changed(Property::secure);
}

// Takes the complete new text rather than a single keystroke, and returns whether the field
// accepted it. Unchanged text still calls onTextChange_, but leaves the caret and history alone
// and reports no property change.
bool TextField::userType(std::string text) {
    if (!isEnabled() || !editable_) {
        return false;
    }
    if (text_ != text) {
        // Read first, because the move in the next call may leave text empty.
        const std::size_t caret = text.size();
        userEdit(std::move(text), caret);
        return true;
    }
    if (onTextChange_) {
        onTextChange_(*this);
    }
    return true;
}

// The command handler is offered the new line first, even in a disabled field. If it takes the
// command, neither the action nor the end of editing follows; otherwise the action runs before the
// end-editing callback.
void TextField::userCommit() {
    if (userCommand(TextCommand::insertNewline)) {
        return;
    }
    if (isEnabled()) {
        sendAction();
        userEndEditing();
    }
}

bool TextField::userCommand(TextCommand command) {
    if (!commandHandler_) {
        return false;
    }
    auto handler = commandHandler_; // the handler may replace itself
    return handler(*this, command);
}

void TextField::userEndEditing() {
    if (onEndEditing_) {
        // Copied so that the callback can replace itself while it runs.
        auto onEndEditing = onEndEditing_;
        onEndEditing(*this);
    }
}

// SearchField

void SearchField::userSearch(std::string text) {
    // A field that is disabled or not editable refuses the text, and then nothing is committed.
    if (userType(std::move(text))) {
        userCommit();
    }
}

// Button

Button::Button(Rect frame, Type type) : Control(frame), type_(type) {}

std::shared_ptr<Button> Button::push(std::string title, Rect frame) {
    auto button = std::make_shared<Button>(frame, Type::momentaryPush);
    button->setTitle(std::move(title));
    return button;
}

std::shared_ptr<Button> Button::checkbox(std::string title, Rect frame) {
    auto button = std::make_shared<Button>(frame, Type::checkbox);
    button->setTitle(std::move(title));
    return button;
}

void Button::setTitle(std::string title) {
    title_ = std::move(title);
    changed(Property::title);
}

void Button::setState(ControlState state) {
    if (state_ != state) {
        state_ = state;
        changed(Property::state);
    }
}

void Button::setBezelColor(std::optional<Color> color) {
    if (color != bezelColor_) {
        bezelColor_ = color;
        changed(Property::bezel);
    }
}

void Button::setBordered(bool bordered) {
    if (bordered != bordered_) {
        bordered_ = bordered;
        changed(Property::bezel);
    }
}

void Button::setAlignment(TextAlignment alignment) {
    if (alignment != alignment_) {
        alignment_ = alignment;
        changed(Property::bezel);
    }
}

void Button::setContentTintColor(std::optional<Color> color) {
    if (color != contentTintColor_) {
        contentTintColor_ = color;
        changed(Property::bezel);
    }
}

void Button::setImageName(std::string name) {
    imageName_ = std::move(name);
    changed(Property::image);
}

void Button::setAlternateImageName(std::string name) {
    alternateImageName_ = std::move(name);
    changed(Property::image);
}

void Button::setImagePosition(ImagePosition position) {
    imagePosition_ = position;
    changed(Property::image);
}

void Button::setLinkStyle(bool link) {
    linkStyle_ = link;
    changed(Property::linkStyle);
}

// The state changes before the action is sent, so the action sees the new one. A disabled button
// does neither.
void Button::performClick() {
    if (!isEnabled()) {
        return;
    }
    switch (type_) {
        case Type::checkbox:
        case Type::toggle:
            // A state other than on becomes on; only on becomes off.
            setState(state_ == ControlState::on ? ControlState::off : ControlState::on);
            break;
        case Type::radio:
            // A click never turns a radio button off, and clicking one that is already on still
            // sends the action. Other radio buttons are not touched here.
            setState(ControlState::on);
            break;
        case Type::momentaryPush:
            break;
    }
    sendAction();
}

std::string_view Button::kind() const {
    switch (type_) {
        case Type::checkbox:
            return "Checkbox";
        case Type::radio:
            return "RadioButton";
        case Type::toggle:
            return "ToggleButton";
        case Type::momentaryPush:
            break;
    }
    return "Button";
}

// MenuItem and Menu

MenuItem::MenuItem(std::string title, Action action, std::string keyEquivalent)
    : title(std::move(title)), keyEquivalent(std::move(keyEquivalent)), action(std::move(action)) {}

std::shared_ptr<MenuItem> MenuItem::separator() {
    auto item = std::make_shared<MenuItem>();
    item->isSeparator = true;
    // Being disabled makes perform() do nothing for a separator.
    item->enabled = false;
    return item;
}

void MenuItem::perform() {
    if (enabled && action) {
        // The copy stays alive even if the action assigns a new one to this item.
        auto copy = action;
        copy(*this);
    }
}

// Searches depth first: an item is tested before its submenu, and its submenu before the next
// item, so the first match in that order wins. Entries must not be null.
std::shared_ptr<MenuItem> Menu::itemWithIdentifier(std::string_view identifier) const {
    for (const auto &item : items) {
        if (item->identifier == identifier) {
            return item;
        }
        if (item->submenu) {
            if (auto found = item->submenu->itemWithIdentifier(identifier)) {
                return found;
            }
        }
    }
    return nullptr;
}

// Looks only at this menu's own items and, unlike itemWithIdentifier(), does not enter submenus.
std::shared_ptr<MenuItem> Menu::itemWithTitle(std::string_view title) const {
    for (const auto &item : items) {
        if (item->title == title) {
            return item;
        }
    }
    return nullptr;
}

std::shared_ptr<MenuItem> Menu::itemWithTag(int tag) const {
    for (const auto &item : items) {
        if (item->tag == tag) {
            return item;
        }
    }
    return nullptr;
}

// PopUpButton

void PopUpButton::setItems(std::vector<std::shared_ptr<MenuItem>> items) {
    items_ = std::move(items);
    // A new list never keeps the old selection; it starts at its first item, or at none if empty.
    selected_ = items_.empty() ? nullptr : items_.front();
    changed(Property::items);
}

void PopUpButton::addItem(std::string title) {
    items_.push_back(std::make_shared<MenuItem>(std::move(title)));
    // With nothing selected, the first item of the list is chosen, which need not be the one just
    // added: after selectItem(-1) on a filled list, adding an item selects the old first one.
    if (!selected_) {
        selected_ = items_.front();
    }
    changed(Property::items);
}

void PopUpButton::addItem(std::shared_ptr<MenuItem> item) {
    if (!item) {
        return;
    }
    items_.push_back(std::move(item));
    if (!selected_) {
        selected_ = items_.front();
    }
    changed(Property::items);
}

void PopUpButton::removeAllItems() {
    items_.clear();
    selected_ = nullptr;
    changed(Property::items);
}

std::shared_ptr<MenuItem> PopUpButton::itemWithTag(int tag) const {
    for (const auto &item : items_) {
        if (item->tag == tag) {
            return item;
        }
    }
    return nullptr;
}

std::shared_ptr<MenuItem> PopUpButton::itemWithTitle(std::string_view title) const {
    for (const auto &item : items_) {
        if (item->title == title) {
            return item;
        }
    }
    return nullptr;
}

// An unknown tag returns false and leaves the selection as it was, whereas selectItem() clears it
// for an index out of range.
bool PopUpButton::selectItemWithTag(int tag) {
    auto item = itemWithTag(tag);
    if (!item) {
        return false;
    }
    selected_ = std::move(item);
    changed(Property::selection);
    return true;
}

bool PopUpButton::selectItemWithTitle(std::string_view title) {
    auto item = itemWithTitle(title);
    if (!item) {
        return false;
    }
    selected_ = std::move(item);
    changed(Property::selection);
    return true;
}

std::string PopUpButton::titleOfSelectedItem() const {
    return selected_ ? selected_->title : std::string();
}

// Compares pointers, so two items with the same title are told apart. Returns -1 when the selected
// item is not in the list.
int PopUpButton::indexOfSelectedItem() const {
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i] == selected_) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void PopUpButton::selectItem(int index) {
    selected_ = index >= 0 && static_cast<std::size_t>(index) < items_.size() ? items_[static_cast<std::size_t>(index)]
                                                                              : nullptr;
    changed(Property::selection);
}

// Selects before sending the action, so the action reads the new choice. Selecting through the
// other methods sends no action, and choosing the current item again still sends it.
void PopUpButton::userSelect(int index) {
    if (!isEnabled()) {
        return;
    }
    selectItem(index);
    sendAction();
}

// ProgressIndicator

void ProgressIndicator::setStyle(Style style) {
    style_ = style;
    changed(Property::style);
}

void ProgressIndicator::setIndeterminate(bool indeterminate) {
    if (indeterminate_ != indeterminate) {
        indeterminate_ = indeterminate;
        changed(Property::indeterminate);
    }
}

// Changing a bound leaves value_ as it is.
void ProgressIndicator::setMinValue(double value) {
    min_ = value;
    changed(Property::value);
}

void ProgressIndicator::setMaxValue(double value) {
    max_ = value;
    changed(Property::value);
}

void ProgressIndicator::setDoubleValue(double value) {
    if (value_ != value) {
        value_ = value;
        changed(Property::value);
    }
}

void ProgressIndicator::startAnimation() {
    if (!animating_) {
        animating_ = true;
        changed(Property::animating);
    }
}

void ProgressIndicator::stopAnimation() {
    if (animating_) {
        animating_ = false;
        changed(Property::animating);
    }
}

void ProgressIndicator::setDisplayedWhenStopped(bool displayed) {
    displayedWhenStopped_ = displayed;
    changed(Property::animating);
}

// ImageView and Box

void ImageView::setImageName(std::string name) {
    imageName_ = std::move(name);
    changed(Property::image);
}

void ImageView::setImageFile(std::filesystem::path file) {
    imageFile_ = std::move(file);
    changed(Property::image);
}

void ImageView::setImage(std::shared_ptr<const Image> image) {
    image_ = std::move(image);
    changed(Property::image);
}

void ImageView::setCornerRadius(double radius) {
    cornerRadius_ = radius;
    changed(Property::cornerRadius);
}

void Box::setShadow(std::optional<Shadow> shadow) {
    shadow_ = std::move(shadow);
    changed(Property::shadow);
}

void Box::setCornerRadius(double radius) {
    cornerRadius_ = radius;
    changed(Property::cornerRadius);
}

void Box::setBorderColor(std::optional<Color> color) {
    borderColor_ = color;
    changed(Property::borderColor);
}

void Box::setBorderWidth(double width) {
    borderWidth_ = width;
    changed(Property::borderWidth);
}

// TextView

namespace {

// Byte offset of code point |index| in UTF-8 |text| (its size when past the end).
std::size_t byteOffset(const std::string &text, std::size_t index) {
    // Counts the bytes that start a character and skips continuation bytes. In "aéb" the starts
    // are at 0, 1 and 3, so index 2 gives 3 and index 3 gives the size, 4.
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (count == index) {
                return i;
            }
            ++count;
        }
    }
    return text.size();
}

} // namespace

void TextView::setString(std::string text) {
    text_ = std::move(text);
    // Links belong to the text they came with, so plain text drops them.
    links_.clear();
    changed(Property::text);
}

void TextView::setAttributedString(std::string text, std::vector<Link> links, Font font) {
    text_ = std::move(text);
    links_ = std::move(links);
    font_ = font;
    // One report covers text, links and font together.
    changed(Property::text);
}

void TextView::setEditable(bool editable) {
    editable_ = editable;
    changed(Property::editable);
}

void TextView::setSelectable(bool selectable) {
    selectable_ = selectable;
    // Shares its property with setEditable(), so that property can mean a change in either flag.
    changed(Property::editable);
}

void TextView::setAlignment(TextAlignment alignment) {
    alignment_ = alignment;
    changed(Property::alignment);
}

void TextView::setTextColor(std::optional<Color> color) {
    textColor_ = color;
    changed(Property::textColor);
}

void TextView::setLinkTextAttributes(Color color, bool underlined) {
    linkColor_ = color;
    linksUnderlined_ = underlined;
    changed(Property::text);
}

// Both arguments count code points, not bytes: substring(1, 1) of "aéb" takes bytes 1 to 3 and
// returns "é". A location past the end gives an empty string.
std::string TextView::substring(std::size_t location, std::size_t length) const {
    std::size_t begin = byteOffset(text_, location);
    std::size_t end = byteOffset(text_, location + length);
    return text_.substr(begin, end - begin);
}

std::size_t TextView::length() const {
    std::size_t count = 0;
    for (char c : text_) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++count;
        }
    }
    return count;
}

bool TextView::userClickLink(std::size_t index) {
    if (index >= links_.size()) {
        return false;
    }
    // Copied because the callback may set new text, which clears links_.
    Link link = links_[index];
    if (onLinkClicked_) {
        onLinkClicked_(link);
    } else {
        (void)Application::shared().backend().openUrl(link.url);
    }
    return true;
}

} // namespace platform::ui
