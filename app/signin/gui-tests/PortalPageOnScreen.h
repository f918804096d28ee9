#pragma once

// The portal's page in the web view of a portal page on screen: scripts run in its main frame, and its elements
// clicked through the X server where they lie on the screen. Main thread.
#include "OnScreenInput.h"
#include "X11Desktop.h"

#include "app/signin/PreSessionViewController.h"

#include "app/signin/webview/CustomWKWebView.h"

#include "platform/async/SyncWait.h"
#include "platform/foundation/JsonCoding.h"

#include <gtk/gtk.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace viewer::guitests {

// The page's result for |script| (a JSON text); empty when it gave none within 30 s.
inline std::string evaluateOnPortal(app::PreSessionViewController &portal, const std::string &script) {
    auto result = std::make_shared<std::optional<platform::web::ScriptResult>>();
    portal.outlets().webView->evaluateJavaScript(
        script, [result](platform::web::ScriptResult r) { *result = std::move(r); });
    if (!platform::async::runMainUntil([&] { return result->has_value(); }, std::chrono::seconds(30))) {
        return {};
    }
    return (*result)->valueJson ? *(*result)->valueJson : std::string();
}

// Clicks the element |id| of the page and waits until it has the focus (a field that had it before, by the page's
// own doing, loses it first); false when there is no such element or it took no focus within |within|. A click the
// page missed while busy (its layout still moving, or its process late) is made again, at most three times.
[[nodiscard]] inline bool
clickPortalElement(app::PreSessionViewController &portal, const std::string &id, std::chrono::milliseconds within) {
    (void)evaluateOnPortal(portal, "if (document.activeElement) { document.activeElement.blur(); }");
    auto number = [](const platform::foundation::Value &v) {
        return v.ifInteger() ? static_cast<int>(*v.ifInteger()) : static_cast<int>(v.ifReal() ? *v.ifReal() : 0);
    };
    // Keys follow the window's focus widget, which must be the web view too.
    auto *webView = static_cast<GtkWidget *>(portal.outlets().webView->nativeWidget());
    const auto focused = [&] {
        GtkWidget *focus = gtk_root_get_focus(gtk_widget_get_root(webView));
        return focus != nullptr && (focus == webView || gtk_widget_is_ancestor(focus, webView)) &&
               evaluateOnPortal(portal, "document.activeElement ? document.activeElement.id : ''") == "\"" + id + "\"";
    };
    for (int attempt = 0; attempt < 3; ++attempt) {
        auto rect = platform::foundation::readJson(evaluateOnPortal(
            portal,
            "(function(){var e=document.getElementById('" + id +
                "');if(!e){return null;}var r=e.getBoundingClientRect();"
                "return [Math.round(r.left+r.width/2),Math.round(r.top+r.height/2)];})()"));
        if (!rect.ifArray() || rect.ifArray()->size() != 2) {
            return false;
        }
        const auto origin = screenOrigin(webView);
        click(origin.x + number(rect.ifArray()->at(0)), origin.y + number(rect.ifArray()->at(1)));
        if (platform::async::runMainUntil(focused, within / 3)) {
            return true;
        }
    }
    return false;
}

} // namespace viewer::guitests
