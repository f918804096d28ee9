#pragma once

#include "platform/logging/Logger.h"
#include "platform/web/WebNavigationDelegate.h"

#include <filesystem>
#include <optional>

namespace app {

// The web view's navigation delegate: reports each load to the view's URL-loaded handler once, when it finished or
// when it failed, before its commit (refused, unreachable, a certificate refused) or after it; a load the engine
// stopped itself (replaced by a newer navigation, or ended by a policy decision) and the finish the engine reports
// after a failure reach nobody. Answers server-trust challenges. Main thread only.
class CustomWKWebViewDelegate final : public platform::web::WebNavigationDelegate {
public:
    explicit CustomWKWebViewDelegate(platform::logging::Logger logger);

    // The CA-file setting: a certificate the engine's own store refused is accepted when its chain verifies to
    // these anchors for the host being loaded. None accepts nothing more.
    void setTrustedCaFile(std::optional<std::filesystem::path> caFile) { caFile_ = std::move(caFile); }
    [[nodiscard]] const std::optional<std::filesystem::path> &trustedCaFile() const { return caFile_; }

    void didCommit(platform::web::WebView &webView, const std::string &url) override;
    void didFinish(platform::web::WebView &webView, const std::string &url) override;
    void
    didFail(platform::web::WebView &webView, const platform::web::NavigationFailure &failure, bool committed) override;
    bool shouldAllowServerTrust(
        platform::web::WebView &webView, const platform::web::ServerTrustChallenge &challenge) override;

private:
    platform::logging::Logger logger;
    std::optional<std::filesystem::path> caFile_;
    // A commit whose end has not been reported yet.
    bool commitPending_ = false;
};

} // namespace app
