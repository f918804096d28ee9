#pragma once

#include "platform/web/WebEngine.h"

#include <filesystem>
#include <memory>
#include <optional>

namespace platform::web::webkit {

// A web engine over WebKitGTK 6.0. Its widget is made at once (GTK must be initialised) and placed into a
// window by the GTK back end when the web view is shown. Script-message handlers live in a script world of the
// engine's own, reached from every frame through a relay that tells which frame posted; a failed load shows no
// error page of WebKit's (the view keeps what it showed), and a load of a URL on a port WebKit does not load fails
// with WebKit's error (WebKit itself would show a blank page and report nothing); a main-frame certificate that
// WebKit's trust store refuses is put to the web view, which may allow it for that host. Main thread only.
class WebKitEngine final : public WebEngine {
public:
    // |dataFolder|: where cookies and site data are kept; none keeps nothing on disk.
    explicit WebKitEngine(std::optional<std::filesystem::path> dataFolder);
    ~WebKitEngine() override;

    // Makes every new web view use WebKitGTK, with its data in the program's home folder ("web") or, when
    // |ephemeral|, nowhere on disk.
    static void installAsFactory(bool ephemeral);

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
    [[nodiscard]] void *nativeWidget() const override;

    // Renders the visible part of the page into a PNG file; the completion gets why it was not written, or none.
    void saveSnapshot(const std::filesystem::path &png, std::function<void(std::optional<WebError>)> completion);

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace platform::web::webkit
