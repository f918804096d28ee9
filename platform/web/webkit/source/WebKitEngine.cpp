#include "platform/web/webkit/WebKitEngine.h"

#include "platform/web/UserAgent.h"

#include "PageTabOut.h"

#include "platform/async/MainExecutor.h"
#include "platform/core/CallbackGuard.h"
#include "platform/core/HomeFolder.h"
#include "platform/core/PrivateFiles.h"
#include "platform/logging/LoggingSystem.h"

#include <webkit/webkit.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <utility>

namespace platform::web::webkit {

// Shared with the signal handlers and the pending completions, which may outlive the engine.
struct WebKitEngine::State {
    WebKitWebView *view = nullptr;
    WebKitUserContentManager *content = nullptr;
    WebKitNetworkSession *session = nullptr;
    Callbacks callbacks;
    std::map<std::string, gulong> handlerSignals;
    // Per handler, the two scripts of its relay (page world, relay world); kept across removeAllUserScripts().
    std::map<std::string, std::pair<WebKitUserScript *, WebKitUserScript *>> relayScripts;
    // Certificates allowed for a host once already: a second challenge for the same pair is refused.
    std::set<std::pair<std::string, std::string>> allowedCertificates;
    // The finish WebKit reports for a load that is being loaded again with an allowed certificate, or after its
    // network cancelled it.
    bool swallowFinish = false;
    // The URL whose load the network cancelled by itself and that was loaded again, and how often, until a load
    // commits.
    std::string reloadedAfterCancel;
    int reloadsAfterCancel = 0;
    // The main-frame answer of the system's proxy that did not open the tunnel to the URL's server, until the
    // load's failure that follows it.
    struct RefusedTunnel {
        std::string url;
        std::string proxy;
        unsigned status = 0;
    };
    std::optional<RefusedTunnel> refusedTunnel;
    // For the completions of asynchronous steps that a signal handler starts.
    std::weak_ptr<State> self;
    bool contextMenuEnabled = true;
    bool scriptDialogsEnabled = true;
    bool alive = true;
    std::unique_ptr<PageTabOut> tabOut;
};

namespace {

using platform::core::guardCallback;
using State = WebKitEngine::State;

// Holds the state for an asynchronous call; the completion runs only while the engine is alive.
template <class F> struct Pending {
    std::shared_ptr<State> state;
    F completion;

    template <class... Args> void finish(Args &&...args) {
        if (state->alive && completion) {
            completion(std::forward<Args>(args)...);
        }
    }
};

struct GErrorFree {
    void operator()(GError *error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct CookieListFree {
    void operator()(GList *list) const { g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free)); }
};

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};

// The failure of an asynchronous call as our error; none without a GError.
std::optional<WebError> webError(const GErrorPtr &error) {
    if (!error) {
        return std::nullopt;
    }
    return WebError(g_quark_to_string(error->domain), error->code, error->message != nullptr ? error->message : "");
}

// WebKit releases its shared script context after a while without scripts, and with it JavaScriptCore's VM, on the
// main loop. The sanitized builds give the program its own copy of the standard library's reference counting, which
// JavaScriptCore's VM then runs into, and whose type checks cannot read JavaScriptCore's objects. Keeping the first
// context of a result or a message keeps the VM for the life of the program, so that it is never torn down midway.
void keepScriptContext(JSCValue *value) {
    static JSCContext *kept = nullptr;
    if (kept == nullptr && value != nullptr) {
        kept = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
    }
}

std::string jsonOf(JSCValue *value) {
    keepScriptContext(value);
    if (value == nullptr || jsc_value_is_undefined(value)) {
        return "null";
    }
    char *json = jsc_value_to_json(value, 0);
    std::string out = json != nullptr ? json : "null";
    g_free(json);
    return out;
}

NavigationAction::Type navigationType(WebKitNavigationType type) {
    switch (type) {
        case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
            return NavigationAction::Type::linkActivated;
        case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
            return NavigationAction::Type::formSubmitted;
        case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
            return NavigationAction::Type::backForward;
        case WEBKIT_NAVIGATION_TYPE_RELOAD:
            return NavigationAction::Type::reload;
        case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
            return NavigationAction::Type::formResubmitted;
        default:
            return NavigationAction::Type::other;
    }
}

// A pending navigation decision: answered once only; it keeps the decision until then.
class PolicyAnswer {
public:
    explicit PolicyAnswer(WebKitPolicyDecision *decision) : decision_(decision) { g_object_ref(decision_); }
    ~PolicyAnswer() { release(); }
    PolicyAnswer(const PolicyAnswer &) = delete;
    PolicyAnswer &operator=(const PolicyAnswer &) = delete;

    void give(NavigationActionPolicy policy) {
        if (decision_ == nullptr) {
            return;
        }
        if (policy == NavigationActionPolicy::allow) {
            webkit_policy_decision_use(decision_);
        } else {
            webkit_policy_decision_ignore(decision_);
        }
        release();
    }
    [[nodiscard]] bool isAnswered() const { return decision_ == nullptr; }
    // Lets go without an answer: WebKit's own default decides.
    void release() {
        if (decision_ != nullptr) {
            g_object_unref(decision_);
            decision_ = nullptr;
        }
    }

private:
    WebKitPolicyDecision *decision_;
};

// "host:port" of |uri| (the scheme's port when it names none), or |uri| itself when it does not parse.
std::string hostAndPort(const std::string &uri) {
    GUri *parsed = g_uri_parse(uri.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (parsed == nullptr || g_uri_get_host(parsed) == nullptr) {
        if (parsed != nullptr) {
            g_uri_unref(parsed);
        }
        return uri;
    }
    std::string host = g_uri_get_host(parsed);
    int port = g_uri_get_port(parsed);
    if (port < 0) {
        const char *scheme = g_uri_get_scheme(parsed);
        port = scheme != nullptr && g_ascii_strcasecmp(scheme, "http") == 0 ? 80 : 443;
    }
    g_uri_unref(parsed);
    if (host.find(':') != std::string::npos) {
        host = "[" + host + "]";
    }
    return host + ":" + std::to_string(port);
}

bool hasHeaders(SoupMessageHeaders *headers) {
    if (headers == nullptr) {
        return false;
    }
    SoupMessageHeadersIter it;
    const char *name = nullptr;
    const char *value = nullptr;
    soup_message_headers_iter_init(&it, headers);
    return soup_message_headers_iter_next(&it, &name, &value) != FALSE;
}

struct TunnelLookup {
    std::shared_ptr<State> state;
    std::shared_ptr<PolicyAnswer> answer;
    std::string url;
    unsigned status = 0;
    bool showable = false;
};

// A main-frame answer of an error status without a single header is what libsoup hands the page when the system's
// proxy did not open the tunnel to the page's server (the CONNECT's status, none of its headers). WebKit's own
// policy ignores it as content it cannot show, and the load then ends as a policy's interruption, which reads as a
// load that nothing failed: a refused connection would wait for the page's guard. Whether the URL goes through a
// proxy is the system resolver's answer (WebKit's network asks the same); through one, the answer is ignored and
// the load's failure says what the proxy said; else WebKit's own policy stands.
gboolean onResponsePolicy(WebKitResponsePolicyDecision *decision, State *state) {
    return guardCallback("The WebKit response policy handler", FALSE, [&]() -> gboolean {
        if (!webkit_response_policy_decision_is_main_frame_main_resource(decision)) {
            return FALSE;
        }
        WebKitURIResponse *response = webkit_response_policy_decision_get_response(decision);
        const unsigned status = webkit_uri_response_get_status_code(response);
        const char *uri = webkit_uri_response_get_uri(response);
        auto self = state->self.lock();
        if (uri == nullptr || status < 300 || hasHeaders(webkit_uri_response_get_http_headers(response)) || !self) {
            return FALSE;
        }
        auto *lookup = new TunnelLookup{
            self,
            std::make_shared<PolicyAnswer>(WEBKIT_POLICY_DECISION(decision)),
            uri,
            status,
            webkit_response_policy_decision_is_mime_type_supported(decision) != FALSE};
        g_proxy_resolver_lookup_async(
            g_proxy_resolver_get_default(),
            uri,
            nullptr,
            +[](GObject *resolver, GAsyncResult *result, gpointer data) {
                std::unique_ptr<TunnelLookup> l(static_cast<TunnelLookup *>(data));
                guardCallback("The completion of a proxy lookup", [&] {
                    GError *raw = nullptr;
                    gchar **proxies = g_proxy_resolver_lookup_finish(G_PROXY_RESOLVER(resolver), result, &raw);
                    GErrorPtr error(raw);
                    std::string proxy = proxies != nullptr && proxies[0] != nullptr ? proxies[0] : "direct://";
                    g_strfreev(proxies);
                    if (!l->state->alive) {
                        return;
                    }
                    if (proxy.rfind("direct://", 0) == 0) {
                        // As WebKit's own policy decides it.
                        l->answer->give(l->showable ? NavigationActionPolicy::allow : NavigationActionPolicy::cancel);
                        return;
                    }
                    l->state->refusedTunnel = State::RefusedTunnel{l->url, hostAndPort(proxy), l->status};
                    l->answer->give(NavigationActionPolicy::cancel);
                });
            },
            lookup);
        return TRUE;
    });
}

gboolean onDecidePolicy(WebKitWebView *, WebKitPolicyDecision *decision, WebKitPolicyDecisionType type, gpointer data) {
    auto *state = static_cast<State *>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        return onResponsePolicy(WEBKIT_RESPONSE_POLICY_DECISION(decision), state);
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION || !state->callbacks.decidePolicy) {
        return FALSE; // WebKit's own default
    }
    std::shared_ptr<PolicyAnswer> answer;
    bool asked = guardCallback("The WebKit navigation policy handler", false, [&] {
        answer = std::make_shared<PolicyAnswer>(decision);
        WebKitNavigationAction *action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        NavigationAction ours;
        ours.navigationType = navigationType(webkit_navigation_action_get_navigation_type(action));
        if (WebKitURIRequest *request = webkit_navigation_action_get_request(action)) {
            if (const char *uri = webkit_uri_request_get_uri(request); uri != nullptr && *uri != '\0') {
                ours.url = uri;
            }
        }
        ours.isMainFrame = true;
        state->callbacks.decidePolicy(ours, [answer](NavigationActionPolicy policy) { answer->give(policy); });
        return true;
    });
    if (!asked && (!answer || !answer->isAnswered())) {
        // The handler failed before it answered: WebKit's default ("use") decides, and a late answer does nothing.
        if (answer) {
            answer->release();
        }
        return FALSE;
    }
    return TRUE;
}

void onLoadChanged(WebKitWebView *view, WebKitLoadEvent event, gpointer data) {
    guardCallback("The WebKit load-changed handler", [&] {
        auto *state = static_cast<State *>(data);
        const char *uri = webkit_web_view_get_uri(view);
        std::string url = uri != nullptr ? uri : "";
        if (event == WEBKIT_LOAD_FINISHED && state->swallowFinish) {
            state->swallowFinish = false;
            return;
        }
        if (event == WEBKIT_LOAD_COMMITTED) {
            state->reloadedAfterCancel.clear();
            state->reloadsAfterCancel = 0;
            state->refusedTunnel.reset();
        }
        if (event == WEBKIT_LOAD_COMMITTED && state->callbacks.committed) {
            state->callbacks.committed(url);
        } else if (event == WEBKIT_LOAD_FINISHED && state->callbacks.finished) {
            state->callbacks.finished(url);
        }
    });
}

static_assert(WEBKIT_NETWORK_ERROR_CANCELLED == errors::networkCancelled);
static_assert(WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE == errors::policyFrameLoadInterrupted);

// WebKit's own domains by their quarks, which are its interface, under the names the web view tells apart.
std::string domainOf(const GError &error) {
    if (error.domain == WEBKIT_NETWORK_ERROR) {
        return std::string(errors::networkDomain);
    }
    if (error.domain == WEBKIT_POLICY_ERROR) {
        return std::string(errors::policyDomain);
    }
    return g_quark_to_string(error.domain);
}

// Every failure of a main-frame load, before its commit (refused, unreachable, a certificate refused below) or
// after it, with the error's domain and code, so that a load WebKit stopped itself is told from one that failed.
gboolean onLoadFailed(WebKitWebView *view, WebKitLoadEvent event, char *uri, GError *error, gpointer data) {
    guardCallback("The WebKit load-failed handler", [&] {
        auto *state = static_cast<State *>(data);
        const auto tunnel = std::exchange(state->refusedTunnel, std::nullopt);
        if (tunnel && uri != nullptr && tunnel->url == uri && error != nullptr &&
            g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
            // The proxy's answer ignored above: the load failed to connect, as GIO says of a proxy that refuses.
            if (state->callbacks.failed) {
                NavigationFailure failure;
                failure.code = tunnel->status == 407   ? G_IO_ERROR_PROXY_NEED_AUTH
                               : tunnel->status == 403 ? G_IO_ERROR_PROXY_NOT_ALLOWED
                                                       : G_IO_ERROR_PROXY_FAILED;
                failure.domain = g_quark_to_string(G_IO_ERROR);
                failure.description = "Could not connect to " + hostAndPort(tunnel->url) + " through the proxy " +
                                      tunnel->proxy + ": it answered " + std::to_string(tunnel->status);
                failure.url = tunnel->url;
                state->callbacks.failed(failure, false);
            }
            return;
        }
        // GIO's cancellation before the commit, which no newer navigation or stop asked for (those come as
        // WebKit's own cancellation): WebKit's network gave the load up by itself, seen now and then at a first
        // TLS connection under load, sometimes twice in a row. It is loaded again, up to three times for that URL.
        constexpr int reloads = 3;
        if (error != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) &&
            event != WEBKIT_LOAD_COMMITTED && uri != nullptr) {
            if (state->reloadedAfterCancel != uri) {
                state->reloadedAfterCancel = uri;
                state->reloadsAfterCancel = 0;
            }
            if (state->reloadsAfterCancel < reloads) {
                ++state->reloadsAfterCancel;
                platform::logging::LoggingSystem::defaultLogger().debug(
                    "The network cancelled the load of " + std::string(uri) + " before its commit; loaded again (" +
                    std::to_string(state->reloadsAfterCancel) + " of " + std::to_string(reloads) + ")");
                state->swallowFinish = true;
                webkit_web_view_load_uri(view, uri);
                return;
            }
        }
        if (state->callbacks.failed) {
            NavigationFailure failure;
            failure.code = error != nullptr ? error->code : 0;
            failure.domain = error != nullptr ? domainOf(*error) : "";
            failure.description = error != nullptr ? error->message : "";
            if (uri != nullptr) {
                failure.url = uri;
            }
            state->callbacks.failed(failure, event == WEBKIT_LOAD_COMMITTED);
        }
    });
    // Handled: WebKit's own error page would commit under the failing URL and look like the page itself.
    return TRUE;
}

// The ports WebKit does not load over HTTP(S): the Fetch standard's bad ports. A redirect to one fails with WebKit's
// "Not allowed to use restricted network port", but a URL on one that it is asked to load shows a blank page in its
// place and reports no failure: such a load fails here, with WebKit's error, before WebKit sees it.
bool onRestrictedPort(const std::string &url) {
    static constexpr int restricted[] = {
        0,    1,    7,    9,    11,   13,   15,   17,   19,   20,   21,   22,   23,   25,   37,   42,   43,
        53,   69,   77,   79,   87,   95,   101,  102,  103,  104,  109,  110,  111,  113,  115,  117,  119,
        123,  135,  137,  139,  143,  161,  179,  389,  427,  465,  512,  513,  514,  515,  526,  530,  531,
        532,  540,  548,  554,  556,  563,  587,  601,  636,  989,  990,  993,  995,  1719, 1720, 1723, 2049,
        3659, 4045, 4190, 5060, 5061, 6000, 6566, 6665, 6666, 6667, 6668, 6669, 6679, 6697, 10080};
    GUri *parsed = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (parsed == nullptr) {
        return false;
    }
    const char *scheme = g_uri_get_scheme(parsed);
    const bool web =
        scheme != nullptr && (g_ascii_strcasecmp(scheme, "http") == 0 || g_ascii_strcasecmp(scheme, "https") == 0);
    const int port = g_uri_get_port(parsed);
    g_uri_unref(parsed);
    return web && std::binary_search(std::begin(restricted), std::end(restricted), port);
}

std::string pemOf(GTlsCertificate *certificate) {
    gchar *pem = nullptr;
    g_object_get(certificate, "certificate-pem", &pem, nullptr);
    std::string out = pem != nullptr ? pem : "";
    g_free(pem);
    return out;
}

// A main-frame certificate that WebKit's trust store refused: the web view may allow it for this host, and the
// page is then loaded again. Never an ignore policy: only this certificate, only for this host. Refused (FALSE),
// WebKit goes on to "load-failed" with the TLS error, before the commit.
gboolean
onTlsErrors(WebKitWebView *view, char *uri, GTlsCertificate *certificate, GTlsCertificateFlags, gpointer data) {
    auto *state = static_cast<State *>(data);
    return guardCallback("The WebKit TLS-error handler", FALSE, [&]() -> gboolean {
        if (!state->callbacks.serverTrust || uri == nullptr || certificate == nullptr) {
            return FALSE;
        }
        ServerTrustChallenge challenge;
        challenge.url = uri;
        if (GUri *parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr)) {
            if (const char *host = g_uri_get_host(parsed)) {
                challenge.host = host;
            }
            g_uri_unref(parsed);
        }
        for (GTlsCertificate *c = certificate; c != nullptr; c = g_tls_certificate_get_issuer(c)) {
            challenge.certificateChainPem.push_back(pemOf(c));
        }
        auto key = std::make_pair(challenge.host, challenge.certificateChainPem.front());
        if (challenge.host.empty() || state->allowedCertificates.contains(key) ||
            !state->callbacks.serverTrust(challenge)) {
            return FALSE;
        }
        state->allowedCertificates.insert(key);
        webkit_network_session_allow_tls_certificate_for_host(state->session, certificate, challenge.host.c_str());
        state->swallowFinish = true;
        webkit_web_view_load_uri(view, uri);
        return TRUE;
    });
}

// HTTP authentication and client certificates: the load goes on without a credential (the server's own answer is
// shown), and nobody is asked for one.
gboolean onAuthenticate(WebKitWebView *, WebKitAuthenticationRequest *request, gpointer) {
    webkit_authentication_request_authenticate(request, nullptr);
    return TRUE;
}

gboolean onContextMenu(WebKitWebView *, WebKitContextMenu *menu, WebKitHitTestResult *, gpointer data) {
    auto *state = static_cast<State *>(data);
    if (state->contextMenuEnabled) {
        return FALSE;
    }
    webkit_context_menu_remove_all(menu);
    return TRUE;
}

gboolean onScriptDialog(WebKitWebView *, WebKitScriptDialog *dialog, gpointer data) {
    auto *state = static_cast<State *>(data);
    if (state->scriptDialogsEnabled) {
        return FALSE;
    }
    switch (webkit_script_dialog_get_dialog_type(dialog)) {
        case WEBKIT_SCRIPT_DIALOG_CONFIRM:
            webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
            break;
        case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
            webkit_script_dialog_confirm_set_confirmed(dialog, TRUE); // leaving is never held up
            break;
        default:
            break; // an alert needs no answer; a prompt answers null
    }
    return TRUE;
}

struct HandlerEntry {
    State *state;
    std::string name;
};

// The relay's world, where the handlers live. Pages cannot reach it: what they post goes through the page-world
// shim below, and the relay adds who posted it from the frame's own location, which the page cannot change there.
constexpr const char *relayWorld = "quorvel-relay";

std::string relayEvent(const std::string &name) {
    return "quorvel-relay:" + name;
}

std::string pageShimScript(const std::string &name) {
    return "(function () {"
           "var w = window.webkit = window.webkit || {};"
           "var h = w.messageHandlers = w.messageHandlers || {};"
           "h['" +
           name +
           "'] = { postMessage: function (value) {"
           "var text = JSON.stringify(value === undefined ? null : value);"
           "document.dispatchEvent(new CustomEvent('" +
           relayEvent(name) +
           "', { detail: text })); } };"
           "})();";
}

std::string relayScript(const std::string &name) {
    return "document.addEventListener('" + relayEvent(name) +
           "', function (event) {"
           "var text = event.detail;"
           "if (typeof text !== 'string') { return; }"
           "var main = window === window.top;"
           "var top = location.origin;"
           "if (!main) { var a = location.ancestorOrigins; top = a && a.length ? a[a.length - 1] : 'null'; }"
           "window.webkit.messageHandlers['" +
           name +
           "'].postMessage({ body: text, origin: location.origin, isMainFrame: main, mainFrameOrigin: top });"
           "}, true);";
}

// Handler names go into the scripts above: letters, digits and "_" only.
bool isPlainName(const std::string &name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

std::optional<std::string> stringProperty(JSCValue *object, const char *name) {
    std::unique_ptr<JSCValue, ObjectUnref> value(jsc_value_object_get_property(object, name));
    if (!value || !jsc_value_is_string(value.get())) {
        return std::nullopt;
    }
    char *text = jsc_value_to_string(value.get());
    std::string out = text != nullptr ? text : "";
    g_free(text);
    return out;
}

void onScriptMessage(WebKitUserContentManager *, JSCValue *value, gpointer data) {
    guardCallback("The WebKit script-message handler", [&] {
        auto *entry = static_cast<HandlerEntry *>(data);
        keepScriptContext(value);
        if (!entry->state->callbacks.scriptMessage || value == nullptr || !jsc_value_is_object(value)) {
            return;
        }
        auto body = stringProperty(value, "body");
        auto origin = stringProperty(value, "origin");
        auto mainFrameOrigin = stringProperty(value, "mainFrameOrigin");
        std::unique_ptr<JSCValue, ObjectUnref> main(jsc_value_object_get_property(value, "isMainFrame"));
        if (!body || !origin || !mainFrameOrigin || !main || !jsc_value_is_boolean(main.get())) {
            return; // not from the relay
        }
        entry->state->callbacks.scriptMessage(
            ScriptMessage{entry->name, *body, *origin, jsc_value_to_boolean(main.get()) != FALSE, *mainFrameOrigin});
    });
}

void freeHandlerEntry(gpointer data, GClosure *) {
    delete static_cast<HandlerEntry *>(data);
}

} // namespace

WebKitEngine::WebKitEngine(std::optional<std::filesystem::path> dataFolder) : state_(std::make_shared<State>()) {
    state_->self = state_;
    if (dataFolder) {
        // Cookies and site data are the user's alone.
        std::error_code ignored;
        for (const char *folder : {"data", "cache"}) {
            (void)platform::core::createPrivateFolder(*dataFolder / folder, ignored);
        }
        auto data = (*dataFolder / "data").string();
        auto cache = (*dataFolder / "cache").string();
        state_->session = webkit_network_session_new(data.c_str(), cache.c_str());
    } else {
        state_->session = webkit_network_session_new_ephemeral();
    }
    state_->content = webkit_user_content_manager_new();
    state_->view = WEBKIT_WEB_VIEW(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "network-session", state_->session, "user-content-manager", state_->content, nullptr));
    g_object_ref_sink(state_->view);
    state_->tabOut = std::make_unique<PageTabOut>(GTK_WIDGET(state_->view));
    // No disk cache: the portal's pages hold the session's CSRF token and the user's name in their scripts.
    // (Cookies stay in the session's persistent store.)
    webkit_web_context_set_cache_model(webkit_web_view_get_context(state_->view), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    g_signal_connect(state_->view, "decide-policy", G_CALLBACK(onDecidePolicy), state_.get());
    g_signal_connect(state_->view, "load-changed", G_CALLBACK(onLoadChanged), state_.get());
    g_signal_connect(state_->view, "load-failed", G_CALLBACK(onLoadFailed), state_.get());
    g_signal_connect(state_->view, "load-failed-with-tls-errors", G_CALLBACK(onTlsErrors), state_.get());
    g_signal_connect(state_->view, "authenticate", G_CALLBACK(onAuthenticate), state_.get());
    g_signal_connect(state_->view, "context-menu", G_CALLBACK(onContextMenu), state_.get());
    g_signal_connect(state_->view, "script-dialog", G_CALLBACK(onScriptDialog), state_.get());
}

WebKitEngine::~WebKitEngine() {
    state_->alive = false;
    state_->callbacks = {};
    state_->tabOut.reset();
    g_signal_handlers_disconnect_by_data(state_->view, state_.get());
    for (auto &[name, id] : state_->handlerSignals) {
        g_signal_handler_disconnect(state_->content, id);
    }
    for (auto &[name, scripts] : state_->relayScripts) {
        webkit_user_script_unref(scripts.first);
        webkit_user_script_unref(scripts.second);
    }
    g_object_unref(state_->view);
    g_object_unref(state_->content);
    g_object_unref(state_->session);
}

void WebKitEngine::installAsFactory(bool ephemeral) {
    setFactory([ephemeral]() -> std::unique_ptr<WebEngine> {
        std::optional<std::filesystem::path> folder;
        if (!ephemeral) {
            folder = platform::core::homeFolder() / "web";
        }
        return std::make_unique<WebKitEngine>(folder);
    });
}

void WebKitEngine::setCallbacks(Callbacks callbacks) {
    state_->callbacks = std::move(callbacks);
}

void WebKitEngine::load(const UrlRequest &request) {
    if (onRestrictedPort(request.url)) {
        // Like any new load, this one ends the load under way; its failure comes from the main loop, as WebKit's do.
        webkit_web_view_stop_loading(state_->view);
        platform::async::MainExecutor::shared().post([weak = std::weak_ptr<State>(state_), url = request.url] {
            auto state = weak.lock();
            if (!state || !state->alive || !state->callbacks.failed) {
                return;
            }
            NavigationFailure failure;
            failure.code = WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT;
            failure.domain = std::string(errors::policyDomain);
            failure.description = "Not allowed to use restricted network port";
            failure.url = url;
            state->callbacks.failed(failure, false);
        });
        return;
    }
    WebKitURIRequest *uriRequest = webkit_uri_request_new(request.url.c_str());
    if (SoupMessageHeaders *headers = webkit_uri_request_get_http_headers(uriRequest)) {
        for (const auto &[name, value] : request.headers) {
            soup_message_headers_replace(headers, name.c_str(), value.c_str());
        }
    }
    if (request.method != "GET") {
        platform::logging::LoggingSystem::defaultLogger().debug(
            "WebKitGTK loads requests with GET only; method " + request.method + " ignored");
    }
    webkit_web_view_load_request(state_->view, uriRequest);
    g_object_unref(uriRequest);
}

void WebKitEngine::loadHtmlString(const std::string &html, const std::optional<std::string> &baseUrl) {
    webkit_web_view_load_html(state_->view, html.c_str(), baseUrl ? baseUrl->c_str() : nullptr);
}

void WebKitEngine::setCustomUserAgent(const std::string &userAgent) {
    // WebKit refuses a text that is not a User-Agent header value of products and comments, and keeps its own.
    std::string safe = headerSafeUserAgent(userAgent);
    webkit_settings_set_user_agent(webkit_web_view_get_settings(state_->view), safe.empty() ? nullptr : safe.c_str());
}

void WebKitEngine::addUserScript(const UserScript &script) {
    WebKitUserScript *user = webkit_user_script_new(
        script.source.c_str(),
        script.forMainFrameOnly ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        script.injectionTime == UserScript::InjectionTime::atDocumentStart ? WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START
                                                                           : WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END,
        nullptr,
        nullptr);
    webkit_user_content_manager_add_script(state_->content, user);
    webkit_user_script_unref(user);
}

void WebKitEngine::removeAllUserScripts() {
    webkit_user_content_manager_remove_all_scripts(state_->content);
    for (auto &[name, scripts] : state_->relayScripts) {
        webkit_user_content_manager_add_script(state_->content, scripts.first);
        webkit_user_content_manager_add_script(state_->content, scripts.second);
    }
}

void WebKitEngine::addScriptMessageHandler(const std::string &name) {
    if (state_->handlerSignals.contains(name)) {
        return;
    }
    if (!isPlainName(name) ||
        !webkit_user_content_manager_register_script_message_handler(state_->content, name.c_str(), relayWorld)) {
        platform::logging::LoggingSystem::defaultLogger().error(
            "Could not register the script message handler " + name);
        return;
    }
    WebKitUserScript *shim = webkit_user_script_new(
        pageShimScript(name).c_str(),
        WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
        nullptr,
        nullptr);
    WebKitUserScript *relay = webkit_user_script_new_for_world(
        relayScript(name).c_str(),
        WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
        relayWorld,
        nullptr,
        nullptr);
    webkit_user_content_manager_add_script(state_->content, shim);
    webkit_user_content_manager_add_script(state_->content, relay);
    state_->relayScripts[name] = {shim, relay};
    std::string signal = "script-message-received::" + name;
    // The handler's data: the state and the name, freed with the connection.
    auto *entry = new HandlerEntry{state_.get(), name};
    gulong id = g_signal_connect_data(
        state_->content, signal.c_str(), G_CALLBACK(onScriptMessage), entry, freeHandlerEntry, GConnectFlags(0));
    state_->handlerSignals[name] = id;
}

void WebKitEngine::removeScriptMessageHandler(const std::string &name) {
    auto found = state_->handlerSignals.find(name);
    if (found == state_->handlerSignals.end()) {
        return;
    }
    g_signal_handler_disconnect(state_->content, found->second);
    state_->handlerSignals.erase(found);
    webkit_user_content_manager_unregister_script_message_handler(state_->content, name.c_str(), relayWorld);
    if (auto scripts = state_->relayScripts.find(name); scripts != state_->relayScripts.end()) {
        webkit_user_content_manager_remove_script(state_->content, scripts->second.first);
        webkit_user_content_manager_remove_script(state_->content, scripts->second.second);
        webkit_user_script_unref(scripts->second.first);
        webkit_user_script_unref(scripts->second.second);
        state_->relayScripts.erase(scripts);
    }
}

void WebKitEngine::setContextMenuEnabled(bool enabled) {
    state_->contextMenuEnabled = enabled;
}

void WebKitEngine::setScriptDialogsEnabled(bool enabled) {
    state_->scriptDialogsEnabled = enabled;
}

void WebKitEngine::evaluateJavaScript(const std::string &script, std::function<void(ScriptResult)> completion) {
    using P = Pending<std::function<void(ScriptResult)>>;
    auto *pending = new P{state_, std::move(completion)};
    webkit_web_view_evaluate_javascript(
        state_->view,
        script.c_str(),
        -1,
        nullptr,
        nullptr,
        nullptr,
        +[](GObject *object, GAsyncResult *result, gpointer data) {
            std::unique_ptr<P> p(static_cast<P *>(data));
            guardCallback("The completion of a script evaluation", [&] {
                GError *raw = nullptr;
                std::unique_ptr<JSCValue, ObjectUnref> value(
                    webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(object), result, &raw));
                GErrorPtr error(raw);
                ScriptResult out;
                if (error) {
                    out.error = error->message;
                } else {
                    out.valueJson = jsonOf(value.get());
                }
                p->finish(std::move(out));
            });
        },
        pending);
}

void WebKitEngine::getAllCookies(std::function<void(std::vector<Cookie>, std::optional<WebError>)> completion) {
    using P = Pending<std::function<void(std::vector<Cookie>, std::optional<WebError>)>>;
    auto *pending = new P{state_, std::move(completion)};
    WebKitCookieManager *manager = webkit_network_session_get_cookie_manager(state_->session);
    webkit_cookie_manager_get_all_cookies(
        manager,
        nullptr,
        +[](GObject *object, GAsyncResult *result, gpointer data) {
            std::unique_ptr<P> p(static_cast<P *>(data));
            guardCallback("The completion of a cookie read", [&] {
                GError *raw = nullptr;
                std::unique_ptr<GList, CookieListFree> list(
                    webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(object), result, &raw));
                GErrorPtr error(raw);
                std::vector<Cookie> cookies;
                for (GList *item = list.get(); item != nullptr; item = item->next) {
                    auto *soup = static_cast<SoupCookie *>(item->data);
                    Cookie c;
                    c.name = soup_cookie_get_name(soup);
                    c.value = soup_cookie_get_value(soup);
                    c.domain = soup_cookie_get_domain(soup);
                    c.path = soup_cookie_get_path(soup);
                    if (GDateTime *expires = soup_cookie_get_expires(soup)) {
                        c.expiresUnixSeconds = g_date_time_to_unix(expires);
                    }
                    c.secure = soup_cookie_get_secure(soup);
                    c.httpOnly = soup_cookie_get_http_only(soup);
                    cookies.push_back(std::move(c));
                }
                p->finish(std::move(cookies), webError(error));
            });
        },
        pending);
}

void WebKitEngine::setCookie(const Cookie &cookie, std::function<void(std::optional<WebError>)> completion) {
    using P = Pending<std::function<void(std::optional<WebError>)>>;
    auto *pending = new P{state_, std::move(completion)};
    SoupCookie *soup =
        soup_cookie_new(cookie.name.c_str(), cookie.value.c_str(), cookie.domain.c_str(), cookie.path.c_str(), -1);
    if (cookie.expiresUnixSeconds) {
        GDateTime *expires = g_date_time_new_from_unix_utc(*cookie.expiresUnixSeconds);
        soup_cookie_set_expires(soup, expires);
        g_date_time_unref(expires);
    }
    soup_cookie_set_secure(soup, cookie.secure);
    soup_cookie_set_http_only(soup, cookie.httpOnly);
    webkit_cookie_manager_add_cookie(
        webkit_network_session_get_cookie_manager(state_->session),
        soup,
        nullptr,
        +[](GObject *object, GAsyncResult *result, gpointer data) {
            std::unique_ptr<P> p(static_cast<P *>(data));
            guardCallback("The completion of a cookie write", [&] {
                GError *raw = nullptr;
                webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(object), result, &raw);
                p->finish(webError(GErrorPtr(raw)));
            });
        },
        pending);
    soup_cookie_free(soup);
}

void WebKitEngine::removeAllWebsiteData(std::function<void(std::optional<WebError>)> completion) {
    using P = Pending<std::function<void(std::optional<WebError>)>>;
    auto *pending = new P{state_, std::move(completion)};
    webkit_website_data_manager_clear(
        webkit_network_session_get_website_data_manager(state_->session),
        WEBKIT_WEBSITE_DATA_ALL,
        0,
        nullptr,
        +[](GObject *object, GAsyncResult *result, gpointer data) {
            std::unique_ptr<P> p(static_cast<P *>(data));
            guardCallback("The completion of a website-data removal", [&] {
                GError *raw = nullptr;
                webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(object), result, &raw);
                p->finish(webError(GErrorPtr(raw)));
            });
        },
        pending);
}

void *WebKitEngine::nativeWidget() const {
    return state_->view;
}

} // namespace platform::web::webkit

namespace platform::web::webkit {

void WebKitEngine::saveSnapshot(
    const std::filesystem::path &png, std::function<void(std::optional<WebError>)> completion) {
    struct Snapshot : Pending<std::function<void(std::optional<WebError>)>> {
        std::string path;
    };
    auto *pending = new Snapshot{{state_, std::move(completion)}, png.string()};
    webkit_web_view_get_snapshot(
        state_->view,
        WEBKIT_SNAPSHOT_REGION_VISIBLE,
        WEBKIT_SNAPSHOT_OPTIONS_NONE,
        nullptr,
        +[](GObject *object, GAsyncResult *result, gpointer data) {
            std::unique_ptr<Snapshot> p(static_cast<Snapshot *>(data));
            guardCallback("The completion of a snapshot", [&] {
                GError *raw = nullptr;
                std::unique_ptr<GdkTexture, ObjectUnref> texture(
                    webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(object), result, &raw));
                GErrorPtr error(raw);
                if (error) {
                    p->finish(webError(error));
                } else if (!texture) {
                    p->finish(WebError("", 0, "WebKit gave no snapshot"));
                } else if (!gdk_texture_save_to_png(texture.get(), p->path.c_str())) {
                    p->finish(WebError("", 0, "Could not write the snapshot to " + p->path));
                } else {
                    p->finish(std::nullopt);
                }
            });
        },
        pending);
}

} // namespace platform::web::webkit
