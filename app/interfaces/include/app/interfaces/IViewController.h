#pragma once

#include "app/interfaces/ErrorViewModel.h"
#include "app/interfaces/K.h"
#include "app/interfaces/LoadingViewModel.h"
#include "app/interfaces/NavParam.h"

#include <memory>
#include <string>

namespace app {

class IApplicationMenuManager;
class INavigationWindowController;

// A page of the main window, as navigation and the main window see it. Main thread only.
class IViewController {
public:
    virtual ~IViewController() = default;

    [[nodiscard]] virtual const NavParams &navParams() const = 0;
    // The main window controller; set before a page is first shown (reading it earlier is a programming error).
    [[nodiscard]] virtual std::shared_ptr<INavigationWindowController> windowController() const = 0;
    [[nodiscard]] virtual std::shared_ptr<IApplicationMenuManager> menuManager() const = 0;
    virtual void onNavigatedFrom() = 0;
    virtual void onNavigatedTo(const NavParams &params) = 0;
    virtual void setWindowController(const std::shared_ptr<INavigationWindowController> &windowController) = 0;
    virtual void navigateToErrorPage(const std::shared_ptr<ErrorViewModel> &model) = 0;
    virtual void updateLocalization(const std::string &code) = 0;
    virtual void showLoadingPage(
        const std::string &text, bool showProgressPercentage, const std::string &progressTimeoutWarningText) = 0;
    virtual void updateLoadingPage(const LoadingViewModel &model) = 0;
    virtual void hideLoadingPage() = 0;
    [[nodiscard]] virtual K::Size minContentSize() const = 0;
    [[nodiscard]] virtual K::Size maxContentSize() const = 0;
};

} // namespace app
