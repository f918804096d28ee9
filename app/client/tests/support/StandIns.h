#pragma once

// Test-only stand-ins for the classes the registrations still lack (the external SAML manager, the start-URL page
// and the portal page), so that the program's own assemblies can be resolved and started whole; and a journaling
// client manager for the tests of the start-up's own steps. The program itself registers none of them.

#include "app/client/ApplicationModuleAssembly.h"
#include "app/client/ServiceModuleAssembly.h"
#include "app/interfaces/AppDependencyProvider.h"
#include "app/interfaces/IAppLaunchViewController.h"
#include "app/interfaces/IExternalSAMLManager.h"
#include "app/interfaces/IPreSessionViewController.h"
#include "app/interfaces/IStartAppUrlViewController.h"
#include "app/interfaces/IUIUtility.h"
#include "app/interfaces/Registering.h"
#include "app/windows/BaseViewController.h"
#include "app/windows/IErrorPageViewController.h"
#include "app/windows/IQuorvelClientWindowManager.h"

#include "platform/foundation/Url.h"

#include "support/NeutralClientManager.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace app::testsupport {

// What the stand-ins were asked, in order.
class Journal {
public:
    void add(std::string entry) {
        std::lock_guard lock(mutex_);
        entries_.push_back(std::move(entry));
    }
    [[nodiscard]] std::vector<std::string> entries() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> entries_;
};

// Its start() configures the window manager with itself, as the client manager's does.
class StandInClientManager final : public ::testsupport::NeutralClientManager,
                                   public std::enable_shared_from_this<StandInClientManager> {
public:
    StandInClientManager(std::shared_ptr<IQuorvelClientWindowManager> windowManager, std::shared_ptr<Journal> journal)
        : windowManager_(std::move(windowManager)), journal_(std::move(journal)) {}
    std::shared_ptr<IQuorvelClientWindowManager> quorvelClientWindowManager() override { return windowManager_; }
    void start() override {
        journal_->add("start");
        if (!startFailure.empty()) {
            throw std::runtime_error(startFailure);
        }
        windowManager_->configure(shared_from_this());
    }
    void launchUrlFromBrowser(const platform::foundation::Url &url) override {
        journal_->add("launchUrlFromBrowser " + url.absoluteString());
    }
    platform::async::Task<void> prepareForTermination() override {
        journal_->add("prepareForTermination");
        co_return;
    }
    void applicationWillTerminate() override { journal_->add("applicationWillTerminate"); }

    // What start() fails with, when not empty.
    std::string startFailure;

private:
    std::shared_ptr<IQuorvelClientWindowManager> windowManager_;
    std::shared_ptr<Journal> journal_;
};

// Opens nothing: a SAML start URL is left to the portal page.
class StandInExternalSAMLManager final : public IExternalSAMLManager {
public:
    std::optional<std::string> createExternalSAMLSession(const std::string &) override { return std::nullopt; }
    std::optional<std::string> authenticateRedirectedSAMLRequest(const std::string &) override { return std::nullopt; }
    void destroySession() override {}
};

// An empty page of the base class under one of the page interfaces.
template <class Interface> class StandInPage : public BaseViewController, public Interface {
public:
    StandInPage(std::shared_ptr<IUIUtility> uiUtility, std::string nibName)
        : BaseViewController(nullptr, std::move(uiUtility), nullptr, std::move(nibName)) {}
};

class StandInStartPage final : public StandInPage<IStartAppUrlViewController> {
public:
    explicit StandInStartPage(std::shared_ptr<IUIUtility> uiUtility)
        : StandInPage(std::move(uiUtility), "StartAppUrlView") {}
    void updateStartUrl(const std::string &, const std::string &) override {}
};

class StandInPortalPage final : public StandInPage<IPreSessionViewController> {
public:
    explicit StandInPortalPage(std::shared_ptr<IUIUtility> uiUtility)
        : StandInPage(std::move(uiUtility), "PreSessionView") {}
};

class StandInCatalogPage final : public StandInPage<IAppLaunchViewController> {
public:
    explicit StandInCatalogPage(std::shared_ptr<IUIUtility> uiUtility)
        : StandInPage(std::move(uiUtility), "AppLaunchView") {}
    void updateSelectedCatalogApps(const services::CatalogEntity &) override {}
    void launchApplication(const services::CatalogApplicationEntity &) override {}
    void updateDynamicApps() override {}
    void displayDynamicAppsLoadingAnimation() override {}
};

class StandInErrorPage final : public StandInPage<IErrorPageViewController> {
public:
    explicit StandInErrorPage(std::shared_ptr<IUIUtility> uiUtility)
        : StandInPage(std::move(uiUtility), "ErrorPageView") {}
};

// Registers, after the program's assemblies, stand-ins for the sign-in pages and the SAML manager, so that these
// tests hold no web view; |leaveOut| names those it skips ("IStartAppUrlViewController"), which are then the
// program's own.
class StandInAssembly final : public platform::di::Assembly {
public:
    explicit StandInAssembly(std::set<std::string> leaveOut = {}) : leaveOut_(std::move(leaveOut)) {}

    void assemble(platform::di::Container &container) override {
        using platform::di::ObjectScope;
        using platform::di::Resolver;
        add<IExternalSAMLManager>(
            container, ObjectScope::graph, [](Resolver &) { return std::make_shared<StandInExternalSAMLManager>(); });
        add<IStartAppUrlViewController>(container, ObjectScope::graph, [](Resolver &r) {
            return std::make_shared<StandInStartPage>(requireDependency<IUIUtility>(r));
        });
        add<IPreSessionViewController>(container, ObjectScope::graph, [](Resolver &r) {
            return std::make_shared<StandInPortalPage>(requireDependency<IUIUtility>(r));
        });
    }

private:
    template <class Interface, class Factory>
    void add(platform::di::Container &container, platform::di::ObjectScope scope, Factory factory) {
        if (leaveOut_.count(platform::di::unqualifiedTypeName<Interface>()) == 0) {
            registerFactory<Interface>(container, std::move(factory)).inObjectScope(scope);
        }
    }

    std::set<std::string> leaveOut_;
};

// The journaling client manager in place of the program's.
class StandInClientManagerAssembly final : public platform::di::Assembly {
public:
    explicit StandInClientManagerAssembly(std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {}
    void assemble(platform::di::Container &container) override {
        registerFactory<IQuorvelClientManager>(container, [journal = journal_](platform::di::Resolver &r) {
            return std::make_shared<StandInClientManager>(requireDependency<IQuorvelClientWindowManager>(r), journal);
        }).inObjectScope(platform::di::ObjectScope::container);
    }

private:
    std::shared_ptr<Journal> journal_;
};

// Registers |Interface| anew, in place of an earlier registration, as what |make| gives.
template <class Interface> class ReplacingAssembly final : public platform::di::Assembly {
public:
    explicit ReplacingAssembly(std::function<std::shared_ptr<Interface>()> make) : make_(std::move(make)) {}
    void assemble(platform::di::Container &container) override {
        container.registerService<Interface>([make = make_](platform::di::Resolver &) { return make(); })
            .inObjectScope(platform::di::ObjectScope::container);
    }

private:
    std::function<std::shared_ptr<Interface>()> make_;
};

// The program's three assemblies and the sign-in stand-ins.
inline std::vector<std::shared_ptr<platform::di::Assembly>> programAssemblies(std::set<std::string> leaveOut = {}) {
    return {
        std::make_shared<AppDependencyProvider::DependencyProviderAssembly>(),
        std::make_shared<ServiceModuleAssembly>(),
        std::make_shared<ApplicationModuleAssembly>(),
        std::make_shared<StandInAssembly>(std::move(leaveOut))};
}

} // namespace app::testsupport
