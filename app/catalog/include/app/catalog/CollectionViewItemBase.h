#pragma once

#include "platform/ui/Box.h"
#include "platform/ui/CollectionViewItem.h"

#include <functional>
#include <memory>

namespace app {

// The base of the catalog page's tiles: a rounded tile whose single click runs its click handler, with the hover
// shadow it puts under a view. Main thread only.
class CollectionViewItemBase : public platform::ui::CollectionViewItem {
public:
    using ActionHandler = std::function<void()>;

    CollectionViewItemBase();

    void setClickActionHandler(ActionHandler handler) { clickActionHandler_ = std::move(handler); }
    [[nodiscard]] bool hasClickActionHandler() const { return static_cast<bool>(clickActionHandler_); }
    // Only a single click runs the handler (a double click's second press runs nothing).
    void mouseDown(const platform::ui::MouseEvent &event) override;
    // Puts the hover shadow under |view| (one view at a time).
    void addShadow(platform::ui::Box &view);
    // Takes the shadow away again.
    void removeShadow();
    [[nodiscard]] const platform::ui::Shadow &shadowLayer() const { return shadowLayer_; }

protected:
    void viewDidLoad() override;

private:
    ActionHandler clickActionHandler_;
    ActionHandler doubleClickActionHandler_;
    platform::ui::Shadow shadowLayer_;
    std::weak_ptr<platform::ui::View> shadowHost_;
};

} // namespace app
