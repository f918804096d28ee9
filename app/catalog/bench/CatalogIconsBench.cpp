// 200 application tiles whose 256-pixel icons come from the simulator over loopback TLS, from the page's arrival
// until every tile shows its icon, with the longest stretch the main loop could not run anything else; against
// decoding the same 200 files with gdk-pixbuf (platform/ui's Image) in a loop on one thread, in the same iteration.
// "ratio" (the decoding's median over the page's) is the figure to read: what fetching and handing the pictures to
// the tiles adds to decoding them.
#include "app/catalog/AppItemView.h"
#include "app/catalog/AppLaunchViewController.h"
#include "app/catalog/CatalogApplicaionsDataSource.h"
#include "app/interfaces/CurrentUserContext.h"
#include "app/interfaces/QuorvelTimerFactory.h"

#include "services/JsonConverterService.h"
#include "services/KalvorPortalApiGatewayFactory.h"
#include "services/QuorvelCatalogService.h"
#include "services/QuorvelEndpointParser.h"
#include "services/QuorvelSessionService.h"
#include "services/metrics/MetricService.h"
#include "services/metrics/Metrics.h"
#include "services/models/StartCatalogRequestEntity.h"

#include "support/NeutralClientManager.h"

#include "platform/async/Clock.h"
#include "platform/async/MainExecutor.h"
#include "platform/async/SyncWait.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/JsonCoding.h"
#include "platform/net/HttpCookieStorage.h"
#include "platform/net/UrlSession.h"
#include "platform/testing/Simulator.h"
#include "platform/ui/Application.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <mutex>

namespace {

using Clock = std::chrono::steady_clock;
using testsupport::Simulator;
// Sets three things at once: how many names the catalog holds, how many icon files are fetched,
// and how many shown tiles the page waits for.
constexpr int kTiles = 200;

// Answers with constants, so building the gateway reads no stored client identity and every run
// sends the same one.
class FixedClientId final : public services::IQuorvelClientIdProvider {
public:
    std::string getUserAgent() override { return "MacClient/1.0 ClientID: bench"; }
    std::string getClientId() override { return "bench"; }
};
// Finishes at once with an empty endpoint list and sends nothing, so probing adds no time to the
// page's figure.
class NoProber final : public viewer::IViewerEndpointsProber {
public:
    platform::async::Task<std::vector<viewer::ViewerProbeEndpoint>>
    probeMivoEndPointsAsync(std::vector<viewer::ViewerProbeEndpoint>) override {
        co_return std::vector<viewer::ViewerProbeEndpoint>{};
    }
};
class NoDimensions final : public services::ICommonDimensionProvider {
public:
    services::MetricDimensionList provide() override { return {}; }
};
// Drops each datum where it is published, so the metric service has somewhere to send its output
// without adding network traffic to the measurement.
class DroppedMetrics final : public services::IMetricPublisher {
public:
    void publish(const services::MetrivoClientTypes::MetricDatum &) override {}
};

// Gives the simulator a single catalog with the names app1000 to app1199. fetchIcons builds its
// paths from the same numbers, so the two loops must change together for the page and the decoding
// to work on the same pictures.
void setUpCatalog() {
    std::string apps;
    for (int i = 0; i < kTiles; ++i) {
        // The separator goes before each name except the first, which leaves no trailing comma in
        // the JSON: i = 0 adds "app1000", i = 1 adds a comma and "app1001".
        apps += (i ? ", \"" : "\"") + std::string("app") + std::to_string(1000 + i) + "\"";
    }
    (void)Simulator::shared().control(
        "POST", "catalog", platform::foundation::readJson(R"({"catalogs": [{"apps": [)" + apps + "]}]}"));
}

// Each call makes a session with a cookie store of its own, so cookies from one iteration do not
// reach the next. The simulator's CA file lets its loopback TLS certificate be verified.
std::shared_ptr<platform::net::UrlSession> simulatorSession() {
    platform::net::UrlSessionConfiguration configuration;
    configuration.caFile = Simulator::shared().caFile();
    configuration.cookieStorage = std::make_shared<platform::net::HttpCookieStorage>();
    return platform::net::UrlSession::create(configuration);
}

// The 200 icon files, fetched once through |session|; empty when one did not come.
std::vector<std::vector<std::uint8_t>> fetchIcons(platform::net::UrlSession &session) {
    std::vector<std::vector<std::uint8_t>> files;
    for (int i = 0; i < kTiles; ++i) {
        auto url =
            platform::foundation::Url::parse(Simulator::shared().url("/icons/app" + std::to_string(1000 + i) + ".png"));
        // The completion may run on another thread than the waiting loop, so both sides take the
        // lock. The separate flag is needed because a failed load also completes, with no bytes to
        // tell it from one still under way.
        std::mutex mutex;
        std::optional<std::vector<std::uint8_t>> bytes;
        bool done = false;
        session.dataTask(platform::net::UrlRequest(*url), [&](platform::net::UrlLoadResult result) {
            std::lock_guard lock(mutex);
            bytes = result.data;
            done = true;
        });
        (void)platform::async::runMainUntil([&] {
            std::lock_guard lock(mutex);
            return done;
        });
        // One missing file empties the whole result, so the caller only has to compare the size
        // with kTiles.
        if (!bytes) {
            return {};
        }
        files.push_back(std::move(*bytes));
    }
    return files;
}

// Takes the values by copy because it sorts them. An odd count gives the middle one, so 5, 1, 3
// gives 3; an even count gives the mean of the middle two, so 1, 3, 5, 9 gives 4. The list must
// not be empty: the even branch would index before its start.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const auto n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void TilesShowTheirIcons(benchmark::State &state) {
    // Once, for the whole process: the page's measured tasks may still end on the main loop after a run, and they
    // reach the metric service then.
    static const bool metricsReady = [] {
        services::Metrics::bootstrap(std::make_shared<services::MetricService>(
            std::make_shared<NoDimensions>(), std::make_shared<DroppedMetrics>()));
        return true;
    }();
    (void)metricsReady;
    // The reset comes before the catalog is posted, otherwise it would clear that catalog again.
    Simulator::shared().reset();
    setUpCatalog();
    // Fetched before the timed loop and kept in memory, so the decoding figure holds no network
    // time.
    const auto files = fetchIcons(*simulatorSession());
    if (files.size() != kTiles) {
        state.SkipWithError("an icon did not come");
        return;
    }
    // Kept in milliseconds as the worst over all iterations, while the page and decoding times are
    // collected in seconds and reduced to medians.
    double longestStall = 0;
    std::vector<double> pageSeconds;
    std::vector<double> decodeSeconds;
    for (auto _ : state) {
        platform::ui::Application::shared().resetForTesting();
        // The same session serves the API requests, through the gateway factory, and the icons,
        // through the page.
        auto session = simulatorSession();
        auto factory = std::make_shared<services::KalvorPortalApiGatewayFactory>(
            std::make_shared<services::JsonConverterService>(), std::make_shared<FixedClientId>(), session);
        auto catalog = std::make_shared<services::QuorvelCatalogService>(factory);
        auto sessions = std::make_shared<services::QuorvelSessionService>(
            factory, std::make_shared<services::QuorvelEndpointParser>(), std::make_shared<NoProber>(), catalog);
        auto context = std::make_shared<app::CurrentUserContext>();
        // Endpoint, token and fleet name are all filled in because the page's
        // getSessionRequestParameters throws a validation error when one is blank.
        services::StartCatalogRequestEntity request;
        request.ApiEndpoint = Simulator::shared().portalUrl();
        request.CSRFToken = services::CSRFTokenEntity("x-csrf-token", "v");
        request.Region = "us-west-2";
        request.FleetName = "sim-fleet";
        context->configure(request, {});
        // Nothing here advances this clock, so timers that run on it do not fire during the
        // measurement. It is declared before the page because the page keeps a reference to it.
        platform::async::ManualClock pageClock;
        auto page = std::make_shared<app::AppLaunchViewController>(
            context,
            nullptr,
            std::make_shared<testsupport::NeutralClientManager>(),
            catalog,
            sessions,
            nullptr,
            session,
            pageClock);
        page->setTransitionTimerFactory(
            std::make_shared<app::QuorvelTimerFactory>(platform::logging::Logger("bench"), pageClock));
        auto view = page->outlets().applicationsView;
        // Checks the item count first, so no tile is asked for before the page has its
        // applications, and stops at the first tile without an icon. It runs inside the timed
        // wait, so its own cost is part of the page's time.
        auto allShown = [&] {
            if (view->numberOfItems() != kTiles) {
                return false;
            }
            for (int i = 0; i < kTiles; ++i) {
                auto tile = std::dynamic_pointer_cast<app::AppItemView>(view->itemAt(i));
                if (!tile || !tile->outlets().imgViewApp->image()) {
                    return false;
                }
            }
            return true;
        };
        // A job posted to the main loop every millisecond: the widest gap between two of them is the longest stall.
        auto last = Clock::now();
        double stall = 0;
        bool ticking = true;
        // Declared before it is assigned so that the body can post itself again. Each run posts
        // the next one, so a single tick is queued at a time, and the jobs hold references to
        // these locals.
        std::function<void()> tick;
        tick = [&] {
            auto now = Clock::now();
            stall = std::max(stall, std::chrono::duration<double, std::milli>(now - last).count());
            last = now;
            if (ticking) {
                platform::async::MainExecutor::shared().post([&tick] { tick(); });
            }
        };
        platform::async::MainExecutor::shared().post([&tick] { tick(); });
        // Taken after the page is built, so construction is not counted, only the time from
        // arrival to the last icon.
        const auto arrival = Clock::now();
        page->onNavigatedTo({});
        if (!platform::async::runMainUntil(allShown, std::chrono::seconds(60))) {
            state.SkipWithError("the icons did not all come");
            break;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - arrival).count();
        // Stops the reposting; the short run of the main loop after it, whose condition never
        // holds, lets the tick already queued run while the locals it refers to still exist.
        ticking = false;
        (void)platform::async::runMainUntil([] { return false; }, std::chrono::milliseconds(5));
        longestStall = std::max(longestStall, stall);
        page.reset();
        const auto decoding = Clock::now();
        for (const auto &bytes : files) {
            // DoNotOptimize keeps the compiler from removing the decoding as unused. Each image is
            // freed at the end of the statement, so the figure includes the freeing and only one
            // decoded picture is held at a time.
            benchmark::DoNotOptimize(platform::ui::Image::fromData(bytes));
        }
        decodeSeconds.push_back(std::chrono::duration<double>(Clock::now() - decoding).count());
        pageSeconds.push_back(seconds);
        state.SetIterationTime(seconds);
    }
    // When the first iteration fails there is nothing to take a median of.
    if (pageSeconds.empty()) {
        return;
    }
    state.counters["longestStallMs"] = longestStall;
    state.counters["page_ms"] = 1000 * median(pageSeconds);
    state.counters["decode_ms"] = 1000 * median(decodeSeconds);
    // A ratio of two medians, not a median of ratios: 300 ms of decoding against a page of 400 ms
    // gives 0.75, and the closer to 1, the less the page adds.
    state.counters["ratio"] = median(decodeSeconds) / median(pageSeconds);
}
// The time is the page's; each iteration decodes the icons alone once too.
BENCHMARK(TilesShowTheirIcons)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace
