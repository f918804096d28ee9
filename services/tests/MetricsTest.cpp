/*
 * Checks the metrics pipeline from the JSON form of one datum up to the line written in the metric
 * log. The first tests pin text formats for data, units and timestamps. Next come service tests,
 * where a fixed dimension provider feeds a MetricService and a recording publisher captures what
 * it emits, so names, values, order and failure handling can be compared in memory. The last
 * groups use the process-wide Metrics facade and LogManager, which must be reset between tests,
 * and must drain the log queue before reading a file. Helpers such as dim and at serve all groups,
 * including the dimension provider test at the end.
 */
#include "services/metrics/Metrics.h"
#include "services/KalvorPortalApiError.h"
#include "services/metrics/MetricDatum.h"
#include "services/metrics/MetricLogPublisher.h"
#include "services/metrics/MetricService.h"
#include "services/metrics/TimestampEncodable.h"

#include "platform/async/SyncWait.h"
#include "platform/foundation/JsonCoding.h"
#include "platform/foundation/JsonUtility.h"
#include "platform/logging/LogManager.h"
#include "platform/logging/LogQueue.h"

#include "platform/testing/RecordingHandler.h"
#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace servicestest::metrics {

using namespace services;
using namespace std::chrono_literals;
using MetrivoClientTypes::Dimension;
using MetrivoClientTypes::MetricDatum;
using MetrivoClientTypes::StandardUnit;
using MetrivoClientTypes::Unit;
using platform::logging::Level;

// The conversion can come back without a result and is unwrapped unchecked, so pass only seconds
// that a Timestamp can hold.
Timestamp at(double seconds) {
    return timestampFromSeconds(seconds).value();
}

Dimension dim(std::optional<std::string> name, std::optional<std::string> value) {
    return Dimension{std::move(name), std::move(value)};
}

std::string json(const MetricDatum &datum) {
    return platform::foundation::JsonUtility::shared()->serialize(datum);
}

// Must stay in step with kServiceShapedLine, which is the exact JSON of this datum. The half
// second in the timestamp becomes the ".500" there.
MetricDatum serviceShapedDatum() {
    MetricDatum d;
    d.metricName = "OnStartup";
    d.dimensions = std::vector<Dimension>{dim("CID", "c-1"), dim("ClientType", "macOS")};
    d.timestamp = at(1700000000.5);
    d.unit = Unit{StandardUnit::milliseconds()};
    d.value = 12.5;
    d.storageResolution = 60;
    return d;
}

// Keys stand in alphabetical order, not in the order the fields are assigned, and members without
// a value are left out. The unit is a nested object with its own "Value" key.
constexpr const char *kServiceShapedLine =
    R"({"Dimensions":[{"Name":"CID","Value":"c-1"},{"Name":"ClientType","Value":"macOS"}],"MetricName":"OnStartup",)"
    R"("StorageResolution":60,"Timestamp":"2023-11-14T22:13:20.500Z","Unit":{"Value":"Milliseconds"},"Value":12.5})";

TEST(MetricDatum, WritesTheMetricLineByteForByte) {
    EXPECT_EQ(json(serviceShapedDatum()), kServiceShapedLine);

    // An optional member that is set but empty is still written, as [] or {}, while an unset one
    // disappears. That difference is what the two expectations below pin.
    MetricDatum d;
    d.dimensions = std::vector<Dimension>{};
    d.unit = Unit{};
    // The initializer is positional: the third member is the sample count, as the expected
    // "SampleCount":2.5 shows.
    d.statisticValues = MetrivoClientTypes::StatisticSet{std::nullopt, std::nullopt, 2.5, std::nullopt};
    EXPECT_EQ(json(d), R"({"Dimensions":[],"StatisticValues":{"SampleCount":2.5},"Unit":{}})");
    d.dimensions = std::vector<Dimension>{dim("OnlyName", std::nullopt)};
    EXPECT_EQ(json(d), R"({"Dimensions":[{"Name":"OnlyName"}],"StatisticValues":{"SampleCount":2.5},"Unit":{}})");
}

// Whole equality can hold because the sample timestamp has no part finer than a millisecond. The
// text carries three fractional digits, so .500 loses nothing.
TEST(MetricDatum, ReadsItsOwnLineBackToTheMillisecond) {
    auto back = platform::foundation::JsonUtility::shared()->deserialize<MetricDatum>(kServiceShapedLine);
    EXPECT_TRUE(back == serviceShapedDatum());
}

// A bad timestamp must raise an error for the whole datum, even though MetricName is valid, rather
// than yield a datum with the timestamp missing. The sample has a space where the format wants a
// "T" and carries no zone.
TEST(MetricDatum, FailsWholeWhenTheTimestampDoesNotParse) {
    try {
        (void)platform::foundation::decodeJson<MetricDatum>(R"({"MetricName":"A","Timestamp":"2023-11-14 22:13:20"})");
        FAIL() << "decoded";
    } catch (const platform::foundation::DecodingError &e) {
        EXPECT_EQ(e.kind(), platform::foundation::DecodingError::Kind::dataCorrupted);
        // The message has to quote the rejected text and name the format, so that a bad record can
        // be found from the log alone.
        EXPECT_NE(e.description().find("Unable to parse: 2023-11-14 22:13:20 using dateTime format"), std::string::npos)
            << e.description();
    }
}

TEST(StandardUnit, IsItsTextWithUnknownTextsKept) {
    // The count and the positions checked below fix the order of the list, so adding or moving a
    // unit means updating these numbers too.
    EXPECT_EQ(StandardUnit::allCases().size(), 28u);
    EXPECT_EQ(StandardUnit::allCases().front(), StandardUnit::bits());
    EXPECT_EQ(StandardUnit::allCases()[26], StandardUnit::terabytesSecond());
    EXPECT_EQ(StandardUnit::allCases().back().rawValue(), "");
    EXPECT_EQ(StandardUnit("Count/Second"), StandardUnit::countSecond());
    EXPECT_FALSE(StandardUnit("Count/Second").isSdkUnknown());
    // Equality goes by the text alone: a unit built through sdkUnknown with a known text still
    // equals the named constant.
    EXPECT_EQ(StandardUnit::sdkUnknown("Count"), StandardUnit::count());
    EXPECT_TRUE(StandardUnit("Furlongs").isSdkUnknown());
    // A unit that is not in the list must survive decoding and encoding unchanged instead of
    // failing or being replaced.
    auto unit = platform::foundation::decodeJson<Unit>(R"({"Value":"Furlongs"})");
    EXPECT_EQ(platform::foundation::encodeJson(unit), R"({"Value":"Furlongs"})");
}

// Runs each case in both directions: time to text, then the same text back to an equal time.
TEST(TimestampFormatter, WritesAndReadsEachFormat) {
    struct Case {
        TimestampFormat format;
        double seconds;
        const char *text;
    };
    // The fractions .25, .5 and .125 are exact in binary, so the comparisons need no tolerance.
    // The date formats print three fractional digits only when there is a fraction. For -0.5 the
    // second must round down, not towards zero: second -1 plus 500 ms gives 23:59:59.500 on the
    // last day of 1969.
    const Case cases[] = {
        {TimestampFormat::epochSeconds, 1700000000, "1700000000"},
        {TimestampFormat::epochSeconds, 1700000000.25, "1700000000.25"},
        {TimestampFormat::dateTime, 1700000000, "2023-11-14T22:13:20Z"},
        {TimestampFormat::dateTime, 1700000000.5, "2023-11-14T22:13:20.500Z"},
        {TimestampFormat::dateTime, -0.5, "1969-12-31T23:59:59.500Z"},
        {TimestampFormat::httpDate, 1700000000, "Tue, 14 Nov 2023 22:13:20 GMT"},
        {TimestampFormat::httpDate, 1700000000.125, "Tue, 14 Nov 2023 22:13:20.125 GMT"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        TimestampFormatter f{c.format};
        EXPECT_EQ(f.string(at(c.seconds)), c.text);
        auto back = f.date(c.text);
        // Stops this test before the dereference below if the text was refused.
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, at(c.seconds));
    }
}

TEST(TimestampFormatter, RefusesTextOutsideTheFormat) {
    struct Case {
        TimestampFormat format;
        const char *text;
    };
    // Each date text breaks one rule: no "T", a single fractional digit, month 13, 30 February, no
    // zone, trailing characters, or no weekday in the HTTP form. Parsing must consume the entire
    // text, which is why "12abc" is refused instead of read as 12.
    const Case cases[] = {
        {TimestampFormat::dateTime, "2023-11-14 22:13:20Z"},
        {TimestampFormat::dateTime, "2023-11-14T22:13:20.5Z"},
        {TimestampFormat::dateTime, "2023-13-14T22:13:20Z"},
        {TimestampFormat::dateTime, "2023-02-30T22:13:20Z"},
        {TimestampFormat::dateTime, "2023-11-14T22:13:20"},
        {TimestampFormat::dateTime, "2023-11-14T22:13:20Zjunk"},
        {TimestampFormat::httpDate, "14 Nov 2023 22:13:20 GMT"},
        {TimestampFormat::epochSeconds, "12abc"},
        {TimestampFormat::epochSeconds, ""},
        // Beyond what a time point holds: refused, not overflowed.
        {TimestampFormat::epochSeconds, "1e300"},
        {TimestampFormat::dateTime, "9999-12-31T23:59:59Z"},
        {TimestampFormat::httpDate, "Fri, 31 Dec 9999 23:59:59 GMT"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_FALSE(TimestampFormatter{c.format}.date(c.text).has_value());
    }
    const platform::foundation::DecodingOptions options;
    // The same range limit applies when the seconds arrive as a JSON number. Here the failure is a
    // thrown DecodingError, not an empty result as from date().
    EXPECT_THROW(
        (void)decodeTimestamp(
            platform::foundation::Value(1e300),
            TimestampFormat::epochSeconds,
            platform::foundation::DecodingContext(options)),
        platform::foundation::DecodingError);
    // A numeric offset is accepted and converted to UTC: 23:13:20 at +01:00 is 22:13:20Z, which is
    // second 1700000000.
    auto offset = TimestampFormatter{TimestampFormat::dateTime}.date("2023-11-14T23:13:20+01:00");
    ASSERT_TRUE(offset.has_value());
    EXPECT_EQ(*offset, at(1700000000));
}

TEST(TimestampEncodable, WritesWholeEpochSecondsAsAnIntegerAndFractionsAsADouble) {
    using platform::foundation::encodeJson;
    // Whole seconds carry no ".0", unlike a datum's Value, which is written as 1.0 in the metric
    // log test below.
    EXPECT_EQ(encodeJson(TimestampEncodable{at(1700000000), TimestampFormat::epochSeconds}), "1700000000");
    EXPECT_EQ(encodeJson(TimestampEncodable{at(1700000000.25), TimestampFormat::epochSeconds}), "1700000000.25");
    EXPECT_EQ(
        encodeJson(TimestampEncodable{at(1700000000), TimestampFormat::httpDate}), "\"Tue, 14 Nov 2023 22:13:20 GMT\"");
}

// ---- the service -------------------------------------------------------------------------------------------------

class FixedDimensions : public ICommonDimensionProvider {
public:
    std::vector<Dimension> dimensions{dim("CID", "c-1"), dim("ClientType", "macOS")};
    // Lets a test prove how often the service asks for the common dimensions.
    int calls = 0;
    // Returns a copy, so merging in the service cannot alter the list that tests later compare
    // against.
    std::vector<Dimension> provide() override {
        ++calls;
        return dimensions;
    }
};

// Keeps a copy of each datum in publish order, or throws from a chosen publish onwards. A datum
// whose publish throws is not recorded.
class RecordingPublisher : public IMetricPublisher {
public:
    std::vector<MetricDatum> published;
    // Negative means publishing never fails.
    int failFrom = -1; // the index of the first publish that throws
    int attempts = 0;
    void publish(const MetricDatum &metric) override {
        // The short circuit means attempts is counted only once failFrom is set. With failFrom at
        // 1, the first call compares 0 >= 1 and records; the second compares 1 >= 1 and throws,
        // leaving attempts at 2.
        if (failFrom >= 0 && attempts++ >= failFrom) {
            throw std::runtime_error("disk full");
        }
        published.push_back(metric);
    }
};

// GoogleTest builds a new fixture for each test, so recorded data, call counts and log messages
// start empty every time.
class MetricServiceTest : public ::testing::Test {
protected:
    std::shared_ptr<FixedDimensions> provider = std::make_shared<FixedDimensions>();
    std::shared_ptr<RecordingPublisher> publisher = std::make_shared<RecordingPublisher>();
    std::shared_ptr<::testsupport::RecordingHandler> log = std::make_shared<::testsupport::RecordingHandler>();
    // Must be declared after provider, publisher and log: members are initialized in declaration
    // order and this one is built from those three.
    MetricService service{provider, publisher, platform::logging::Logger("test", log)};

    // Dereferences name and value unchecked, so use it only when every published datum has both.
    [[nodiscard]] std::vector<std::pair<std::string, double>> namesAndValues() const {
        std::vector<std::pair<std::string, double>> out;
        for (const auto &d : publisher->published) {
            out.emplace_back(*d.metricName, *d.value);
        }
        return out;
    }
};

TEST_F(MetricServiceTest, CountsWithTheCommonDimensionsFirst) {
    // The service stamps a count with the current time itself, so the test brackets the call
    // between two clock readings instead of expecting an exact value.
    const auto before = std::chrono::system_clock::now();
    service.emitCount("A", 3, {});
    ASSERT_EQ(publisher->published.size(), 1u);
    const auto &d = publisher->published[0];
    EXPECT_EQ(d.metricName, "A");
    EXPECT_EQ(d.value, 3);
    EXPECT_EQ(d.unit->value, StandardUnit::count());
    EXPECT_EQ(d.storageResolution, 60);
    EXPECT_GE(*d.timestamp, before);
    EXPECT_LE(*d.timestamp, std::chrono::system_clock::now());
    EXPECT_EQ(*d.dimensions, provider->dimensions);
    // A single value is sent on its own; the list and statistics members must stay unset.
    EXPECT_FALSE(d.counts || d.statisticValues || d.values);
}

TEST_F(MetricServiceTest, MergesGivenDimensionsIntoTheCommonOnes) {
    struct Case {
        const char *name;
        std::vector<Dimension> given;
        std::vector<Dimension> want;
        std::vector<std::string> warnings;
    };
    // A given dimension is matched by name against the list built so far, including those added
    // earlier in the same call. For Op=x then Op=y, x is appended, then y finds Op and replaces it
    // in place with one warning, leaving a single Op. An absent name matches another absent name,
    // and an equal value changes nothing and logs nothing.
    const Case cases[] = {
        {"new names appended in order",
         {dim("Op", "x"), dim("Region", "eu")},
         {dim("CID", "c-1"), dim("ClientType", "macOS"), dim("Op", "x"), dim("Region", "eu")},
         {}},
        {"equal dimension not duplicated", {dim("CID", "c-1")}, {dim("CID", "c-1"), dim("ClientType", "macOS")}, {}},
        {"other value replaces in place",
         {dim("CID", "c-2")},
         {dim("CID", "c-2"), dim("ClientType", "macOS")},
         {"Metric(M) already had a Dimension(CID) with value: c-1 which overriden with new value: c-2"}},
        {"missing value logged as (null)",
         {dim("ClientType", std::nullopt)},
         {dim("CID", "c-1"), dim("ClientType", std::nullopt)},
         {"Metric(M) already had a Dimension(ClientType) with value: macOS which overriden with new value: (null)"}},
        {"later given dimension replaces an earlier given one",
         {dim("Op", "x"), dim("Op", "y")},
         {dim("CID", "c-1"), dim("ClientType", "macOS"), dim("Op", "y")},
         {"Metric(M) already had a Dimension(Op) with value: x which overriden with new value: y"}},
        {"absent names match each other only",
         {dim(std::nullopt, "a"), dim(std::nullopt, "b")},
         {dim("CID", "c-1"), dim("ClientType", "macOS"), dim(std::nullopt, "b")},
         {"Metric(M) already had a Dimension((null)) with value: a which overriden with new value: b"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new log, publisher and service per case keep the warnings and data of one case out of
        // the next.
        auto sink = std::make_shared<::testsupport::RecordingHandler>();
        auto target = std::make_shared<RecordingPublisher>();
        MetricService s(provider, target, platform::logging::Logger("test", sink));
        s.emitTime("M", at(1), 1, StandardUnit::seconds(), c.given);
        ASSERT_EQ(target->published.size(), 1u);
        EXPECT_EQ(*target->published[0].dimensions, c.want);
        // Compares the whole list, so the cases without expected warnings also prove that nothing
        // was logged.
        EXPECT_EQ(sink->messages(Level::warning), c.warnings);
    }
}

TEST_F(MetricServiceTest, ReportsSuccessAndErrorAsTwoCounts) {
    service.emitSuccess("B", {});
    service.emitError("B", {});
    // Each outcome emits both counts, success first, with 0 for the one that did not happen.
    const std::vector<std::pair<std::string, double>> want = {
        {"B.success", 1}, {"B.error", 0}, {"B.success", 0}, {"B.error", 1}};
    EXPECT_EQ(namesAndValues(), want);
    // Two calls with two data each: the common dimensions are fetched again for every datum, not
    // once per call.
    EXPECT_EQ(provider->calls, 4);
}

TEST_F(MetricServiceTest, SwallowsAPublisherFailureInSuccessAfterLoggingItOnce) {
    publisher->failFrom = 0;
    EXPECT_NO_THROW(service.emitSuccess("B", {}));
    // The first failure ends the call, so the matching error count is not attempted and only one
    // message is logged.
    EXPECT_EQ(publisher->attempts, 1);
    EXPECT_EQ(log->messages(Level::error), std::vector<std::string>{"EmitSuccess metric failed. error: disk full"});
    // emitCount, in contrast, lets the publisher's exception reach its caller.
    EXPECT_THROW(service.emitCount("C", 1, {}), std::runtime_error);
}

TEST_F(MetricServiceTest, InstrumentsAnOperationWithItsDurationAndOutcome) {
    // The fake clock counts nanoseconds. Each reading moves it on by 12,500,000, so two
    // consecutive readings lie 12.5 ms apart; an extra reading between start and end would turn
    // that into 25. The lambda holds this local by reference, so the service must not read its
    // clock after the test body ends.
    std::uint64_t now = 1'000'000'000;
    service.setUptimeClockForTesting([&] {
        std::uint64_t t = now;
        now += 12'500'000;
        return t;
    });
    int result = service.instrument([] { return 42; }, "Op", {dim("Route", "r")});
    EXPECT_EQ(result, 42);
    ASSERT_EQ(publisher->published.size(), 3u);
    EXPECT_EQ(publisher->published[0].metricName, "Op.time");
    EXPECT_DOUBLE_EQ(*publisher->published[0].value, 12.5);
    EXPECT_EQ(publisher->published[0].unit->value, StandardUnit::milliseconds());
    EXPECT_EQ(publisher->published[1].metricName, "Op.success");
    EXPECT_EQ(publisher->published[2].metricName, "Op.error");
    for (const auto &d : publisher->published) {
        // Given dimensions come after the common ones, on all three data.
        EXPECT_EQ(d.dimensions->back(), dim("Route", "r"));
    }
}

TEST_F(MetricServiceTest, InstrumentsAFailureWithThePortalStatusAndRethrowsIt) {
    struct Case {
        const char *name;
        std::function<void()> fail;
        std::vector<std::pair<std::string, double>> want;
    };
    // A failed operation publishes no time datum, only success 0 and error 1. A portal error with
    // a status adds a count named after it, such as Op.HttpStatusCode.403, while a status of -1
    // stands for none and adds nothing.
    const Case cases[] = {
        {"portal status 403",
         [] { throw KalvorPortalApiError::getFailed("get", "/api", "Forbidden", 403); },
         {{"Op.success", 0}, {"Op.error", 1}, {"Op.HttpStatusCode.403", 1}}},
        {"portal without status",
         [] { throw KalvorPortalApiError::getFailed("get", "/api", "down", -1); },
         {{"Op.success", 0}, {"Op.error", 1}}},
        {"other error", [] { throw std::runtime_error("boom"); }, {{"Op.success", 0}, {"Op.error", 1}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share the fixture's publisher, so the data of the previous case must go first.
        publisher->published.clear();
        bool rethrown = false;
        try {
            // The caller must get the original exception back. The handlers check its type and its
            // message, and the flag stays false if nothing is thrown.
            service.instrument(c.fail, "Op", {});
        } catch (const KalvorPortalApiError &e) {
            rethrown = e.errorMessage() == "Forbidden" || e.errorMessage() == "down";
        } catch (const std::runtime_error &e) {
            rethrown = std::string(e.what()) == "boom";
        }
        EXPECT_TRUE(rethrown);
        EXPECT_EQ(namesAndValues(), c.want);
    }
}

TEST_F(MetricServiceTest, InstrumentsAnAsynchronousOperationInTheCallersTask) {
    auto task = service.instrumentAsync<std::string>(
        []() -> platform::async::Task<std::string> { co_return "done"; }, "Async", {});
    // The data are examined only after the wait, when the task has run to its end and published
    // its outcome.
    EXPECT_EQ(platform::async::syncWait(std::move(task)), "done");
    ASSERT_EQ(publisher->published.size(), 3u);
    EXPECT_EQ(publisher->published[0].metricName, "Async.time");

    publisher->published.clear();
    auto failing = service.instrumentAsync<int>(
        []() -> platform::async::Task<int> {
            throw KalvorPortalApiError::getFailed("get", "/api", "Not found", 404);
            // Never reached, but co_return is what makes this lambda a coroutine, so the exception
            // arises inside the task and not in a plain call.
            co_return 0;
        },
        "Async",
        {});
    EXPECT_THROW(platform::async::syncWait(std::move(failing)), KalvorPortalApiError);
    const std::vector<std::pair<std::string, double>> want = {
        {"Async.success", 0}, {"Async.error", 1}, {"Async.HttpStatusCode.404", 1}};
    EXPECT_EQ(namesAndValues(), want);
}

TEST_F(MetricServiceTest, LogsAFailedOutcomeMetricAndStillReturnsTheResult) {
    // The time datum, publish 0, goes through and the success count, publish 1, throws. The error
    // count is then skipped, which gives two attempts and one logged message, while the
    // operation's result 7 is still returned.
    publisher->failFrom = 1;
    EXPECT_EQ(service.instrument([] { return 7; }, "Op", {}), 7);
    EXPECT_EQ(publisher->attempts, 2);
    EXPECT_EQ(log->messages(Level::error), std::vector<std::string>{"Emit metric failed. error: disk full"});
}

// ---- the facade --------------------------------------------------------------------------------------------------

TEST(MetricsDeathTest, StopsWhenUsedBeforeItsBootstrap) {
    // This style runs the death test in a freshly started process instead of only forking, which
    // matters when other threads may exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The facade is shared by the whole process, so a service left by another test would keep the
    // calls below from stopping.
    Metrics::resetForTesting();
    EXPECT_DEATH(Metrics::emitCount("A", 1, {}), "MetricService has been not bootstrapped");
    EXPECT_DEATH(Metrics::instrument([] { return 1; }, "A", {}), "MetricService has been not bootstrapped");
}

// ---- the publisher and the metric log ----------------------------------------------------------------------------

std::string readFile(const std::filesystem::path &path) {
    // A file that cannot be opened reads as empty text, so a missing log shows up as a failed
    // comparison and not as an exception.
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Gives each test its own temporary home, under which the relative log folders are created. As a
// member, home exists before SetUp and is destroyed after TearDown, so it outlasts the log writes.
class MetricLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::logging::LogManager::resetForTesting();
        ::testing::internal::CaptureStdout();
        // Maps each logger name to its folder. The level is set to warning on purpose: the metric
        // log must be written in spite of it. Standard output is captured around this call to keep
        // its console output out of the test run.
        platform::logging::LogManager::bootstrap(
            "quorvel-client-manager",
            {{"quorvel-client-manager", "logs/client"}, {"metrics", "metrics"}},
            Level::warning);
        (void)::testing::internal::GetCapturedStdout();
    }
    void TearDown() override {
        // Draining comes first, so that queued records are written while the log manager and the
        // folder still exist.
        platform::logging::LogQueue::drain();
        Metrics::resetForTesting();
        platform::logging::LogManager::resetForTesting();
    }
    [[nodiscard]] std::string fileOf(const std::string &relative) const {
        // Records are written through a queue; reading without draining could miss the latest
        // ones.
        EXPECT_TRUE(platform::logging::LogQueue::drain());
        return readFile(home.home() / relative);
    }

    ::testsupport::TempHome home;
};

TEST_F(MetricLogTest, WritesEachRecordAsOneLineEvenAboveInfoLevel) {
    MetricLogPublisher publisher;
    publisher.publish(serviceShapedDatum());
    MetricDatum second;
    second.metricName = "Second";
    second.value = 1;
    publisher.publish(second);
    // Each record ends in exactly one newline, unset members are left out, and the whole number 1
    // appears as 1.0 because Value is a double.
    EXPECT_EQ(
        fileOf("metrics/metrics.log"),
        std::string(kServiceShapedLine) + "\n" + R"({"MetricName":"Second","Value":1.0})" + "\n");
}

TEST_F(MetricLogTest, FacadeReachesTheMetricLogAndLogsAFailureByNameOnly) {
    auto provider = std::make_shared<FixedDimensions>();
    Metrics::bootstrap(std::make_shared<MetricService>(provider, std::make_shared<MetricLogPublisher>()));
    Metrics::emitCount("FromFacade", 2, {dim("Op", "x")});
    const std::string metrics = fileOf("metrics/metrics.log");
    EXPECT_EQ(metrics.find("\n"), metrics.size() - 1) << metrics;
    auto datum = platform::foundation::JsonUtility::shared()->deserialize<MetricDatum>(metrics);
    EXPECT_EQ(datum.metricName, "FromFacade");
    // The two common dimensions, CID and ClientType, plus the given Op.
    EXPECT_EQ(datum.dimensions->size(), 3u);

    auto failing = std::make_shared<RecordingPublisher>();
    failing->failFrom = 0;
    // A second bootstrap replaces the service, so the calls below reach the failing publisher.
    Metrics::bootstrap(std::make_shared<MetricService>(provider, failing));
    // The facade swallows the exception that MetricService::emitCount lets through, so a metric
    // failure cannot break its caller.
    EXPECT_NO_THROW(Metrics::emitCount("Broken", 1, {}));
    EXPECT_NO_THROW(Metrics::emitTime("BrokenTime", 1, StandardUnit::seconds(), {}));
    const std::string app = fileOf("logs/client/quorvel-client-manager.log");
    // The newline right after the name proves that the message ends there; the last check confirms
    // that the exception text is not logged either.
    EXPECT_NE(app.find("> Could not emit metric count for metricName: Broken\n"), std::string::npos) << app;
    EXPECT_NE(app.find("> Could not emit time for metricName: BrokenTime\n"), std::string::npos) << app;
    EXPECT_EQ(app.find("disk full"), std::string::npos) << app;
}

} // namespace servicestest::metrics

#include "services/metrics/AppMetricDimensionsProvider.h"

namespace servicestest::metrics {

// Supplies a constant client id, which the provider reports as CID. The user agent does not appear
// in the expected dimensions.
class FixedClientId : public services::IQuorvelClientIdProvider {
public:
    std::string getUserAgent() override { return "MacClient/1 ClientID: id"; }
    std::string getClientId() override { return "0f8fad5b-d9cb-469f-a165-70867728950e"; }
};

TEST(AppMetricDimensionsProvider, AddsTheAccountOnlyOnceItIsKnown) {
    // The provider's callbacks capture these two locals by reference, so the test can change them
    // between calls. Both are declared before the provider and therefore outlive it.
    std::optional<std::string> account;
    std::string version = "1.2.3";
    services::AppMetricDimensionsProvider provider(
        std::make_shared<FixedClientId>(),
        [&] { return account; },
        [&] { return version; },
        [] { return std::string("Debian GNU/Linux 12 (bookworm), kernel 6.1.0"); });
    // ClientType is macOS even though the OS text names Debian, so it does not follow from that
    // text. The version gets the prefix "Version ".
    const std::vector<Dimension> before = {
        dim("CID", "0f8fad5b-d9cb-469f-a165-70867728950e"),
        dim("ClientType", "macOS"),
        dim("OsVersion", "Debian GNU/Linux 12 (bookworm), kernel 6.1.0"),
        dim("ClientVersion", "Version 1.2.3")};
    EXPECT_EQ(provider.provide(), before);
    // An account of blanks only counts as unknown and adds no dimension.
    account = "   ";
    EXPECT_EQ(provider.provide(), before);
    // The callbacks are asked again on each provide(), so an account that becomes known later
    // appears without building a new provider. It is appended last and the other positions stay
    // the same.
    account = "123456789012";
    auto after = before;
    after.push_back(dim("TazuAccountId", "123456789012"));
    EXPECT_EQ(provider.provide(), after);
    // An empty version does not drop the dimension: it stays at index 3, holding just the prefix.
    version.clear();
    EXPECT_EQ(provider.provide()[3], dim("ClientVersion", "Version "));
    // The real system text differs from machine to machine, so only its presence is checked.
    EXPECT_FALSE(services::AppMetricDimensionsProvider::operatingSystemVersionString().empty());
}

} // namespace servicestest::metrics
