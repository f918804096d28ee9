/*
 * Declares the builders of the catalog page and of its two kinds of tile, each paired with a
 * struct of pointers to the widgets that code needs afterwards. The caller passes its struct by
 * reference and gets the root view back. The tile class AppItemView does this in loadView, which
 * is why its outlets() asks for the view before it returns the struct.
 */
#pragma once

#include <memory>

namespace platform::ui {
// Forward declarations are enough for shared pointers; code that calls into a widget includes that
// widget's own header.
class Box;
class Button;
class CollectionView;
class ImageView;
class ProgressIndicator;
class TextField;
class View;
} // namespace platform::ui

namespace app::nib {

// Every pointer is null until the struct has been through AppLaunchView.
struct AppLaunchViewOutlets {
    std::shared_ptr<platform::ui::TextField> dynamicAppLoadingText;
    std::shared_ptr<platform::ui::ProgressIndicator> dynamicAppProgressBar;
    std::shared_ptr<platform::ui::ImageView> imageLogo;
    std::shared_ptr<platform::ui::Box> imageBox;
    std::shared_ptr<platform::ui::Box> applicationsBox;
    std::shared_ptr<platform::ui::Box> catalogsBox;
    std::shared_ptr<platform::ui::CollectionView> catalogsView;
    std::shared_ptr<platform::ui::CollectionView> applicationsView;
    std::shared_ptr<platform::ui::Box> footerBox;
    // The layout has three fixed link buttons with a delimiter for each gap, hence the page's
    // limit of three footer links.
    std::shared_ptr<platform::ui::Button> footerLink1;
    std::shared_ptr<platform::ui::TextField> footerLinkLeftDelimeter;
    std::shared_ptr<platform::ui::Button> footerLink2;
    std::shared_ptr<platform::ui::TextField> footerLinkRightDelimeter;
    std::shared_ptr<platform::ui::Button> footerLink3;
    std::shared_ptr<platform::ui::TextField> lblCopyright;
};
// "AppLaunchView": the catalog page, 800 x 600: the logo, the dynamic-application indicator, the catalogs above
// the applications, the footer links and the copyright line.
[[nodiscard]] std::shared_ptr<platform::ui::View> AppLaunchView(AppLaunchViewOutlets &outlets);

struct CatalogItemViewOutlets {
    std::shared_ptr<platform::ui::Box> containerBox;
    std::shared_ptr<platform::ui::ImageView> imgViewCatalog;
    std::shared_ptr<platform::ui::TextField> txtCatalogName;
};
// "CatalogItemView": a catalog tile, 130 x 130.
[[nodiscard]] std::shared_ptr<platform::ui::View> CatalogItemView(CatalogItemViewOutlets &outlets);

struct AppItemViewOutlets {
    std::shared_ptr<platform::ui::Box> containerBox;
    std::shared_ptr<platform::ui::ImageView> imgViewApp;
    std::shared_ptr<platform::ui::TextField> lblAppDisplayName;
};
// "AppItemView": an application tile, 130 x 130.
[[nodiscard]] std::shared_ptr<platform::ui::View> AppItemView(AppItemViewOutlets &outlets);

} // namespace app::nib
