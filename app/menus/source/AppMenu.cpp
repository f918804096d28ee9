/*
 * Converts menu trees to and from structured values and searches them by identifier. The list
 * coding runs each item through its fields(), which names the list coding again for the children,
 * so nesting is handled by recursion in both directions. A lookup hands back the shared item
 * itself, so a change made through it shows in the tree.
 */
#include "app/menus/AppMenu.h"

#include "app/menus/MenuIds.h"

#include "platform/foundation/StringExtensions.h"

namespace app {

namespace foundation = platform::foundation;

foundation::Value AppMenuItemListCoding::encode(const AppMenuItemList &items) const {
    foundation::Value::Array out;
    out.reserve(items.size());
    for (const auto &item : items) {
        foundation::KeyedEncoder encoder;
        // fields() takes a non-const record so that the decoder can fill it; the encoder only reads.
        item->fields(encoder);
        out.push_back(encoder.take());
    }
    return foundation::Value(std::move(out));
}

AppMenuItemList
AppMenuItemListCoding::decode(const foundation::Value &value, const foundation::DecodingContext &context) const {
    AppMenuItemList out;
    std::size_t index = 0;
    for (const foundation::Value *element : foundation::detail::elementsFor(value, context)) {
        // The element's index goes into the child context, so a failure in the third element is
        // tied to "2".
        foundation::DecodingContext child(context, std::to_string(index++));
        if (element->ifObject() == nullptr) {
            child.typeMismatch("an object", *element);
        }
        auto item = std::make_shared<AppMenuItem>();
        const foundation::KeyedDecoder decoder(*element, child);
        item->fields(decoder);
        out.push_back(std::move(item));
    }
    return out;
}

std::string AppMenuItem::displayName() const {
    if (_displayName && !platform::foundation::isEmptyOrWhitesapce(*_displayName)) {
        return *_displayName;
    }
    return name.value_or("");
}

bool AppMenuItem::isSeparator() const {
    return id == MenuIds::separator;
}

std::shared_ptr<AppMenuItem> AppMenuItem::copy() const {
    auto out = std::make_shared<AppMenuItem>();
    out->id = id;
    out->name = name.value_or("");
    out->iconUrl = iconUrl;
    out->isEnabled = isEnabled;
    out->isHidden = isHidden;
    // The label is resolved before it is stored: a blank one is copied as the name, and as "" when
    // the name is absent too.
    out->_displayName = displayName();
    return out;
}

std::shared_ptr<AppMenuItem> findMenuItem(const AppMenuItemList &items, std::string_view id) {
    for (const auto &item : items) {
        if (item->id == id) {
            return item;
        }
        if (item->items && !item->items->empty()) {
            if (auto found = findMenuItem(*item->items, id)) {
                return found;
            }
        }
    }
    return nullptr;
}

} // namespace app
