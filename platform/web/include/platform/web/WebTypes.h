#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::web {

// A request to load: URL text, method, headers and body.
struct UrlRequest {
    std::string url;
    std::string method = "GET";
    std::map<std::string, std::string> headers;
    std::string body;

    [[nodiscard]] static UrlRequest get(std::string url) {
        UrlRequest request;
        request.url = std::move(url);
        return request;
    }
};

// A script that runs in every page loaded from now on.
struct UserScript {
    enum class InjectionTime { atDocumentStart, atDocumentEnd };
    std::string source;
    InjectionTime injectionTime = InjectionTime::atDocumentEnd;
    bool forMainFrameOnly = true;
};

// What a page posted to a named handler: the handler's name, the posted value as JSON text, and who posted it.
// The engine, not the page, tells the frame: its origin ("https://host:port"; "null" for an opaque one), whether it
// is the main frame, and the main frame's origin as that frame's ancestors give it.
struct ScriptMessage {
    std::string name;
    std::string bodyJson;
    std::string frameOrigin;
    bool isMainFrame = true;
    std::string mainFrameOrigin;
};

// A main-frame server certificate that the engine's own trust store did not accept: the host and URL being
// loaded and the chain the server sent, as PEM texts, the server's own first.
struct ServerTrustChallenge {
    std::string host;
    std::string url;
    std::vector<std::string> certificateChainPem;
};

// The value of an evaluated script as JSON text, or the error the page raised.
struct ScriptResult {
    std::optional<std::string> valueJson;
    std::optional<std::string> error;
};

// A cookie of the web view's store.
struct Cookie {
    std::string name;
    std::string value;
    std::string domain;
    std::string path = "/";
    std::optional<std::int64_t> expiresUnixSeconds; // none: a session cookie
    bool secure = false;
    bool httpOnly = false;
    friend bool operator==(const Cookie &, const Cookie &) = default;

    [[nodiscard]] static Cookie make(std::string name, std::string value, std::string domain) {
        Cookie cookie;
        cookie.name = std::move(name);
        cookie.value = std::move(value);
        cookie.domain = std::move(domain);
        return cookie;
    }
};

// What a navigation is about, when the page or the user starts one.
struct NavigationAction {
    enum class Type { linkActivated, formSubmitted, backForward, reload, formResubmitted, other };
    Type navigationType = Type::other;
    // The request's URL; none when the page gave none that parses.
    std::optional<std::string> url;
    bool isMainFrame = true;
};

enum class NavigationActionPolicy { cancel, allow };

// The error domains and codes of the loads an engine stops by itself, as WebKit names them (its back end checks
// that they are its own).
namespace errors {
inline constexpr std::string_view networkDomain = "WebKitNetworkError";
// A newer navigation (or a stop) took the load's place.
inline constexpr int networkCancelled = 302;
inline constexpr std::string_view policyDomain = "WebKitPolicyError";
// A policy decision ended the load: ignored, or turned into a download.
inline constexpr int policyFrameLoadInterrupted = 102;
} // namespace errors

// A navigation's failure: the engine's error domain and code, its message, and the URL that failed.
struct NavigationFailure {
    int code = 0;
    std::string domain;
    std::string description;
    std::optional<std::string> url;

    // The engine stopped the load itself, for a newer navigation or by a policy decision: nothing failed.
    [[nodiscard]] bool isCancellation() const {
        return (domain == errors::networkDomain && code == errors::networkCancelled) ||
               (domain == errors::policyDomain && code == errors::policyFrameLoadInterrupted);
    }
};

} // namespace platform::web
