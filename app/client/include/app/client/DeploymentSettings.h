#pragma once

#include "app/diagnostics/QuorvelPresignedUpload.h"

#include "services/IdentityProvider.h"
#include "services/SessionConstants.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::net {
class UrlSession;
struct UrlSessionConfiguration;
} // namespace platform::net

namespace app {

// What one deployment of the client decides: the CA file its hosts are verified against, the portal and
// single-sign-on host patterns, the identity provider that renews user-pool tokens, the update hosts and key, and
// the log-upload endpoints. Kept in one more defaults
// file beside the user's ("<home>/defaults/com.quorvel.client.deployment.json", mode 0600); a key it does not
// hold keeps the production value.
struct DeploymentSettings {
    // PEM trust anchors that alone verify the deployment's hosts; the system's roots when none.
    std::optional<std::filesystem::path> caFile;
    services::SessionConstants::Hosts hosts;
    // "IdentityProviderEndpoint": the user pool's renewals go there in place of the region's host. One that is not
    // https stays set, so that renewals are refused rather than sent elsewhere (and a problem says so).
    std::optional<std::string> identityProviderEndpoint;
    std::string updateHost = "downloads.quorvel.example";
    std::string betaUpdateHost = "beta.downloads.quorvel.example";
    // Base64 of the release key's 32 Ed25519 bytes; empty: the updater does not start.
    std::string updatePublicKey;
    LogUploadEndpoints logUploadEndpoints;
    // What was wrong with the file (unusable values, a mode that lets others read it); the values stay usable.
    std::vector<std::string> problems;

    [[nodiscard]] static std::filesystem::path file();
    // The file's settings; a missing file gives the production values.
    [[nodiscard]] static DeploymentSettings load(const std::filesystem::path &file = DeploymentSettings::file());

    // The settings of the process: load()ed on first use unless set.
    [[nodiscard]] static std::shared_ptr<const DeploymentSettings> current();
    static void setCurrent(std::shared_ptr<const DeploymentSettings> settings);

    // Points the portal and single-sign-on host checks at these hosts.
    void apply() const;

    // The identity provider of the user pool's renewals: this endpoint, trusting the CA file as the portal does.
    [[nodiscard]] services::IdentityProviderSettings identityProvider() const;

    // A session for the deployment's hosts: |configuration| trusting the CA file alone when one is set.
    [[nodiscard]] std::shared_ptr<platform::net::UrlSession>
    makeSession(platform::net::UrlSessionConfiguration configuration) const;
    // The one session of the portal, the uploads and the update feed; the shared session without a CA file.
    [[nodiscard]] std::shared_ptr<platform::net::UrlSession> session() const;

private:
    mutable std::shared_ptr<platform::net::UrlSession> session_;
};

} // namespace app
