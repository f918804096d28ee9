#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Event.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Property.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ui {

class TrackingArea;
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
    // A number the view carries for its controller (which star of a row, which of several buttons sent an action).
    [[nodiscard]] std::int64_t tag() const { return tag_; }
    void setTag(std::int64_t tag) { tag_ = tag; }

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
    // What kind of element assistive technology announces ("Application"); empty for the view's own.
    [[nodiscard]] const std::string &accessibilityRoleDescription() const { return accessibilityRoleDescription_; }
    void setAccessibilityRoleDescription(std::string text) { accessibilityRoleDescription_ = std::move(text); }
    // For the root of a view tree outside any window (a collection view's tile): its views' changes go to |host|'s
    // hostedViewChanged. Null ends that.
    void setChangeHost(View *host) { changeHost_ = host; }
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
    // A key-down the window offers its views before its first responder: whether this view or one of its visible
    // subviews (in order) took it as a key equivalent. By default only the subviews are asked.
    virtual bool performKeyEquivalent(const KeyEvent &event);
    // The responder chain's step: whether the view carried out |action| (a selector name such as "copy:") sent by
    // |sender|; by default it carries out none. Application::sendAction walks the chain.
    virtual bool tryToPerform(std::string_view action, View *sender);

    // Tracking areas over the view's bounds, in the order added.
    void addTrackingArea(std::shared_ptr<const TrackingArea> area);
    void removeTrackingArea(const std::shared_ptr<const TrackingArea> &area);
    [[nodiscard]] const std::vector<std::shared_ptr<const TrackingArea>> &trackingAreas() const {
        return trackingAreas_;
    }
    // Back-end side (and tests): the pointer came into or left the view. Each tracking area's owner, else the view,
    // hears of it with the area in the event.
    void pointerEntered();
    void pointerExited();

    // Gives this view's widget the keyboard focus, as a click into it would (a page shown for typing into): keys
    // typed next reach it. The back end does; headless, the requests are only counted.
    void takeKeyboardFocus();
    [[nodiscard]] int keyboardFocusRequests() const { return keyboardFocusRequests_; }

    // The toolkit widget this view stands for when a back end supplies one (web views), else null.
    [[nodiscard]] virtual void *nativeWidget() const { return nullptr; }
    // A short name of the kind of view, for back ends and diagnostics.
    [[nodiscard]] virtual std::string_view kind() const { return "View"; }

protected:
    // Tells the window's back end that |property| of this view changed.
    void changed(Property property);
    // Called after the frame changed (views that lay out their own content override it).
    virtual void frameDidChange() {}
    // Called after the frame of |subview|, a direct subview, changed.
    virtual void subviewFrameDidChange(View &subview) { (void)subview; }
    // Called after a direct subview was added or removed, or one of them was hidden or shown.
    virtual void subviewsDidChange() {}
    // |property| of |view|, a view of a tree hosted by this view (setChangeHost), changed.
    virtual void hostedViewChanged(View &view, Property property) {
        (void)view;
        (void)property;
    }

private:
    friend class Window;
    // A table's cells are hosted by it without being its subviews.
    friend class TableView;
    void setWindowOfContent(Window *window) { contentWindow_ = window; }

    std::string identifier_;
    std::int64_t tag_ = 0;
    Rect frame_;
    bool hidden_ = false;
    int keyboardFocusRequests_ = 0;
    double alpha_ = 1;
    std::optional<Color> backgroundColor_;
    unsigned autoresizingMask_ = autoresizeNone;
    std::string accessibilityLabel_;
    std::string accessibilityRoleDescription_;
    std::string toolTip_;
    View *changeHost_ = nullptr;
    bool accessibilityElement_ = true;
    double borderWidth_ = 0;
    std::optional<Color> borderColor_;
    std::vector<std::shared_ptr<View>> subviews_;
    std::vector<std::shared_ptr<const TrackingArea>> trackingAreas_;
    View *superview_ = nullptr;
    Window *contentWindow_ = nullptr; // set on a window's content view only
};

} // namespace platform::ui
