/*
 * Reads the deployment's settings file and hands its values to the rest of the application: host
 * names, CA file, update and upload endpoints. load() starts from defaults, overrides what the
 * file gives and collects complaints in problems rather than stopping at the first. current()
 * loads once and shares the result. The host names take effect only through apply(), which neither
 * current() nor setCurrent() calls.
 */
#include "app/client/DeploymentSettings.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/net/UrlSession.h"

#include <mutex>

#include <sys/stat.h>

namespace app {

namespace {

std::mutex gCurrentMutex;
std::shared_ptr<const DeploymentSettings> gCurrent;
// Guards session_ in every DeploymentSettings object. A mutex member would make the type
// impossible to copy or move, which load() and current() need.
std::mutex gSessionMutex;

// An absent or empty value leaves the default in place, so the file cannot blank a setting.
void readText(const platform::foundation::UserDefaults &defaults, std::string_view key, std::string &into) {
    if (auto text = defaults.string(key); text && !text->empty()) {
        into = *text;
    }
}

} // namespace

std::filesystem::path DeploymentSettings::file() {
    return platform::foundation::UserDefaults::fileFor("com.quorvel.client.deployment");
}

DeploymentSettings DeploymentSettings::load(const std::filesystem::path &file) {
    DeploymentSettings settings;
    struct stat info {};
    // Any failure of stat, such as a missing file, yields the defaults with no problem recorded.
    if (::stat(file.c_str(), &info) != 0) {
        return settings;
    }
    // The file names the CA and the update key: one that another user could have written is not used.
    struct stat folder {};
    // The mask 022 covers writing by group and others: mode 0664 leaves 020 and the file is
    // refused. Mode 0644 leaves 0 and passes, but is reported below, as 0644 & 077 is 044.
    const bool folderWritable = ::stat(file.parent_path().c_str(), &folder) == 0 && (folder.st_mode & 022) != 0;
    if ((info.st_mode & 022) != 0 || folderWritable) {
        settings.problems.push_back(
            file.string() + " is not used: " + (folderWritable ? "its folder" : "it") +
            " can be written by other users; it should have mode 0600 in a folder of mode 0700");
        return settings;
    }
    if ((info.st_mode & 077) != 0) {
        settings.problems.push_back(file.string() + " can be read by other users; it should have mode 0600");
    }
    platform::foundation::UserDefaults defaults(file);
    std::error_code error;
    if (defaults.heldNoObject()) {
        // The store moves a file that is no JSON object aside and starts empty.
        settings.problems.push_back(
            file.string() + " is no JSON object" +
            (defaults.movedAside() ? "; it was moved to " + defaults.movedAside()->string() : std::string()) +
            " and is not used");
        return settings;
    }
    if (auto caFile = defaults.string("CAFile"); caFile && !caFile->empty()) {
        settings.caFile = std::filesystem::path(*caFile);
        // A path that is no regular file is reported but kept, so sessions are still made with it
        // instead of falling back to the shared session. The error_code overload keeps a failed
        // check from throwing.
        if (!std::filesystem::is_regular_file(*settings.caFile, error)) {
            settings.problems.push_back("the CA file " + *caFile + " is not a file");
        }
    }
    auto &hosts = settings.hosts;
    readText(defaults, "PortalHostLabel", hosts.portalLabel);
    readText(defaults, "GammaPortalHostLabel", hosts.gammaPortalLabel);
    readText(defaults, "SingleSignOnHostLabel", hosts.singleSignOnLabel);
    readText(defaults, "CommercialDomain", hosts.commercialDomain);
    readText(defaults, "GovernmentDomain", hosts.governmentDomain);
    if (auto domains = defaults.value("NonProdDomains")) {
        if (const auto *list = domains->ifArray()) {
            // A list replaces the default domains entirely, so an empty one leaves none. The list
            // ["a.example", 5] gives one domain and one problem.
            hosts.nonProdDomains.clear();
            for (const auto &domain : *list) {
                if (const auto *text = domain.ifString()) {
                    hosts.nonProdDomains.insert(*text);
                } else {
                    settings.problems.push_back("NonProdDomains holds a value that is no text");
                }
            }
        } else {
            settings.problems.push_back("NonProdDomains is no list");
        }
    }
    if (auto endpoint = defaults.string("IdentityProviderEndpoint"); endpoint && !endpoint->empty()) {
        settings.identityProviderEndpoint = *endpoint;
        if (!services::isUsableIdentityProviderEndpoint(*endpoint)) {
            settings.problems.push_back(
                "IdentityProviderEndpoint " + *endpoint +
                " is not an https URL: the user pool's tokens are not renewed");
        }
    }
    readText(defaults, "UpdateHost", settings.updateHost);
    readText(defaults, "BetaUpdateHost", settings.betaUpdateHost);
    readText(defaults, "UpdatePublicKey", settings.updatePublicKey);
    readText(defaults, "LogUploadEndpoint", settings.logUploadEndpoints.production);
    readText(defaults, "BetaLogUploadEndpoint", settings.logUploadEndpoints.beta);
    return settings;
}

// Does not return null: after setCurrent(nullptr) the next call loads the file again. Loading
// happens under the lock, so concurrent first callers share one result.
std::shared_ptr<const DeploymentSettings> DeploymentSettings::current() {
    std::lock_guard lock(gCurrentMutex);
    if (!gCurrent) {
        gCurrent = std::make_shared<const DeploymentSettings>(load());
    }
    return gCurrent;
}

void DeploymentSettings::setCurrent(std::shared_ptr<const DeploymentSettings> settings) {
    std::lock_guard lock(gCurrentMutex);
    gCurrent = std::move(settings);
}

void DeploymentSettings::apply() const {
    services::SessionConstants::configure(hosts);
}

services::IdentityProviderSettings DeploymentSettings::identityProvider() const {
    return {identityProviderEndpoint, caFile};
}

std::shared_ptr<platform::net::UrlSession>
DeploymentSettings::makeSession(platform::net::UrlSessionConfiguration configuration) const {
    // Replaces any CA file the caller put into the configuration.
    configuration.caFile = caFile;
    return platform::net::UrlSession::create(std::move(configuration));
}

std::shared_ptr<platform::net::UrlSession> DeploymentSettings::session() const {
    if (!caFile) {
        return platform::net::UrlSession::shared();
    }
    std::lock_guard lock(gSessionMutex);
    // Created on first use and then reused, so a settings object has one session of this kind.
    if (!session_) {
        session_ = makeSession({});
    }
    return session_;
}

} // namespace app
