#pragma once

#include "platform/web/WebEngine.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace platform::web {

// A web engine without a browser, for tests: it records what the web view asked of it and lets the test play
// the page (decide, commit, finish, fail, post a message, answer scripts). Main thread only.
class FakeWebEngine final : public WebEngine {
public:
    // What the test can see and drive, shared with the engine so that it outlives a hand-over to a web view.
    struct Page {
        Callbacks callbacks;
        std::vector<UrlRequest> requests;
        std::vector<std::string> htmlLoads;
        std::optional<std::string> baseUrl;
        std::string userAgent;
        std::vector<UserScript> scripts;
        std::set<std::string> handlers;
        std::vector<std::string> evaluated;
        std::vector<Cookie> cookies;
        int websiteDataRemovals = 0;
        bool contextMenuEnabled = true;
        bool scriptDialogsEnabled = true;
        // The URL of the last commit.
        mutable std::optional<std::string> committedUrl;
        // While set, the cookie and website-data calls fail with it and change nothing.
        std::optional<WebError> dataFailure;
        // Answers evaluateJavaScript; without it every script yields JSON null.
        std::function<ScriptResult(const std::string &)> scriptResponder;

        // Asks the navigation policy about |action|; the answer, or none when the handler was not called at once.
        std::optional<NavigationActionPolicy> decide(const NavigationAction &action) const;
        // The user clicking a link to |url|: asks the policy and, when allowed, commits and finishes it.
        std::optional<NavigationActionPolicy> clickLink(const std::string &url);
        // Also records |url| as the committed page, whose origin messages come from unless told otherwise.
        void commit(const std::string &url) const;
        void finish(const std::string &url) const;
        void fail(const NavigationFailure &failure, bool committed) const;
        // Who posts a message: a frame's origin, whether it is the main frame, and the main frame's origin.
        struct Frame {
            std::string origin;
            bool isMainFrame = true;
            std::string mainFrameOrigin;
        };
        // The main frame of the committed page ("null" origins before any commit).
        [[nodiscard]] Frame mainFrame() const;
        // The page posting |bodyJson| to the handler |name|, from the main frame or from |frame|; false when the
        // page has no such handler.
        bool postMessage(const std::string &name, const std::string &bodyJson) const;
        bool postMessage(const std::string &name, const std::string &bodyJson, const Frame &frame) const;
        // A main-frame load meeting a certificate the engine does not trust: the web view's answer (false when
        // nobody answers).
        bool challengeServerTrust(const ServerTrustChallenge &challenge) const;
    };

    FakeWebEngine();
    // The page of this engine.
    [[nodiscard]] const std::shared_ptr<Page> &page() const { return page_; }

    // Installs a factory that makes fakes and records the page of each one made, newest last.
    static void installAsFactory(std::shared_ptr<std::vector<std::shared_ptr<Page>>> pages);

    void setCallbacks(Callbacks callbacks) override;
    void load(const UrlRequest &request) override;
    void loadHtmlString(const std::string &html, const std::optional<std::string> &baseUrl) override;
    void setCustomUserAgent(const std::string &userAgent) override;
    void addUserScript(const UserScript &script) override;
    void removeAllUserScripts() override;
    void addScriptMessageHandler(const std::string &name) override;
    void removeScriptMessageHandler(const std::string &name) override;
    void evaluateJavaScript(const std::string &script, std::function<void(ScriptResult)> completion) override;
    void getAllCookies(std::function<void(std::vector<Cookie>, std::optional<WebError>)> completion) override;
    void setCookie(const Cookie &cookie, std::function<void(std::optional<WebError>)> completion) override;
    void removeAllWebsiteData(std::function<void(std::optional<WebError>)> completion) override;
    void setContextMenuEnabled(bool enabled) override;
    void setScriptDialogsEnabled(bool enabled) override;

    // "scheme://host[:port]" of |url| as a browser writes an origin (lower case, the default port left out), or
    // "null" when |url| has no host.
    [[nodiscard]] static std::string originOf(const std::string &url);

private:
    std::shared_ptr<Page> page_;
};

} // namespace platform::web
