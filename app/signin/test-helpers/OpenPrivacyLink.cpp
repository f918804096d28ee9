// Clicks the start-URL page's Privacy link with the desktop's own hand-over to the browser, and ends. The log goes to
// standard error (nothing bootstraps logging here). The tests run it once per case, in a process of its own: GIO
// reads the XDG folders and the handlers they register once per process.
#include "app/interfaces/CurrentUserContext.h"
#include "app/interfaces/UIUtility.h"
#include "app/signin/StartAppUrlViewController.h"

#include <memory>

int main() {
    auto page = std::make_shared<app::StartAppUrlViewController>(
        std::make_shared<app::CurrentUserContext>(), std::make_shared<app::UIUtility>(), nullptr, nullptr, nullptr);
    page->onPrivacyClicked();
    return 0;
}
