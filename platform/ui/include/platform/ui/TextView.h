#pragma once

#include "platform/ui/Control.h"

#include <cstddef>
#include <string>
#include <vector>

namespace platform::ui {

// Multi-line text with optional links. Ranges count characters (Unicode code points), not bytes.
class TextView : public View {
public:
    struct Link {
        std::size_t location = 0;
        std::size_t length = 0;
        std::string url;
        friend bool operator==(const Link &, const Link &) = default;
    };

    using View::View;

    [[nodiscard]] const std::string &string() const { return text_; }
    // Replaces the text and drops the links.
    void setString(std::string text);
    [[nodiscard]] const std::vector<Link> &links() const { return links_; }
    // Replaces the text and its links together.
    void setAttributedString(std::string text, std::vector<Link> links, Font font);
    [[nodiscard]] const Font &font() const { return font_; }
    [[nodiscard]] bool isEditable() const { return editable_; }
    void setEditable(bool editable);
    [[nodiscard]] bool isSelectable() const { return selectable_; }
    void setSelectable(bool selectable);
    [[nodiscard]] TextAlignment alignment() const { return alignment_; }
    void setAlignment(TextAlignment alignment);
    [[nodiscard]] std::optional<Color> textColor() const { return textColor_; }
    void setTextColor(std::optional<Color> color);
    [[nodiscard]] Color linkColor() const { return linkColor_; }
    [[nodiscard]] bool linksUnderlined() const { return linksUnderlined_; }
    void setLinkTextAttributes(Color color, bool underlined);

    // The characters of |link| in the text (for tests and back ends).
    [[nodiscard]] std::string substring(std::size_t location, std::size_t length) const;
    // The number of characters in the text.
    [[nodiscard]] std::size_t length() const;

    // Called when the user activates a link (the back end opens it when no handler is set).
    void setOnLinkClicked(std::function<void(const Link &)> handler) { onLinkClicked_ = std::move(handler); }
    // The user clicking link number |index|; false when there is no such link.
    bool userClickLink(std::size_t index);

    [[nodiscard]] std::string_view kind() const override { return "TextView"; }

private:
    std::string text_;
    std::vector<Link> links_;
    Font font_ = Font::systemFont(13);
    bool editable_ = true;
    bool selectable_ = true;
    TextAlignment alignment_ = TextAlignment::natural;
    std::optional<Color> textColor_;
    Color linkColor_ = Color::systemBlue();
    bool linksUnderlined_ = true;
    std::function<void(const Link &)> onLinkClicked_;
};

} // namespace platform::ui
