#include "support/SamlBrowser.h"
#include "support/SignInFixture.h"
#include "support/TestCertificates.h"

#include "PortalPageOnScreen.h"

#include "app/signin/ExternalSAMLManager.h"
#include "app/signin/StartAppUrlViewController.h"
#include "app/windows/IAppNavigationRoutesRegistrar.h"
#include "app/windows/INavigationRegistrar.h"
#include "app/windows/QuorvelClientWindowManager.h"

#include "app/signin/webview/CustomWKWebView.h"
#include "platform/foundation/StringExtensions.h"

#include "services/ExternalSAMLService.h"

#include "platform/testing/OpenSslServer.h"
#include "platform/testing/Simulator.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowController.h"
#include "platform/ui/gtk/GtkBackend.h"
#include "platform/web/webkit/WebKitEngine.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <utility>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using platform::async::runMainUntil;
using platform::logging::Level;
namespace ui = platform::ui;
namespace desktop = viewer::guitests;
using testsupport::Simulator;

class Routes final : public app::IAppNavigationRoutesRegistrar {
public:
    std::map<std::string, std::shared_ptr<app::IViewController>> pages;
    void registerRoutes(app::INavigationRegistrar &by) override {
        for (const auto &[route, page] : pages) {
            by.Register(route, page);
        }
    }
};

// A loopback TCP port of the test's own: only bound, so that connections to it are refused, or listening, so that
// they are taken and never answered.
class LoopbackPort {
public:
    explicit LoopbackPort(bool listening) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr *>(&address), &length) != 0 ||
            (listening && ::listen(fd_, 8) != 0)) {
            throw std::runtime_error("no loopback port");
        }
        port_ = ntohs(address.sin_port);
    }
    ~LoopbackPort() {
        for (int connection : accepted_) {
            ::close(connection);
        }
        ::close(fd_);
    }
    LoopbackPort(const LoopbackPort &) = delete;
    LoopbackPort &operator=(const LoopbackPort &) = delete;

    [[nodiscard]] int port() const { return port_; }
    // Takes a connection that has arrived and keeps it open, unanswered; false when none is waiting.
    [[nodiscard]] bool accept() {
        int connection = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            return false;
        }
        accepted_.push_back(connection);
        return true;
    }

private:
    int fd_ = -1;
    int port_ = 0;
    std::vector<int> accepted_;
};

// A certificate for 127.0.0.1 that signs itself ("cert.pem", "key.pem"), made with the openssl tool.
class SelfSignedCertificate {
public:
    SelfSignedCertificate() {
        const std::string command = "cd " + folder_.path().string() +
                                    " && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes"
                                    " -keyout key.pem -out cert.pem -days 2 -subj /CN=127.0.0.1"
                                    " -addext subjectAltName=IP:127.0.0.1 >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) {
            throw std::runtime_error("openssl could not make a certificate");
        }
    }
    [[nodiscard]] std::filesystem::path file(const char *name) const { return folder_.path() / name; }

private:
    testsupport::TempFolder folder_;
};

// The sign-in pages in the real main window, on GTK and WebKitGTK under Xvfb and openbox, against the
// simulator's portal pages; the portal page's guards run on a manual clock, so a slow machine never trips them.
class SignInOnScreenTest : public testsupport::AppWindowsTest {
protected:
    // GLib reads the user's cache, data and configuration folders once per process, and WebKit's sandbox binds
    // them: they live as long as the process, not in one test's home.
    static void SetUpTestSuite() {
        static testsupport::TempFolder folders;
        for (const char *name : {"XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME"}) {
            auto folder = folders.path() / name;
            std::filesystem::create_directories(folder);
            ::setenv(name, folder.c_str(), 1);
        }
    }

    void SetUp() override {
        AppWindowsTest::SetUp();
        ASSERT_TRUE(ui::gtk::GtkBackend::install()) << "no display: run under platform/testing/run-xvfb.sh";
        ASSERT_TRUE(runMainUntil([] { return desktop::windowManagerRunning(); }, 20s)) << "openbox did not start";
        std::filesystem::create_directories(QUORVEL_GUI_OUTPUT);
        platform::web::webkit::WebKitEngine::installAsFactory(true);
        services::SessionConstants::configure(testsupport::simulatorHosts());
        services::Metrics::bootstrap(metrics);
        sim.reset();
        pages = *sim.ready().find("pages");
        json = std::make_shared<services::JsonConverterService>();
        settings = std::make_shared<services::QuorvelSettingsService>(
            json,
            std::make_shared<services::QuorvelUserSettingCategoryProvider>(),
            std::make_shared<platform::foundation::UserDefaults>(home.root() / "defaults.plist"));
        auto parser = std::make_shared<services::QuorvelEndpointParser>();
        sessionService = std::make_shared<services::QuorvelSessionService>(
            nullptr, parser, std::make_shared<testsupport::HostProber>(), nullptr);
        clientManager->sessionService = sessionService;
        context = std::make_shared<app::CurrentUserContext>();
        startPage = std::make_shared<app::StartAppUrlViewController>(
            context, browser.uiUtility(), clientManager, nullptr, settings);
        portalPage = std::make_shared<app::PreSessionViewController>(
            context,
            browser.uiUtility(),
            clientManager,
            std::make_shared<app::KalvorPortalJSBridgeFactory>(
                json, std::make_shared<services::QuorvelClientIdProvider>()),
            settings,
            sessionService,
            parser,
            app::PreSessionPageSettings{&clock, sim.caFile()});
        auto routes = std::make_shared<Routes>();
        routes->pages = {
            {"/application-url", startPage},
            {"/pre-session", portalPage},
            {"/app-launcher", std::make_shared<testsupport::RecordingPage>("catalog", journal)},
            {"/error-page", errorPage},
        };
        auto factory = std::make_shared<app::WindowControllerFactory>(
            nullptr, nullptr, settings, nullptr, nullptr, nullptr, browser.uiUtility(), nullptr);
        manager =
            std::make_shared<app::QuorvelClientWindowManager>(nullptr, routes, factory, nullptr, browser.uiUtility());
        clientManager->windowManager = manager;
        manager->configure(clientManager);
        manager->showMainWindow();
        manager->navigateTo("/application-url", {});
        window = std::dynamic_pointer_cast<ui::WindowController>(manager->mainWindowController())->window();
    }
    void TearDown() override {
        if (window) {
            window->orderOut();
        }
        manager.reset();
        startPage.reset();
        portalPage.reset();
        services::Metrics::resetForTesting();
        services::SessionConstants::configure({});
        AppWindowsTest::TearDown();
    }

    [[nodiscard]] std::string page(const char *member) const { return *pages.find(member)->ifString(); }
    [[nodiscard]] const app::CustomWKWebView &webView() const { return *portalPage->outlets().webView; }

    // An image's pixels as 0xRRGGBB, rows top-down.
    struct Screen {
        int width = 0;
        std::vector<std::uint32_t> pixels;
        [[nodiscard]] std::uint32_t at(int x, int y) const {
            return pixels[static_cast<std::size_t>(y * width + x)] & 0xffffff;
        }
    };
    static void savePng(const Screen &screen, const std::string &name) {
        EXPECT_TRUE(desktop::savePng(screen.pixels, screen.width, std::filesystem::path(QUORVEL_GUI_OUTPUT) / name))
            << name;
    }
    // The window's content as the screen shows it, saved as a PNG file once |ready| holds for it.
    void snapshot(const std::string &name, const std::function<bool(const Screen &)> &ready) {
        auto *content = gtk_window_get_child(GTK_WINDOW(ui::gtk::GtkBackend::nativeWindow(*window)));
        ASSERT_NE(content, nullptr);
        const int width = gtk_widget_get_width(content);
        const int height = gtk_widget_get_height(content);
        ASSERT_GT(width * height, 0);
        Screen screen{width, {}};
        // Drawn by the window's own renderer: the X server's copy of a window that holds a web view lags behind
        // under Xvfb, and would show the page before the typing.
        EXPECT_TRUE(runMainUntil(
            [&] {
                GdkPaintable *paintable = gtk_widget_paintable_new(content);
                GtkSnapshot *snapshot = gtk_snapshot_new();
                gdk_paintable_snapshot(paintable, GDK_SNAPSHOT(snapshot), width, height);
                GskRenderNode *node = gtk_snapshot_free_to_node(snapshot);
                g_object_unref(paintable);
                if (node == nullptr) {
                    return false;
                }
                graphene_rect_t area = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
                GdkTexture *texture =
                    gsk_renderer_render_texture(gtk_native_get_renderer(gtk_widget_get_native(content)), node, &area);
                gsk_render_node_unref(node);
                if (texture == nullptr) {
                    return false;
                }
                screen.pixels.assign(static_cast<std::size_t>(width * height), 0);
                gdk_texture_download(
                    texture, reinterpret_cast<guchar *>(screen.pixels.data()), static_cast<gsize>(width) * 4);
                g_object_unref(texture);
                return ready(screen);
            },
            30s))
            << name << " " << width << "x" << height;
        ASSERT_EQ(screen.pixels.size(), static_cast<std::size_t>(width * height));
        savePng(screen, name);
    }
    // The portal's page as WebKit draws it in the web view (the X server's copy of a window holding a web view
    // lags behind under Xvfb), saved as a PNG file once |ready| holds for it.
    void webSnapshot(const std::string &name, const std::function<bool(const Screen &)> &ready) {
        auto *view = WEBKIT_WEB_VIEW(webView().nativeWidget());
        Screen screen;
        EXPECT_TRUE(runMainUntil(
            [&] {
                struct Wait {
                    bool done = false;
                    GdkTexture *texture = nullptr;
                } wait;
                webkit_web_view_get_snapshot(
                    view,
                    WEBKIT_SNAPSHOT_REGION_VISIBLE,
                    WEBKIT_SNAPSHOT_OPTIONS_NONE,
                    nullptr,
                    [](GObject *source, GAsyncResult *result, gpointer data) {
                        auto *into = static_cast<Wait *>(data);
                        into->texture = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
                        into->done = true;
                    },
                    &wait);
                if (!runMainUntil([&] { return wait.done; }, 20s) || !wait.texture) {
                    return false;
                }
                const int width = gdk_texture_get_width(wait.texture);
                const int height = gdk_texture_get_height(wait.texture);
                screen = Screen{width, std::vector<std::uint32_t>(static_cast<std::size_t>(width * height))};
                // GDK's default memory format: 32-bit pixels 0xAARRGGBB in the machine's byte order.
                gdk_texture_download(
                    wait.texture, reinterpret_cast<guchar *>(screen.pixels.data()), static_cast<gsize>(width) * 4);
                g_object_unref(wait.texture);
                return width * height > 0 && ready(screen);
            },
            60s))
            << name;
        ASSERT_FALSE(screen.pixels.empty()) << name;
        savePng(screen, name);
    }
    [[nodiscard]] bool showsWebView() const {
        const auto &container = portalPage->outlets().webViewContainer;
        return container && !container->isHidden();
    }
    [[nodiscard]] bool journaled(const std::string &entry) const {
        return std::find(journal->begin(), journal->end(), entry) != journal->end();
    }
    // The log, a record a line, for failure messages.
    [[nodiscard]] std::string logText() const {
        std::string out;
        for (const auto &line : log->lines()) {
            out += "\n  " + line;
        }
        return out;
    }
    [[nodiscard]] bool logged(Level level, const std::string &part) const {
        auto all = log->messages(level);
        return std::any_of(all.begin(), all.end(), [&](const std::string &m) { return m.find(part) != m.npos; });
    }
    // The page's script result for |script| (a JSON text), run in the portal's main frame.
    [[nodiscard]] std::string evaluate(const std::string &script) {
        return desktop::evaluateOnPortal(*portalPage, script);
    }
    void clickElement(const std::string &id) {
        ASSERT_TRUE(desktop::clickPortalElement(*portalPage, id, 20s)) << id << " has no focus";
    }
    void openPortal(const std::string &url) { manager->navigateTo("/pre-session", {app::PreSessionNavParam{url}}); }
    // Waits for the portal page's completion of the current load.
    [[nodiscard]] bool loadCompleted() const {
        return runMainUntil([&] { return !portalPage->loadUrlInProgress(); }, 60s);
    }

    Simulator &sim = Simulator::shared();
    platform::foundation::Value pages;
    // Each test's own clock, kept to the process's end: a script's completion still queued for the main loop when a
    // test ends holds its page, whose guards run on this clock (and are never advanced again).
    platform::async::ManualClock &clock = *keptClocks().emplace_back(std::make_unique<platform::async::ManualClock>());
    static std::vector<std::unique_ptr<platform::async::ManualClock>> &keptClocks() {
        static std::vector<std::unique_ptr<platform::async::ManualClock>> clocks;
        return clocks;
    }
    std::shared_ptr<testsupport::RecordingMetrics> metrics = std::make_shared<testsupport::RecordingMetrics>();
    std::shared_ptr<services::JsonConverterService> json;
    std::shared_ptr<services::QuorvelSettingsService> settings;
    std::shared_ptr<services::QuorvelSessionService> sessionService;
    std::shared_ptr<testsupport::RecordingClientManager> clientManager =
        std::make_shared<testsupport::RecordingClientManager>();
    std::shared_ptr<app::CurrentUserContext> context;
    testsupport::BrowserRecorder browser;
    std::shared_ptr<std::vector<std::string>> journal = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<testsupport::ErrorJournalPage> errorPage = std::make_shared<testsupport::ErrorJournalPage>();
    std::shared_ptr<app::StartAppUrlViewController> startPage;
    std::shared_ptr<app::PreSessionViewController> portalPage;
    std::shared_ptr<app::QuorvelClientWindowManager> manager;
    std::shared_ptr<ui::Window> window;
};

TEST_F(SignInOnScreenTest, AUserPoolSignInHandsOverTheCatalogAndThenASession) {
    // The start URL typed into the field, then Connect.
    const std::string startUrl = page("portal") + "stack/sim";
    ASSERT_TRUE(desktop::focusField(*startPage->outlets().txtAppUrl, 20s));
    desktop::typeText(startUrl);
    ASSERT_TRUE(runMainUntil([&] { return startPage->outlets().txtAppUrl->stringValue() == startUrl; }, 20s))
        << startPage->outlets().txtAppUrl->stringValue();
    ASSERT_TRUE(runMainUntil([&] { return startPage->outlets().btnConnect->isEnabled(); }, 5s));
    // The typed text drawn: dark pixels past the end of the shorter placeholder ("https://portal.example.com"),
    // which alone would pass a look at the field's first characters.
    snapshot("start-url-page.png", [](const Screen &screen) {
        int dark = 0;
        for (int x = 360; x < 600; ++x) {
            dark += (screen.at(x, 276) & 0xff) < 0x80 ? 1 : 0;
        }
        return dark > 0;
    });
    ASSERT_TRUE(desktop::clickView(*startPage->outlets().btnConnect, 20s));

    // The stack's start URL leads to the user pool's sign-in, which the page shows.
    ASSERT_TRUE(runMainUntil([&] { return showsWebView(); }, 60s)) << logText();
    EXPECT_NE(webView().url().value_or("").find("/userpools#/signin?stack=sim"), std::string::npos);
    EXPECT_EQ(metrics->take(), (std::vector<std::string>{"UserpoolStreaming 1"}));
    // The sign-in page drawn: the simulator's page background, and its heading.
    webSnapshot("portal-signin.png", [](const Screen &screen) {
        int dark = 0;
        for (int x = 41; x < 165; ++x) {
            dark += (screen.at(x, 58) & 0xff) < 0x80 ? 1 : 0;
        }
        return screen.at(600, 300) == 0xf4f6f8 && dark > 0;
    });

    // WebKit hands key and mouse events to the page in separate queues: each field is filled before the next click.
    for (const auto &[id, text] : {std::pair{"username", "sim-user"}, std::pair{"password", "sim-password"}}) {
        clickElement(id);
        desktop::typeText(text);
        ASSERT_TRUE(runMainUntil(
            [&, id = std::string(id), text = std::string(text)] {
                return evaluate("document.getElementById('" + id + "').value") == "\"" + text + "\"";
            },
            20s))
            << id << ": " << evaluate("document.getElementById('" + std::string(id) + "').value");
    }
    desktop::typeText("\n");
    ASSERT_TRUE(runMainUntil([&] { return journaled("catalog.to()"); }, 60s)) << logText();

    auto signIns = *sim.control("GET", "pages", platform::foundation::Value()).find("signIns")->ifArray();
    ASSERT_EQ(signIns.size(), 1u);
    EXPECT_EQ(context->getApiEndpoint(), page("api"));
    EXPECT_EQ(context->region(), "us-west-2");
    ASSERT_TRUE(context->getCsrfToken());
    EXPECT_EQ(context->getCsrfToken()->TokenName, page("csrfHeader"));
    EXPECT_EQ(context->getCsrfToken()->TokenValue, *signIns[0].find("csrf")->ifString());
    auto cookies = context->getCookies();
    ASSERT_TRUE(cookies.contains(page("sessionCookie"))) << "the HttpOnly cookie of the API host's domain";
    const auto &session = cookies.at(page("sessionCookie"));
    EXPECT_EQ(session.value, *signIns[0].find("cookie")->ifString());
    EXPECT_TRUE(session.isHTTPOnly);
    EXPECT_EQ(settings->lastAccessedRegion(), "us-west-2");

    // Signed in, the portal hands over a session: streaming starts with the gateway it names.
    openPortal(page("portal") + "streaming");
    ASSERT_TRUE(runMainUntil([&] { return !clientManager->streamingStarts.empty(); }, 60s)) << logText();
    EXPECT_EQ(clientManager->streamingStarts, (std::vector<std::optional<std::string>>{"app-1"}));
    ASSERT_TRUE(context->preSessionData());
    const auto data = *context->preSessionData();
    EXPECT_EQ(data.host, "localhost");
    EXPECT_EQ(data.port, sim.port());
    EXPECT_EQ(data.transport, services::TransportType::TCP);
    EXPECT_EQ(data.authToken.rfind("sessionId=" + data.sessionID + "&KalvorAuthToken=", 0), 0u) << data.authToken;
    EXPECT_TRUE(errorPage->models.empty());
}

TEST_F(SignInOnScreenTest, OnlyThePortalsOwnFramesAndPagesAreObeyed) {
    const std::string other = page("other");
    // Another site's page (which also lets the web view trust that host's certificate for its frames below).
    openPortal(other + "plain");
    ASSERT_TRUE(loadCompleted());
    ASSERT_TRUE(runMainUntil([&] { return logged(Level::warning, "is not a portal page"); }, 30s));
    EXPECT_TRUE(logged(Level::warning, "(main frame) is not a portal page"));

    log->clear();
    openPortal(page("portal") + "framed?frame=other");
    ASSERT_TRUE(loadCompleted());
    ASSERT_TRUE(runMainUntil([&] { return logged(Level::warning, "is not a portal page"); }, 30s))
        << "the other host's frame posted";
    EXPECT_TRUE(logged(Level::warning, "(in a frame of " + page("portal").substr(0, page("portal").size() - 1) + ")"));

    openPortal(page("portal") + "framed?frame=portal");
    ASSERT_TRUE(runMainUntil([&] { return journaled("catalog.to()"); }, 60s)) << logText();
    EXPECT_EQ(context->fleetName(), "frame-of-portal.us-west-2.quorvel.localhost");
    EXPECT_EQ(log->count(Level::warning, "is not a portal page"), 0) << "nothing else was dropped";
}

TEST_F(SignInOnScreenTest, ACertificateOfAnotherCaOrForAnotherHostFailsTheLoadAtOnce) {
    const auto &certs = testsupport::TestCertificates::shared();
    // The portal page trusts the test CA here: the pages are openssl's own.
    (void)portalPage->view();
    portalPage->outlets().webView->setTrustedCaFile(certs.file("ca.pem"));
    auto serve = [&](const char *cert, const char *key) {
        // On both loopback addresses: WebKit tries both for a "*.localhost" name, and GLib's connection race can
        // end the load as cancelled when one of them refuses.
        return std::make_unique<testsupport::OpenSslServer>(
            std::vector<std::string>{"-cert", certs.file(cert).string(), "-key", certs.file(key).string()}, true);
    };
    // The CA's certificate for its host loads, and the page waits for the portal.
    {
        auto server = serve("server.pem", "server.key");
        openPortal("https://right.localhost:" + std::to_string(server->port()) + "/");
        ASSERT_TRUE(loadCompleted()) << logText();
        EXPECT_TRUE(runMainUntil([&] { return portalPage->isKalvorJsTimerRunning(); }, 30s)) << logText();
        EXPECT_TRUE(errorPage->models.empty());
    }
    // Another certificate, of another CA, for the same host, or the CA's certificate for another host: refused.
    struct Case {
        const char *what;
        const char *cert;
        const char *key;
        const char *host;
        const char *refusal;
    };
    const std::vector<Case> cases = {
        {"another CA's certificate", "other.pem", "other.key", "right.localhost", "unable to get local issuer"},
        {"the CA's certificate for another host", "server.pem", "server.key", "wrong.localhost", "hostname mismatch"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        errorPage->models.clear();
        auto server = serve(c.cert, c.key);
        const std::string url = "https://" + std::string(c.host) + ":" + std::to_string(server->port()) + "/";
        const std::string refused = std::string("Server certificate of ") + c.host + " refused: " + c.refusal;
        // GLib tries both loopback addresses at once, and where the handshake on one fails while the other is still
        // connecting, the load can end as cancelled before the certificate is judged: such a load is tried again.
        for (int attempt = 0; attempt < 3; ++attempt) {
            log->clear();
            errorPage->models.clear();
            openPortal(url);
            ASSERT_TRUE(runMainUntil([&] { return !errorPage->models.empty(); }, 30s)) << logText();
            if (logged(Level::warning, refused) || !logged(Level::error, "with error: Operation was cancelled")) {
                break;
            }
        }
        EXPECT_TRUE(logged(Level::warning, refused)) << logText();
        EXPECT_TRUE(logged(Level::error, "webview didFail for Url: " + url)) << logText();
        EXPECT_FALSE(logged(Level::trace, "Webview didCommit called for Url: " + url));
        EXPECT_FALSE(portalPage->loadUrlInProgress());
        ASSERT_EQ(errorPage->models.size(), 1u);
        EXPECT_EQ(errorPage->models[0]->title(), testsupport::label("LoadingApplicationUrlFailed"));
        EXPECT_NE(errorPage->models[0]->description(), testsupport::errorMessage("LoadingApplicationUrlTimeout"));
    }
}

TEST_F(SignInOnScreenTest, ALoadThatFailsBeforeItsContentEndsAtOnceWithItsCause) {
    LoopbackPort closed(false);
    LoopbackPort silent(true);
    SelfSignedCertificate certificate;
    testsupport::OpenSslServer untrusted(
        {"-cert", certificate.file("cert.pem").string(), "-key", certificate.file("key.pem").string()});
    const std::string silentUrl = "https://127.0.0.1:" + std::to_string(silent.port()) + "/";
    const auto failed = [&] { return !errorPage->models.empty(); };
    struct Case {
        const char *what;
        std::string url;
        // How WebKit's message begins, and what the web view logged on the way, if anything.
        std::string message;
        std::string logged;
    };
    // The portal's own address on another port.
    auto portalOn = [&](int port) {
        const std::string portal = page("portal");
        const auto host = portal.find("://") + 3;
        return portal.substr(0, portal.find(':', host) + 1) + std::to_string(port) +
               portal.substr(portal.find('/', host));
    };
    const std::vector<Case> cases = {
        {"a closed port",
         "https://127.0.0.1:" + std::to_string(closed.port()) + "/",
         "Could not connect to 127.0.0.1: Connection refused",
         ""},
        // Ports the engine does not load, whatever listens there: it would show a blank page in their place.
        {"X11's port", "https://localhost:6000/stack/sim-stack", "Not allowed to use restricted network port", ""},
        {"port 1 on the portal's host", portalOn(1) + "stack/sim", "Not allowed to use restricted network port", ""},
        // The resolver's own reason follows; it differs between machines.
        {"a host that does not resolve",
         "https://portal.quorvel.invalid/",
         "Error resolving “portal.quorvel.invalid”: ",
         ""},
        {"a certificate that signs itself",
         "https://127.0.0.1:" + std::to_string(untrusted.port()) + "/",
         "Unacceptable TLS certificate",
         "Server certificate of 127.0.0.1 refused: "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        errorPage->models.clear();
        log->clear();
        openPortal(c.url);
        // Far within the page's guard, whose clock stands still here.
        ASSERT_TRUE(runMainUntil(failed, 20s)) << logText();
        ASSERT_EQ(errorPage->models.size(), 1u);
        EXPECT_EQ(errorPage->models[0]->title(), testsupport::label("LoadingApplicationUrlFailed"));
        EXPECT_EQ(errorPage->models[0]->description().rfind(c.message, 0), 0u) << errorPage->models[0]->description();
        EXPECT_TRUE(logged(Level::error, "webview didFail for Url: " + c.url + " with error: " + c.message))
            << logText();
        if (!c.logged.empty()) {
            EXPECT_TRUE(logged(Level::warning, c.logged)) << logText();
        }
        EXPECT_FALSE(logged(Level::trace, "Webview didCommit called for Url: " + c.url));
        EXPECT_FALSE(portalPage->loadUrlInProgress());
    }

    // The portal navigating to a silent server, and on to its next page before an answer came: the first load is
    // cancelled without a word, the second shows.
    errorPage->models.clear();
    log->clear();
    openPortal(page("portal") + "never");
    ASSERT_TRUE(loadCompleted()) << logText();
    (void)evaluate("location.href = '" + silentUrl + "'; 1");
    ASSERT_TRUE(runMainUntil([&] { return silent.accept(); }, 20s)) << "WebKit never connected";
    (void)evaluate("location.href = '" + page("portal") + "multi-stack'; 1");
    ASSERT_TRUE(runMainUntil([&] { return showsWebView(); }, 30s)) << logText();
    EXPECT_TRUE(logged(Level::debug, "webview load cancelled for Url: " + silentUrl)) << logText();
    EXPECT_TRUE(errorPage->models.empty());

    // The silent server alone: the load waits for the page's guard, which ends it with the time-out.
    errorPage->models.clear();
    openPortal(silentUrl);
    ASSERT_TRUE(runMainUntil([&] { return silent.accept(); }, 20s)) << "WebKit never connected";
    EXPECT_TRUE(portalPage->loadUrlInProgress());
    EXPECT_TRUE(errorPage->models.empty()) << logText();
    clock.advance(60s);
    ASSERT_TRUE(runMainUntil(failed, 10s));
    EXPECT_EQ(errorPage->models[0]->description(), testsupport::errorMessage("LoadingApplicationUrlTimeout"));
}

TEST_F(SignInOnScreenTest, APageBehindHttpAuthenticationGetsNoCredentialAndShowsTheServersAnswer) {
    openPortal(page("portal") + "password");
    ASSERT_TRUE(loadCompleted()) << logText();
    EXPECT_EQ(evaluate("document.title"), "\"Password\"");
    EXPECT_TRUE(runMainUntil([&] { return portalPage->isKalvorJsTimerRunning(); }, 30s)) << logText();
    EXPECT_TRUE(errorPage->models.empty());
}

TEST_F(SignInOnScreenTest, AnExternalSamlSignInEndsInThePortalWithTheVerifierOfItsStart) {
    app::ExternalSAMLManager saml(std::make_shared<services::ExternalSAMLService>());
    const std::string sessionId = "gui-saml-session-41c2";
    auto opened = saml.createExternalSAMLSession(page("sso") + "saml/start?sessionid=" + sessionId);
    ASSERT_TRUE(opened);
    std::string launch = testsupport::samlBrowserLaunchUrl(*opened, sim.caFile());
    ASSERT_EQ(launch.rfind("quorvel:", 0), 0u);
    auto completed = saml.authenticateRedirectedSAMLRequest(platform::foundation::fromBase64(launch.substr(8)));
    ASSERT_TRUE(completed);
    openPortal(*completed);
    saml.destroySession();
    ASSERT_TRUE(runMainUntil([&] { return journaled("catalog.to()"); }, 60s)) << logText();
    auto verdicts = *sim.control("GET", "pages", platform::foundation::Value()).find("saml")->ifArray();
    ASSERT_EQ(verdicts.size(), 1u);
    EXPECT_TRUE(*verdicts[0].find("accepted")->ifBool());
    EXPECT_EQ(context->getApiEndpoint(), page("api"));

    auto at = completed->find("pkceCodeVerifier=") + 17;
    const std::string verifier = completed->substr(at, completed->find('&', at) - at);
    ASSERT_EQ(verifier.size(), 43u);
    for (const auto &line : log->lines()) {
        EXPECT_EQ(line.find(verifier), std::string::npos) << line;
        EXPECT_EQ(line.find(sessionId), std::string::npos) << line;
    }
}

} // namespace
