/*
 * Gives a catalog tile its view from the nib and lets callers reach the controls inside it.
 */
#pragma once

#include "app/catalog/AppLaunchViewNib.h"
#include "app/catalog/CollectionViewItemBase.h"

namespace app {

// A catalog tile ("CatalogItemView"). Main thread only.
class CatalogItemView final : public CollectionViewItemBase {
public:
    // view() runs first because loadView() is what fills outlets_, so callers need not load the
    // tile themselves.
    [[nodiscard]] const nib::CatalogItemViewOutlets &outlets() {
        (void)view();
        return outlets_;
    }
    void mouseEntered(const platform::ui::MouseEvent &event) override;
    void mouseExited(const platform::ui::MouseEvent &event) override;

protected:
    std::shared_ptr<platform::ui::View> loadView() override { return nib::CatalogItemView(outlets_); }
    void viewDidLoad() override;

private:
    nib::CatalogItemViewOutlets outlets_;
};

} // namespace app
