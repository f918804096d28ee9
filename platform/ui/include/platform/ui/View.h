#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Event.h"
#include "platform/ui/Geometry.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ui {

class Window;

// Resizing of a view with its parent.
enum AutoresizingMask : unsigned {
    autoresizeNone = 0,
    autoresizeMinXMargin = 1,
    autoresizeWidth = 2,
    autoresizeMaxXMargin = 4,
    autoresizeMinYMargin = 8,
    autoresizeHeight = 16,
    autoresizeMaxYMargin = 32,
};

// A rectangle of the retained model: it owns its subviews (last is topmost) and carries an identifier by which
// tests and layouts find it. Every setter that changes what is shown tells the window's back end. Main thread only.
class View : public std::enable_shared_from_this<View> {
public:
    explicit View(Rect frame = {});
    virtual ~View();
    View(const View &) = delete;
    View &operator=(const View &) = delete;

    [[nodiscard]] const std::string &identifier() const { return identifier_; }
    void setIdentifier(std::string identifier) { identifier_ = std::move(identifier); }

    [[nodiscard]] const Rect &frame() const { return frame_; }
    void setFrame(Rect frame);
    [[nodiscard]] Rect bounds() const { return {{0, 0}, frame_.size}; }
    [[nodiscard]] bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    // Hidden itself or below a hidden view.
    [[nodiscard]] bool isHiddenOrHasHiddenAncestor() const;
    [[nodiscard]] double alphaValue() const { return alpha_; }
    void setAlphaValue(double alpha);
    [[nodiscard]] std::optional<Color> backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::optional<Color> color);
    [[nodiscard]] unsigned autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(unsigned mask) { autoresizingMask_ = mask; }

    [[nodiscard]] const std::string &accessibilityLabel() const { return accessibilityLabel_; }
    void setAccessibilityLabel(std::string label);
    // The text shown while the pointer rests on the view; empty shows none.
    [[nodiscard]] const std::string &toolTip() const { return toolTip_; }
    void setToolTip(std::string toolTip);
    // False takes the view out of the accessibility tree.
    [[nodiscard]] bool isAccessibilityElement() const { return accessibilityElement_; }
    void setAccessibilityElement(bool element) { accessibilityElement_ = element; }
    // A border drawn inside the frame (the platform's layer border); none while its width is 0.
    [[nodiscard]] double borderWidth() const { return borderWidth_; }
    [[nodiscard]] std::optional<Color> borderColor() const { return borderColor_; }
    void setBorder(double width, std::optional<Color> color);

    [[nodiscard]] const std::vector<std::shared_ptr<View>> &subviews() const { return subviews_; }
    // Adds on top; a view already elsewhere is moved.
    void addSubview(std::shared_ptr<View> view);
    void removeFromSuperview();
    [[nodiscard]] View *superview() const { return superview_; }
    [[nodiscard]] Window *window() const;

    // This view or the first subview (depth first) with the identifier.
    [[nodiscard]] std::shared_ptr<View> findView(std::string_view identifier);
    template <class T> [[nodiscard]] std::shared_ptr<T> find(std::string_view identifier) {
        return std::dynamic_pointer_cast<T>(findView(identifier));
    }

    // The deepest visible view under |point| (in the superview's coordinates), or null.
    [[nodiscard]] virtual View *hitTest(Point point);
    // Events; by default passed on to the superview (a window's content view drops them).
    virtual void mouseDown(const MouseEvent &event);
    virtual void mouseUp(const MouseEvent &event);
    virtual void mouseEntered(const MouseEvent &event);
    virtual void mouseExited(const MouseEvent &event);
    virtual void keyDown(const KeyEvent &event);

    // The toolkit widget this view stands for when a back end supplies one (web views), else null.
    [[nodiscard]] virtual void *nativeWidget() const { return nullptr; }
    // A short name of the kind of view, for back ends and diagnostics.
    [[nodiscard]] virtual std::string_view kind() const { return "View"; }

protected:
    // Tells the window's back end that |property| of this view changed.
    void changed(std::string_view property);
    // Called after the frame changed (views that lay out their own content override it).
    virtual void frameDidChange() {}
    // Called after the frame of |subview|, a direct subview, changed.
    virtual void subviewFrameDidChange(View &subview) { (void)subview; }

private:
    friend class Window;
    void setWindowOfContent(Window *window) { contentWindow_ = window; }

    std::string identifier_;
    Rect frame_;
    bool hidden_ = false;
    double alpha_ = 1;
    std::optional<Color> backgroundColor_;
    unsigned autoresizingMask_ = autoresizeNone;
    std::string accessibilityLabel_;
    std::string toolTip_;
    bool accessibilityElement_ = true;
    double borderWidth_ = 0;
    std::optional<Color> borderColor_;
    std::vector<std::shared_ptr<View>> subviews_;
    View *superview_ = nullptr;
    Window *contentWindow_ = nullptr; // set on a window's content view only
};

} // namespace platform::ui
