#pragma once

#include "services/models/CatalogEntity.h"

#include "platform/ui/CollectionView.h"

#include <memory>
#include <string>
#include <vector>

namespace app {

class IAppLaunchViewController;

// Fills the catalog page's catalogs view, one 130 x 130 tile per catalog; a click selects that catalog's
// applications. The page writes |catalogs| and reloads the view. Main thread only.
class CatalogsDataSource final : public platform::ui::CollectionViewDataSource,
                                 public std::enable_shared_from_this<CatalogsDataSource> {
public:
    [[nodiscard]] static std::shared_ptr<CatalogsDataSource> create(
        const std::shared_ptr<IAppLaunchViewController> &appLaunchController,
        std::vector<services::CatalogEntity> catalogs,
        const std::shared_ptr<platform::ui::CollectionView> &catalogsView,
        std::string catalogItemIdentifier);

    std::vector<services::CatalogEntity> catalogs;

    int numberOfItems(platform::ui::CollectionView &collectionView, int section) override;
    std::shared_ptr<platform::ui::CollectionViewItem> itemForRepresentedObjectAt(
        platform::ui::CollectionView &collectionView, const platform::ui::IndexPath &indexPath) override;
    platform::ui::Size
    sizeForItemAt(platform::ui::CollectionView &collectionView, const platform::ui::IndexPath &indexPath) override;

private:
    CatalogsDataSource() = default;

    std::weak_ptr<IAppLaunchViewController> appLaunchController_;
    std::weak_ptr<platform::ui::CollectionView> catalogsView_;
    std::string catalogItemIdentifier_;
};

} // namespace app
