#pragma once

#include "services/models/CatalogApplicationEntity.h"

#include "platform/ui/CollectionView.h"

#include <memory>
#include <string>
#include <vector>

namespace platform::net {
class UrlSession;
}

namespace app {

class IAppLaunchViewController;

// Fills the catalog page's applications view: static applications sorted by name, then the dynamic ones (sorted);
// 130 x 130 tiles 20 points apart. Each tile made fetches its icon (https only); a late icon lands only on a tile
// still showing its entry. A click on a tile launches the entry shown at that place when clicked. Main thread only.
class CatalogApplicaionsDataSource final : public platform::ui::CollectionViewDataSource,
                                           public std::enable_shared_from_this<CatalogApplicaionsDataSource> {
public:
    // Wires itself into |applicationsView| (its data source, selection, the tile layout and the item "AppItemView").
    [[nodiscard]] static std::shared_ptr<CatalogApplicaionsDataSource> create(
        const std::shared_ptr<IAppLaunchViewController> &appLaunchController,
        std::vector<services::CatalogApplicationEntity> catalogApplications,
        const std::shared_ptr<platform::ui::CollectionView> &applicationsView,
        std::string appItemIdentifier,
        std::shared_ptr<platform::net::UrlSession> iconSession);

    // Sorts a copy by name (plain, stable), shows it and lists it in the catalog menu.
    void updateApplications(const std::vector<services::CatalogApplicationEntity> &applications);
    // Replaces the dynamic entries with |applications| (sorted) after the static ones.
    void updateDynamicApplications(const std::vector<services::CatalogApplicationEntity> &applications);
    [[nodiscard]] const std::vector<services::CatalogApplicationEntity> &catalogApplications() const {
        return catalogApplications_;
    }

    int numberOfItems(platform::ui::CollectionView &collectionView, int section) override;
    std::shared_ptr<platform::ui::CollectionViewItem> itemForRepresentedObjectAt(
        platform::ui::CollectionView &collectionView, const platform::ui::IndexPath &indexPath) override;
    platform::ui::Size
    sizeForItemAt(platform::ui::CollectionView &collectionView, const platform::ui::IndexPath &indexPath) override;

    // The plain, case-sensitive and stable order by name.
    static void sortByName(std::vector<services::CatalogApplicationEntity> &applications);

private:
    CatalogApplicaionsDataSource() = default;
    void refreshCatalogMenu(const std::vector<services::CatalogApplicationEntity> &applications);

    std::weak_ptr<IAppLaunchViewController> appLaunchController_;
    std::vector<services::CatalogApplicationEntity> catalogApplications_;
    std::weak_ptr<platform::ui::CollectionView> applicationsView_;
    std::string appItemIdentifier_;
    std::shared_ptr<platform::net::UrlSession> iconSession_;
};

} // namespace app
