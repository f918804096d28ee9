#pragma once

#include "app/catalog/AppLaunchViewNib.h"
#include "app/catalog/CollectionViewItemBase.h"

#include <string>

namespace app {

// An application tile ("AppItemView"). Main thread only.
class AppItemView final : public CollectionViewItemBase {
public:
    [[nodiscard]] const nib::AppItemViewOutlets &outlets() {
        (void)view();
        return outlets_;
    }
    void mouseEntered(const platform::ui::MouseEvent &event) override;
    void mouseExited(const platform::ui::MouseEvent &event) override;
    // The application the tile was last filled for (its icon may arrive later).
    [[nodiscard]] const std::string &representedAppId() const { return representedAppId_; }
    void setRepresentedAppId(std::string appId) { representedAppId_ = std::move(appId); }

protected:
    std::shared_ptr<platform::ui::View> loadView() override { return nib::AppItemView(outlets_); }
    void viewDidLoad() override;
    void prepareForReuse() override;

private:
    nib::AppItemViewOutlets outlets_;
    std::string representedAppId_;
};

} // namespace app
