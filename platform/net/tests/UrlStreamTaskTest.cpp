/*
 * Tests streamed requests of a URL session against a simulator server, with a recorder as the
 * delegate and an in-memory upload body. A test scripts the simulator's answer, resumes a task and
 * blocks until the recorder hears the completion; then it compares the recorded events, head, body
 * and error, and often the requests the simulator logged. Callbacks and test code may run on
 * different threads, so what the recorder gathers is read and written under its one mutex. Scripts
 * and logged requests live in one shared simulator, so the fixture resets it before each test.
 */
#include "platform/net/UrlSession.h"

#include "platform/foundation/Hex.h"
#include "platform/testing/Simulator.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <condition_variable>
#include <mutex>

#include <netinet/in.h>
#include <sys/socket.h>

namespace {

// The default bound of a response head.
const std::size_t kHeadBytes = platform::net::UrlStreamTaskOptions().maximumHeadBytes;

using namespace platform::foundation;
using namespace platform::net;
using namespace std::chrono_literals;
using testsupport::Simulator;

// What a streamed task told, in order.
class Recorder final : public UrlStreamDelegate {
public:
    void didReceiveResponse(UrlStreamTask &, HttpUrlResponse &response) override {
        std::lock_guard lock(mutex_);
        events_.push_back("head " + std::to_string(response.statusCode));
        // A copy, so a test can still read the head after this callback has returned.
        head_ = response;
        changed_.notify_all();
    }
    bool didReceiveData(UrlStreamTask &, std::span<const std::uint8_t> data) override {
        std::lock_guard lock(mutex_);
        // Successive pieces fold into one event, because the split of a body into calls is not
        // fixed: "first" and "second" leave a single "data" however many calls bring them.
        if (events_.empty() || !events_.back().starts_with("data")) {
            events_.push_back("data");
        }
        body_.append(data.begin(), data.end());
        changed_.notify_all();
        return true;
    }
    void didComplete(UrlStreamTask &, const std::optional<UrlError> &error) override {
        std::lock_guard lock(mutex_);
        // Appended at each call rather than only flagged, so a second completion that arrives
        // before a test reads events() breaks its comparison.
        events_.push_back(error ? "failed" : "complete");
        error_ = error;
        // Set under the same lock as error_, so a waiter that sees done_ also sees the error that
        // belongs to it.
        done_ = true;
        changed_.notify_all();
    }

    // Waits at most 20 s for the end.
    void waitForEnd() {
        // A fatal assertion leaves only the function it stands in: after a time-out the test is
        // marked failed, but the caller goes on.
        ASSERT_TRUE(waitUntil([&] { return done_; })) << "the task did not end";
    }
    // Compares the whole body so far, not a prefix. The server has to pause at that point, or the
    // next piece may be appended before the waiter looks. False after 20 s without a match.
    bool waitForBody(const std::string &body) {
        return waitUntil([&] { return body_ == body; });
    }
    // The predicate runs with mutex_ held, so it reads the members directly; calling body() or
    // events() from it would lock the same mutex twice.
    template <class Predicate> bool waitUntil(Predicate predicate) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 20s, predicate);
    }
    std::vector<std::string> events() {
        std::lock_guard lock(mutex_);
        return events_;
    }
    std::string body() {
        std::lock_guard lock(mutex_);
        return body_;
    }
    std::optional<HttpUrlResponse> head() {
        std::lock_guard lock(mutex_);
        return head_;
    }
    std::optional<UrlError> error() {
        std::lock_guard lock(mutex_);
        return error_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> events_;
    std::optional<HttpUrlResponse> head_;
    std::string body_;
    std::optional<UrlError> error_;
    bool done_ = false;
};

// A body from memory in pieces of |piece| bytes, answering notYet before every other piece (and waking the session
// at once, as a producer on another thread would).
class MemoryBody final : public UrlBodyProvider {
public:
    MemoryBody(std::vector<std::uint8_t> bytes, bool lengthKnown, bool rewindable, std::size_t piece = 1000)
        : bytes_(std::move(bytes)), lengthKnown_(lengthKnown), rewindable_(rewindable), piece_(piece) {}

    // Without a length the upload goes out chunked, as
    // PullsBodiesOfKnownAndUnknownLengthByteForByte checks.
    std::optional<std::int64_t> length() const override {
        return lengthKnown_ ? std::optional<std::int64_t>(static_cast<std::int64_t>(bytes_.size())) : std::nullopt;
    }
    Pull pull(std::span<std::uint8_t> into) override {
        // At or past the mark, not just on it, since offset_ moves by whole pieces and could step
        // over the exact value.
        if (failAt_ && offset_ >= *failAt_) {
            return {Status::error, 0};
        }
        // Told without a notYet before it, so an empty body ends at its very first pull, even when
        // stall_ is set.
        if (offset_ == bytes_.size()) {
            return {Status::end, 0};
        }
        // The assignment is meant: hold_ flips at each pull that gets here, so the first answers
        // notYet, the second gives bytes, the third notYet again. With stall_ set every such pull
        // answers notYet and nothing wakes the session, which leaves the end to a time-out.
        if (stall_ || (hold_ = !hold_)) {
            if (!stall_) {
                // Called from inside pull(), before notYet is returned, so the session must not
                // lose a wake-up that comes this early. An empty wake_ would throw, hence
                // setWakeup() has to come before the first pull of a body that has bytes.
                wake_();
            }
            return {Status::notYet, 0};
        }
        // With room for 1000 bytes at each pull, a body of 16385 goes out as sixteen pieces of
        // 1000 and one of 385.
        std::size_t n = std::min({into.size(), piece_, bytes_.size() - offset_});
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset_), n, into.begin());
        offset_ += n;
        return {Status::bytes, n};
    }
    bool rewind() override {
        // Counted before the refusal, so a body that cannot rewind still shows that it was asked.
        ++rewinds;
        if (!rewindable_) {
            return false;
        }
        offset_ = 0;
        return true;
    }
    void setWakeup(std::function<void()> wake) override { wake_ = std::move(wake); }
    std::string errorDescription() const override { return "the disk went away"; }

    int rewinds = 0;
    // A test sets this and stall_ before the task starts; pull() reads them without a lock.
    std::optional<std::size_t> failAt_;
    bool stall_ = false;

private:
    std::vector<std::uint8_t> bytes_;
    bool lengthKnown_;
    bool rewindable_;
    std::size_t piece_;
    std::size_t offset_ = 0;
    bool hold_ = false;
    std::function<void()> wake_;
};

// The product alone would repeat every 256 bytes; i / 251 shifts it by one every 251, so a block
// lost, doubled or swapped changes the hash. Byte 1 is 131, byte 2 is 262 & 0xff = 6, and byte 251
// is 114 where the product alone gives 113.
std::vector<std::uint8_t> pattern(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>((i * 131 + i / 251) & 0xff);
    }
    return bytes;
}

std::string sha256Hex(const std::vector<std::uint8_t> &bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(bytes.data(), bytes.size(), digest);
    return platform::foundation::hexEncoded(std::span<const std::uint8_t>(digest));
}

class UrlStreamTaskAgainstSimulator : public ::testing::Test {
protected:
    void SetUp() override {
        Simulator::shared().reset();
        UrlSessionConfiguration configuration;
        configuration.caFile = Simulator::shared().caFile();
        // Kept by the fixture as well, so a test can fill the storage and later see whether the
        // session added to it.
        cookies_ = std::make_shared<HttpCookieStorage>();
        configuration.cookieStorage = cookies_;
        session_ = UrlSession::create(configuration);
    }

    // Runs a task to its end, and the local handle keeps it alive meanwhile. Tests that must act
    // during a transfer, to open a gate or to cancel, start the task themselves.
    std::shared_ptr<Recorder> run(UrlRequest request, UrlStreamTaskOptions options = {}) {
        auto recorder = std::make_shared<Recorder>();
        auto task = session_->streamTask(std::move(request), std::move(options), recorder);
        task->resume();
        recorder->waitForEnd();
        return recorder;
    }
    static UrlRequest request(const std::string &path, const std::string &method = "GET") {
        UrlRequest request(*Url::parse(Simulator::shared().url(path)));
        request.httpMethod = method;
        return request;
    }

    std::shared_ptr<HttpCookieStorage> cookies_;
    std::shared_ptr<UrlSession> session_;
};

TEST_F(UrlStreamTaskAgainstSimulator, HandsOverTheHeadBeforeTheBodyAndEndsOnce) {
    // The gate holds back "second" until the test posts its name, so the state between the two
    // pieces can be checked without sleeping.
    Simulator::shared().script("GET", "/pieces", R"([{"status": 299, "pieces": ["first", "second"], "gate": "g"}])");
    auto recorder = std::make_shared<Recorder>();
    auto task = session_->streamTask(request("/pieces"), {}, recorder);
    task->resume();
    ASSERT_TRUE(recorder->waitForBody("first"));
    EXPECT_EQ(recorder->events(), (std::vector<std::string>{"head 299", "data"}));
    EXPECT_EQ(recorder->head()->httpVersion, "HTTP/1.1");
    EXPECT_EQ(session_->runningTransferCount(), 1u);
    (void)Simulator::shared().control("POST", "gate", platform::foundation::readJson(R"({"name": "g"})"));
    recorder->waitForEnd();
    EXPECT_EQ(recorder->body(), "firstsecond");
    EXPECT_EQ(recorder->events(), (std::vector<std::string>{"head 299", "data", "complete"}));
    // Read right after the completion is heard, so the session has to drop the transfer from its
    // count before it calls didComplete.
    EXPECT_EQ(session_->runningTransferCount(), 0u);
}

TEST_F(UrlStreamTaskAgainstSimulator, SendsEveryMethodWithoutCookiesOrRedirects) {
    // Path "/" covers the requests below, so the cookie would be sent if streamed tasks used the
    // storage.
    cookies_->setCookies({{"stored", "1", "", "/", false, false, {}}}, *Url::parse(Simulator::shared().url("/")));
    for (const char *method : {"PATCH", "HEAD", "OPTIONS", "DELETE", "GET"}) {
        SCOPED_TRACE(method);
        Simulator::shared().script(
            method,
            "/any",
            R"([{"status": 302, "headers": {"Location": "/api/stack"}, "body": "moved",
                 "setCookies": ["set=2; Path=/"]}])");
        auto recorder = run(request("/any", method));
        EXPECT_FALSE(recorder->error());
        EXPECT_EQ(recorder->head()->statusCode, 302);
        // An answer to HEAD carries no body, whatever the script holds.
        EXPECT_EQ(recorder->body(), std::string(method) == "HEAD" ? "" : "moved");
    }
    auto requests = Simulator::shared().requests();
    // One request for each of the five methods; a redirect followed to /api/stack would add
    // another.
    ASSERT_EQ(requests.size(), 5u);
    for (const auto &recorded : requests) {
        EXPECT_EQ(*recorded.find("path")->ifString(), "/any");
        EXPECT_EQ(Simulator::header(recorded, "Cookie"), "");
    }
    // Still only "stored": the "set" cookie of the answers was not kept.
    EXPECT_EQ(cookies_->allCookies().size(), 1u);
}

TEST_F(UrlStreamTaskAgainstSimulator, PullsBodiesOfKnownAndUnknownLengthByteForByte) {
    // Nothing at all, a single byte, one byte more than 16 KiB, and a body that takes at least 300
    // pulls with bytes.
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{16385}, std::size_t{300000}}) {
        for (bool lengthKnown : {true, false}) {
            SCOPED_TRACE(std::to_string(size) + (lengthKnown ? " known" : " chunked"));
            Simulator::shared().reset();
            auto bytes = pattern(size);
            auto body = std::make_shared<MemoryBody>(bytes, lengthKnown, true);
            auto recorder = run(request("/upload", "PUT"), {body, std::nullopt, 10s, std::nullopt, kHeadBytes});
            ASSERT_FALSE(recorder->error()) << recorder->error()->detail();
            auto requests = Simulator::shared().requests();
            ASSERT_EQ(requests.size(), 1u);
            EXPECT_EQ(*requests[0].find("bodyLength")->ifInteger(), static_cast<std::int64_t>(size));
            EXPECT_EQ(*requests[0].find("bodySha256")->ifString(), sha256Hex(bytes));
            EXPECT_EQ(Simulator::header(requests[0], "Transfer-Encoding"), lengthKnown ? "" : "chunked");
        }
    }
}

TEST_F(UrlStreamTaskAgainstSimulator, LeavesNothingOfAnEndedTaskToTheNextOne) {
    // The session hands an ended task's easy handle to the next one: its method, body, fields and time-out go.
    auto body = std::make_shared<MemoryBody>(pattern(5000), true, true);
    auto sent = request("/upload", "PUT");
    sent.headerFields.emplace_back("X-Once", "1");
    auto uploaded = run(std::move(sent), {body, std::nullopt, 10s, std::nullopt, kHeadBytes});
    ASSERT_FALSE(uploaded->error()) << uploaded->error()->detail();
    Simulator::shared().script("GET", "/plain", R"([{"status": 200, "body": "plain"}])");
    auto fetched = run(request("/plain"));
    ASSERT_FALSE(fetched->error()) << fetched->error()->detail();
    EXPECT_EQ(fetched->body(), "plain");
    auto requests = Simulator::shared().requests();
    // Logged in order of arrival, so index 1 is the GET that followed the upload.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(*requests[1].find("method")->ifString(), "GET");
    EXPECT_EQ(*requests[1].find("bodyLength")->ifInteger(), 0);
    EXPECT_EQ(Simulator::header(requests[1], "X-Once"), "");
    // An upload size left over from the first task would show here as 5000.
    EXPECT_EQ(Simulator::header(requests[1], "Content-Length"), "");
}

TEST_F(UrlStreamTaskAgainstSimulator, RewindsTheBodyWhenARequestIsSentAgainOnAFreshConnection) {
    auto bytes = pattern(50000);
    for (bool rewindable : {true, false}) {
        SCOPED_TRACE(rewindable ? "rewindable" : "not rewindable");
        Simulator::shared().reset();
        // A first request leaves a connection to reuse; the server closes it without answering the second.
        Simulator::shared().script("PUT", "/upload", R"([{"closeBeforeHead": true}, {"empty": true}])");
        // Needed first: libcurl sends a request again by itself only when a reused connection dies
        // before any answer. On a new connection the same close would simply fail the task.
        ASSERT_FALSE(run(request("/api/sping"))->error());
        auto body = std::make_shared<MemoryBody>(bytes, true, rewindable);
        auto recorder = run(request("/upload", "PUT"), {body, std::nullopt, 10s, std::nullopt, kHeadBytes});
        // One in both rounds, since a refused rewind counts too.
        EXPECT_EQ(body->rewinds, 1);
        auto requests = Simulator::shared().requests();
        if (rewindable) {
            ASSERT_FALSE(recorder->error()) << recorder->error()->detail();
            // The first GET, the upload whose connection was closed, and the upload sent again.
            // Both uploads must hash to the full body, which shows that the second began at byte
            // 0.
            ASSERT_EQ(requests.size(), 3u);
            for (std::size_t i : {1u, 2u}) {
                EXPECT_EQ(*requests[i].find("bodySha256")->ifString(), sha256Hex(bytes));
            }
        } else {
            ASSERT_TRUE(recorder->error());
            EXPECT_EQ(recorder->error()->detail(), "the request body cannot be sent again from its start");
            EXPECT_EQ(requests.size(), 2u);
        }
    }
}

TEST_F(UrlStreamTaskAgainstSimulator, EndsOnABodyThatFailsOrStallsAndOnAnAnswerThatNeverComes) {
    auto failing = std::make_shared<MemoryBody>(pattern(100000), false, true);
    failing->failAt_ = 20000;
    auto started = std::chrono::steady_clock::now();
    auto failed = run(request("/upload", "POST"), {failing, std::nullopt, 30s, std::nullopt, kHeadBytes});
    ASSERT_TRUE(failed->error());
    EXPECT_EQ(failed->error()->detail(), "the request body could not be read: the disk went away");
    // Well below the 30 s limit, so it was the body's error and not a time-out that ended the
    // task.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);

    auto stalled = std::make_shared<MemoryBody>(pattern(100), true, true);
    stalled->stall_ = true;
    auto idle = run(request("/upload", "POST"), {stalled, std::nullopt, 300ms, std::nullopt, kHeadBytes});
    ASSERT_TRUE(idle->error());
    EXPECT_EQ(idle->error()->code(), UrlError::Code::timedOut);

    Simulator::shared().script("GET", "/never", R"([{"never": true}])");
    auto never = run(request("/never"), {nullptr, std::nullopt, 300ms, std::nullopt, kHeadBytes});
    ASSERT_TRUE(never->error());
    EXPECT_EQ(never->error()->code(), UrlError::Code::timedOut);
    // No "head" before it: a time-out without an answer reaches the delegate as the completion
    // alone.
    EXPECT_EQ(never->events(), (std::vector<std::string>{"failed"}));
}

TEST_F(UrlStreamTaskAgainstSimulator, ReportsARefusedConnectionAndACancel) {
    // A port that nothing listens on: bound, never listening.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero, so bind() picks a free one and getsockname() reads it back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length), 0);
    // The socket stays open during the run, which keeps the port from being given to a listener
    // elsewhere.
    auto refused =
        run(UrlRequest(*Url::parse("https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/")),
            {nullptr, 5s, std::nullopt, std::nullopt, kHeadBytes});
    ::close(fd);
    ASSERT_TRUE(refused->error());
    EXPECT_EQ(refused->error()->code(), UrlError::Code::cannotConnectToHost);

    Simulator::shared().script("GET", "/never", R"([{"never": true}])");
    auto recorder = std::make_shared<Recorder>();
    auto task = session_->streamTask(request("/never"), {}, recorder);
    task->resume();
    // Comes straight after resume(), perhaps before the request is on its way; the delegate must
    // still get its completion.
    task->cancel();
    recorder->waitForEnd();
    EXPECT_EQ(recorder->error()->code(), UrlError::Code::cancelled);
}

} // namespace
