#pragma once

#include "platform/net/UrlSession.h"

#include <filesystem>
#include <memory>
#include <string>

namespace app {

// What a deployment of the client decides about updates: the feed hosts, the key updates are signed with and
// where the client is installed. Settings with the production values; tests aim them at the simulator.
struct UpdateDeployment {
    // Authorities ("host" or "host:port") of the feeds' https URLs.
    std::string productionHost = "downloads.quorvel.example";
    std::string betaHost = "beta.downloads.quorvel.example";
    // Base64 of the Ed25519 public key of the release signing key. Empty: the updater does not start, so
    // nothing unchecked is ever installed.
    std::string publicKeyBase64;
    // The folder an update replaces; empty: the folder above the running program's own folder.
    std::filesystem::path installationFolder;
    // The program inside it that a restart into an installed update starts.
    std::filesystem::path program = "bin/quorvel-client";
    // Downloads and staging; empty: the program's home folder's "updates".
    std::filesystem::path workFolder;
    // The session for feeds, updates and release notes; null: the shared one.
    std::shared_ptr<platform::net::UrlSession> session;
};

} // namespace app
