#include "platform/net/UrlSession.h"

#include "platform/async/Continuation.h"
#include "platform/core/CallbackGuard.h"
#include "platform/core/CloseOnExec.h"

#include "UrlTrustKeys.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <limits>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include <sys/socket.h>

namespace platform::net {

namespace {

using Milliseconds = std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;

// libcurl's largest receive buffer (CURL_MAX_READ_SIZE).
constexpr long kReceiveBufferBytes = 512L * 1024;
// The easy handles of finished streamed transfers kept for the next ones.
constexpr std::size_t kSpareEasyHandles = 256;

struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

void initialiseCurl() {
    static const CurlGlobal global;
    (void)global;
}

// Every socket libcurl opens for a connection is close-on-exec from its start: the processes the program starts (a
// web engine's among them) must never hold one. libcurl makes it non-blocking itself.
curl_socket_t openCloseOnExecSocket(void *, curlsocktype, curl_sockaddr *address) {
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// libcurl 7.88 makes the socket pair curl_multi_wakeup() writes to inside curl_multi_init(), without close-on-exec
// and with no callback to make it otherwise: both ends get it as the multi handle is made, on the thread that makes
// the session, before anything else can use it.
CURLM *newMultiHandle() {
    return platform::core::closingOnExecWhatItOpens(
        [] { return curl_multi_init(); },
        [](const platform::core::InheritableDescriptor &descriptor) {
            int domain = 0;
            int type = 0;
            socklen_t length = sizeof domain;
            if (descriptor.target.rfind("socket:", 0) != 0 ||
                ::getsockopt(descriptor.fd, SOL_SOCKET, SO_DOMAIN, &domain, &length) != 0 || domain != AF_UNIX) {
                return false;
            }
            length = sizeof type;
            return ::getsockopt(descriptor.fd, SOL_SOCKET, SO_TYPE, &type, &length) == 0 && type == SOCK_STREAM;
        });
}

struct EasyDeleter {
    void operator()(CURL *easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};

bool sameHeaderName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool holdsLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

UrlError::Code codeOf(CURLcode code) {
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            return UrlError::Code::timedOut;
        case CURLE_URL_MALFORMAT:
            return UrlError::Code::badUrl;
        case CURLE_UNSUPPORTED_PROTOCOL:
            return UrlError::Code::unsupportedUrl;
        case CURLE_COULDNT_RESOLVE_HOST:
            return UrlError::Code::cannotFindHost;
        case CURLE_COULDNT_CONNECT:
            return UrlError::Code::cannotConnectToHost;
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_PARTIAL_FILE:
        case CURLE_GOT_NOTHING:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
            return UrlError::Code::networkConnectionLost;
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_BAD_CONTENT_ENCODING:
            return UrlError::Code::badServerResponse;
        case CURLE_PEER_FAILED_VERIFICATION:
            return UrlError::Code::serverCertificateUntrusted;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CACERT_BADFILE:
            return UrlError::Code::secureConnectionFailed;
        case CURLE_SSL_CERTPROBLEM:
            return UrlError::Code::clientCertificateRejected;
        case CURLE_TOO_MANY_REDIRECTS:
            return UrlError::Code::httpTooManyRedirects;
        default:
            return UrlError::Code::unknown;
    }
}

} // namespace

class StreamTask;

// What a streamed task adds to its transfer; worker thread only once started.
struct StreamPart {
    std::shared_ptr<UrlStreamDelegate> delegate;
    UrlStreamTaskOptions options;
    std::shared_ptr<StreamTask> task;
    // The head being read: the status of its status line and its fields.
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headerFields;
    bool headDelivered = false;
    bool paused = false;
    bool delegateRefusedData = false;
    bool trustCancelled = false;
    bool bodyFailed = false;
    bool rewindRefused = false;
    bool headTooLong = false;
    std::size_t headBytes = 0;
    // The reason the chain of a refused certificate did not verify, when OpenSSL gave one.
    std::string trustFailure;
    curl_off_t sent = 0;
    curl_off_t received = 0;
    SteadyClock::time_point lastActivity;
};

// One request, from its start to its one completion; owned by the worker while it runs.
struct Transfer {
    std::uint64_t id = 0;
    UrlRequest request;
    UrlSession::Completion completion;
    std::shared_ptr<platform::async::CancellationRegistration> registration;
    SteadyClock::time_point deadline;
    int redirects = 0;

    std::unique_ptr<CURL, EasyDeleter> easy;
    std::unique_ptr<curl_slist, ListDeleter> headers;
    std::vector<std::pair<std::string, std::string>> responseHeaders;
    std::vector<std::uint8_t> body;
    std::size_t maximumBodyBytes = 0;
    bool bodyTooLong = false;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    // Streamed tasks only.
    std::unique_ptr<StreamPart> stream;
    // Configured already by the thread that resumed its task, with what that found wrong, if anything: the worker
    // then only adds it to the multi handle.
    bool configured = false;
    std::optional<UrlError> configureError;
    // Set by the callbacks when bytes moved in the worker's turn.
    bool *progressed = nullptr;

    explicit Transfer(UrlRequest r) : request(std::move(r)) {}
};

struct UrlSession::State : std::enable_shared_from_this<UrlSession::State> {
    explicit State(UrlSessionConfiguration c) : configuration(std::move(c)) {
        initialiseCurl();
        multi = newMultiHandle();
        curl_multi_setopt(
            multi, CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(configuration.maximumConnectionsPerHost));
    }
    ~State() { curl_multi_cleanup(multi); }

    void enqueue(std::unique_ptr<Transfer> transfer) {
        running.fetch_add(1);
        bool wake = false;
        {
            std::lock_guard lock(mutex);
            incoming.push_back(std::move(transfer));
            wake = claimWakeup();
        }
        if (wake) {
            curl_multi_wakeup(multi);
        }
    }
    void requestWake(std::uint64_t id) {
        bool wake = false;
        {
            std::lock_guard lock(mutex);
            wakes.push_back(id);
            wake = claimWakeup();
        }
        if (wake) {
            curl_multi_wakeup(multi);
        }
    }
    // The mutex is held: true for the first request since the worker last took the queues, which then wakes it;
    // the later ones find the wake-up already on its way, so a batch of requests costs one.
    bool claimWakeup() { return !std::exchange(wakeupPending, true); }
    [[nodiscard]] Transfer *find(std::uint64_t id) {
        auto found = active.find(id);
        return found == active.end() ? nullptr : found->second.get();
    }
    void requestCancel(std::uint64_t id) {
        bool wake = false;
        {
            std::lock_guard lock(mutex);
            cancels.push_back(id);
            wake = claimWakeup();
        }
        if (wake) {
            curl_multi_wakeup(multi);
        }
    }
    void stop() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        curl_multi_wakeup(multi);
    }

    void run();
    void start(std::unique_ptr<Transfer> transfer);
    [[nodiscard]] std::optional<UrlError> configure(Transfer &transfer);
    void finish(Transfer *transfer, CURLcode code);
    void finishStream(std::unique_ptr<Transfer> transfer, CURLcode code);
    void complete(std::unique_ptr<Transfer> transfer, UrlLoadResult result);
    std::unique_ptr<Transfer> detach(Transfer *transfer);
    void configureStream(Transfer &transfer);
    // Unpauses the woken bodies and ends the streamed tasks that were idle too long; answers how long the worker
    // may wait before the next idle deadline.
    Milliseconds serviceStreams(const std::vector<std::uint64_t> &woken);

    static std::size_t onBody(char *data, std::size_t size, std::size_t count, void *user);
    static std::size_t onHeader(char *data, std::size_t size, std::size_t count, void *user);
    static std::size_t onStreamHeader(Transfer &transfer, std::string_view line);
    static std::size_t onRead(char *buffer, std::size_t size, std::size_t count, void *user);
    static int onSeek(void *user, curl_off_t offset, int origin);
    static int onProgress(void *user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded);
    static CURLcode onSslContext(CURL *easy, void *context, void *user);
    static CURLcode onSslAnchors(CURL *easy, void *context, void *user);
    // Gives a new connection's TLS context the session's anchors; false when they cannot be read.
    bool useAnchors(SSL_CTX *context);
    // A delegate was given a head in this turn; endTurn() tells each such delegate once that the turn is over.
    void noteHead(const std::shared_ptr<UrlStreamDelegate> &delegate);
    void endTurn();
    static int onVerifyServer(X509_STORE_CTX *context, void *user);
    static int onClientCertificate(SSL *ssl, X509 **certificate, EVP_PKEY **key);

    const UrlSessionConfiguration configuration;
    CURLM *multi = nullptr;
    std::atomic<std::uint64_t> nextId{1};
    std::thread worker;

    std::mutex mutex;
    std::vector<std::unique_ptr<Transfer>> incoming;
    std::vector<std::uint64_t> cancels;
    std::vector<std::uint64_t> wakes;
    bool stopping = false;
    // A wake-up was sent that the worker has not yet answered by taking the queues.
    bool wakeupPending = false;
    // Started and not yet completed, streamed tasks and loads alike.
    std::atomic<std::size_t> running{0};

    // Easy handles of finished streamed transfers, taken (and reset) by the next ones: a new handle allocates its
    // receive buffer again, and the heap then grows and shrinks by that buffer for every transfer. Any thread (a task
    // is configured on the thread that resumes it).
    std::mutex spareMutex;
    std::vector<std::unique_ptr<CURL, EasyDeleter>> spareEasies;
    // Worker thread only.
    std::map<std::uint64_t, std::unique_ptr<Transfer>> active;
    // The delegates given a head in the current turn.
    std::vector<std::shared_ptr<UrlStreamDelegate>> headsThisTurn;
    // Bytes moved or a transfer ended in the current turn.
    bool progressed = false;
    // The session's anchors (its CA file, or the system's roots), read once and shared by every connection and by
    // the trust checks: libcurl would read the whole bundle again for each connection it opens.
    UrlSessionAnchors anchors{configuration.caFile};
};

// The handle of a streamed task: holds its transfer until resume() hands it to the worker.
class StreamTask final : public UrlStreamTask, public std::enable_shared_from_this<StreamTask> {
public:
    StreamTask(std::uint64_t id, UrlRequest request, const std::shared_ptr<UrlSession::State> &state)
        : id_(id), request_(std::move(request)), state_(state), rawState_(state.get()) {}

    [[nodiscard]] std::uint64_t taskIdentifier() const override { return id_; }
    [[nodiscard]] const UrlRequest &originalRequest() const override { return request_; }
    void resume() override {
        std::unique_ptr<Transfer> transfer;
        {
            std::lock_guard lock(mutex_);
            transfer = std::move(pending_);
        }
        if (!transfer) {
            return;
        }
        transfer->stream->task = shared_from_this();
        if (auto state = state_.lock()) {
            // The easy handle is made and set here, on the caller's thread, not on the worker that runs every
            // transfer of the session.
            transfer->configureError = state->configure(*transfer);
            transfer->configured = true;
            state->enqueue(std::move(transfer));
        }
    }
    void cancel() override {
        cancelled_ = true;
        if (auto state = state_.lock()) {
            state->requestCancel(id_);
        }
    }

    void hold(std::unique_ptr<Transfer> transfer) { pending_ = std::move(transfer); }
    [[nodiscard]] bool isCancelled() const { return cancelled_; }
    [[nodiscard]] UrlSession::State *state() const { return rawState_; }

private:
    const std::uint64_t id_;
    const UrlRequest request_;
    std::weak_ptr<UrlSession::State> state_;
    UrlSession::State *rawState_;
    std::mutex mutex_;
    std::unique_ptr<Transfer> pending_;
    std::atomic<bool> cancelled_{false};
};

void UrlSession::State::noteHead(const std::shared_ptr<UrlStreamDelegate> &delegate) {
    if (std::find(headsThisTurn.begin(), headsThisTurn.end(), delegate) == headsThisTurn.end()) {
        headsThisTurn.push_back(delegate);
    }
}

void UrlSession::State::endTurn() {
    std::vector<std::shared_ptr<UrlStreamDelegate>> told;
    told.swap(headsThisTurn);
    for (const auto &delegate : told) {
        platform::core::guardCallback("UrlSession end of turn", [&] { delegate->didFinishTurn(); });
    }
}

UrlChallengeDisposition UrlStreamDelegate::didReceiveServerTrust(UrlStreamTask &, const UrlServerTrust &) {
    return UrlChallengeDisposition::performDefaultHandling;
}

std::optional<UrlClientIdentity> UrlStreamDelegate::didReceiveClientIdentityChallenge(UrlStreamTask &) {
    return std::nullopt;
}

std::size_t UrlSession::State::onBody(char *data, std::size_t size, std::size_t count, void *user) {
    return platform::core::guardCallback("UrlSession body callback", std::size_t{0}, [&] {
        auto *transfer = static_cast<Transfer *>(user);
        std::size_t bytes = size * count;
        *transfer->progressed = true;
        if (StreamPart *part = transfer->stream.get()) {
            // A cancel takes effect at once: libcurl may read many buffers in one turn of the worker before it.
            if (part->task->isCancelled()) {
                return std::size_t{0};
            }
            const auto *begin = reinterpret_cast<const std::uint8_t *>(data);
            if (!part->delegate->didReceiveData(*part->task, std::span<const std::uint8_t>(begin, bytes))) {
                part->delegateRefusedData = true;
                return std::size_t{0};
            }
            return bytes;
        }
        if (transfer->body.size() + bytes > transfer->maximumBodyBytes) {
            transfer->bodyTooLong = true;
            return std::size_t{0};
        }
        transfer->body.insert(transfer->body.end(), data, data + bytes);
        return bytes;
    });
}

std::size_t UrlSession::State::onHeader(char *data, std::size_t size, std::size_t count, void *user) {
    return platform::core::guardCallback("UrlSession header callback", std::size_t{0}, [&] {
        auto *transfer = static_cast<Transfer *>(user);
        std::size_t bytes = size * count;
        *transfer->progressed = true;
        std::string_view line(data, bytes);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
            line.remove_suffix(1);
        }
        if (StreamPart *part = transfer->stream.get()) {
            part->headBytes += bytes;
            if (!part->headDelivered && part->headBytes > part->options.maximumHeadBytes) {
                part->headTooLong = true;
                return std::size_t{0};
            }
            (void)onStreamHeader(*transfer, line);
            return bytes;
        }
        if (line.starts_with("HTTP/")) {
            // A new answer begins (after an interim 1xx one): only the last one's fields count.
            transfer->responseHeaders.clear();
            return bytes;
        }
        std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            return bytes;
        }
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
            value.remove_prefix(1);
        }
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) {
            value.remove_suffix(1);
        }
        transfer->responseHeaders.emplace_back(std::string(line.substr(0, colon)), std::string(value));
        return bytes;
    });
}

std::size_t UrlSession::State::onStreamHeader(Transfer &transfer, std::string_view line) {
    StreamPart &part = *transfer.stream;
    if (part.headDelivered) {
        return 0; // trailers
    }
    if (line.starts_with("HTTP/")) {
        // A new head begins (after an interim 1xx one).
        part.headerFields.clear();
        std::size_t space = line.find(' ');
        int status = 0;
        for (std::size_t at = space == std::string_view::npos ? line.size() : space + 1;
             at < line.size() && std::isdigit(static_cast<unsigned char>(line[at])) != 0 && status < 1000;
             ++at) {
            status = status * 10 + (line[at] - '0');
        }
        part.status = status;
        return 0;
    }
    if (line.empty()) {
        // The end of a head: an interim one is skipped, the final one delivered.
        if (part.status >= 100 && part.status < 200 && part.status != 101) {
            return 0;
        }
        part.headDelivered = true;
        long version = 0;
        curl_easy_getinfo(transfer.easy.get(), CURLINFO_HTTP_VERSION, &version);
        const char *name = version == CURL_HTTP_VERSION_2_0   ? "HTTP/2"
                           : version == CURL_HTTP_VERSION_1_0 ? "HTTP/1.0"
                                                              : "HTTP/1.1";
        HttpUrlResponse response{transfer.request.url, part.status, std::move(part.headerFields), name};
        part.delegate->didReceiveResponse(*part.task, response);
        part.task->state()->noteHead(part.delegate);
        return 0;
    }
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
        return 0;
    }
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
        value.remove_prefix(1);
    }
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) {
        value.remove_suffix(1);
    }
    part.headerFields.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    return 0;
}

std::size_t UrlSession::State::onRead(char *buffer, std::size_t size, std::size_t count, void *user) {
    return platform::core::guardCallback("UrlSession body provider", std::size_t{CURL_READFUNC_ABORT}, [&] {
        auto *transfer = static_cast<Transfer *>(user);
        StreamPart &part = *transfer->stream;
        auto pulled =
            part.options.body->pull(std::span<std::uint8_t>(reinterpret_cast<std::uint8_t *>(buffer), size * count));
        switch (pulled.status) {
            case UrlBodyProvider::Status::bytes:
                if (pulled.count > 0) {
                    *transfer->progressed = true;
                    return pulled.count;
                }
                [[fallthrough]];
            case UrlBodyProvider::Status::notYet:
                part.paused = true;
                return std::size_t{CURL_READFUNC_PAUSE};
            case UrlBodyProvider::Status::end:
                return std::size_t{0};
            case UrlBodyProvider::Status::error:
                break;
        }
        part.bodyFailed = true;
        return std::size_t{CURL_READFUNC_ABORT};
    });
}

int UrlSession::State::onSeek(void *user, curl_off_t offset, int origin) {
    return platform::core::guardCallback("UrlSession body rewind", int{CURL_SEEKFUNC_FAIL}, [&] {
        auto *transfer = static_cast<Transfer *>(user);
        StreamPart &part = *transfer->stream;
        if (offset != 0 || origin != SEEK_SET || !part.options.body->rewind()) {
            part.rewindRefused = true;
            return int{CURL_SEEKFUNC_FAIL};
        }
        part.paused = false;
        return int{CURL_SEEKFUNC_OK};
    });
}

int UrlSession::State::onProgress(void *user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) {
    auto *transfer = static_cast<Transfer *>(user);
    StreamPart &part = *transfer->stream;
    if (part.task->isCancelled()) {
        return 1;
    }
    if (downloaded != part.received || uploaded != part.sent) {
        part.received = downloaded;
        part.sent = uploaded;
        part.lastActivity = SteadyClock::now();
    }
    return 0;
}

namespace {

// What the TLS callbacks of a connection know of the transfer that opened it: looked up by id, since the
// connection may outlive the transfer.
struct TransferReference {
    UrlSession::State *state = nullptr;
    std::uint64_t id = 0;
};

void freeTransferReference(void *, void *pointer, CRYPTO_EX_DATA *, int, long, void *) {
    delete static_cast<TransferReference *>(pointer);
}

int transferReferenceIndex() {
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, &freeTransferReference);
    return index;
}

} // namespace

bool UrlSession::State::useAnchors(SSL_CTX *context) {
    X509_STORE *store = anchors.store();
    if (store == nullptr) {
        return false;
    }
    SSL_CTX_set1_cert_store(context, store);
    return true;
}

CURLcode UrlSession::State::onSslAnchors(CURL *, void *context, void *user) {
    auto *state = static_cast<State *>(user);
    // OpenSSL verifies these connections itself: the store is read in full first.
    if (state->anchors.loaded() == nullptr) {
        return CURLE_SSL_CACERT_BADFILE;
    }
    return state->useAnchors(static_cast<SSL_CTX *>(context)) ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

CURLcode UrlSession::State::onSslContext(CURL *, void *context, void *user) {
    auto *transfer = static_cast<Transfer *>(user);
    auto *ssl = static_cast<SSL_CTX *>(context);
    if (!transfer->stream->task->state()->useAnchors(ssl)) {
        return CURLE_SSL_CACERT_BADFILE;
    }
    auto *reference = new TransferReference{transfer->stream->task->state(), transfer->id};
    SSL_CTX_set_ex_data(ssl, transferReferenceIndex(), reference);
    SSL_CTX_set_cert_verify_callback(ssl, &State::onVerifyServer, reference);
    SSL_CTX_set_client_cert_cb(ssl, &State::onClientCertificate);
    return CURLE_OK;
}

int UrlSession::State::onVerifyServer(X509_STORE_CTX *context, void *user) {
    auto *reference = static_cast<TransferReference *>(user);
    Transfer *transfer = reference->state->find(reference->id);
    if (transfer == nullptr || !transfer->stream) {
        (void)reference->state->anchors.loaded();
        return X509_verify_cert(context);
    }
    StreamPart &part = *transfer->stream;
    const UrlServerTrust trust(context, transfer->request.url.host().value_or(""), &reference->state->anchors);
    const auto disposition =
        platform::core::guardCallback("UrlSession server trust", UrlChallengeDisposition::cancelChallenge, [&] {
            return part.delegate->didReceiveServerTrust(*part.task, trust);
        });
    switch (disposition) {
        case UrlChallengeDisposition::performDefaultHandling: {
            // The session's store, read in full now if no verification needed all of it before.
            (void)reference->state->anchors.loaded();
            const int verified = X509_verify_cert(context);
            if (verified != 1) {
                part.trustFailure = X509_verify_cert_error_string(X509_STORE_CTX_get_error(context));
            }
            return verified;
        }
        case UrlChallengeDisposition::useCredential:
            X509_STORE_CTX_set_error(context, X509_V_OK);
            return 1;
        case UrlChallengeDisposition::cancelChallenge:
            break;
    }
    part.trustCancelled = true;
    part.trustFailure = "the client's own trust evaluation refused the server's certificate";
    X509_STORE_CTX_set_error(context, X509_V_ERR_APPLICATION_VERIFICATION);
    return 0;
}

int UrlSession::State::onClientCertificate(SSL *ssl, X509 **certificate, EVP_PKEY **key) {
    auto *reference =
        static_cast<TransferReference *>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), transferReferenceIndex()));
    Transfer *transfer = reference != nullptr ? reference->state->find(reference->id) : nullptr;
    if (transfer == nullptr || !transfer->stream) {
        return 0;
    }
    StreamPart &part = *transfer->stream;
    auto identity =
        platform::core::guardCallback("UrlSession client identity", std::optional<UrlClientIdentity>(), [&] {
            return part.delegate->didReceiveClientIdentityChallenge(*part.task);
        });
    if (!identity) {
        return 0;
    }
    // OpenSSL takes a reference to each.
    X509_up_ref(identity->keys()->certificate);
    EVP_PKEY_up_ref(identity->keys()->key);
    *certificate = identity->keys()->certificate;
    *key = identity->keys()->key;
    return 1;
}

void UrlSession::State::configureStream(Transfer &transfer) {
    CURL *easy = transfer.easy.get();
    StreamPart &part = *transfer.stream;
    const auto &options = part.options;
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, 0L);
    curl_easy_setopt(
        easy,
        CURLOPT_CONNECTTIMEOUT_MS,
        static_cast<long>(options.connectTimeout ? options.connectTimeout->count() : 0));
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // Every new connection asks the delegate about its server, so none resumes an earlier TLS session.
    curl_easy_setopt(easy, CURLOPT_SSL_SESSIONID_CACHE, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &State::onSslContext);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &State::onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer);
    if (const auto &minimum = options.minimumThroughput; minimum && minimum->bytesPerSecond > 0) {
        curl_easy_setopt(
            easy,
            CURLOPT_LOW_SPEED_LIMIT,
            static_cast<long>(std::min<std::uint64_t>(minimum->bytesPerSecond, std::numeric_limits<long>::max())));
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(std::max<long>(minimum->window.count(), 1)));
    }
    const std::string &method = transfer.request.httpMethod;
    if (options.body && method != "HEAD") {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        if (method != "POST") {
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
        }
        auto length = options.body->length();
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(length ? *length : -1));
        curl_easy_setopt(easy, CURLOPT_READFUNCTION, &State::onRead);
        curl_easy_setopt(easy, CURLOPT_READDATA, &transfer);
        curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, &State::onSeek);
        curl_easy_setopt(easy, CURLOPT_SEEKDATA, &transfer);
    }
}

Milliseconds UrlSession::State::serviceStreams(const std::vector<std::uint64_t> &woken) {
    for (std::uint64_t id : woken) {
        Transfer *transfer = find(id);
        if (transfer != nullptr && transfer->stream && transfer->stream->paused) {
            transfer->stream->paused = false;
            curl_easy_pause(transfer->easy.get(), CURLPAUSE_CONT);
        }
    }
    const auto now = SteadyClock::now();
    Milliseconds wait{1000};
    std::vector<Transfer *> idle;
    for (auto &[id, transfer] : active) {
        if (!transfer->stream || !transfer->stream->options.idleTimeout) {
            continue;
        }
        auto left = std::chrono::duration_cast<Milliseconds>(
            transfer->stream->lastActivity + *transfer->stream->options.idleTimeout - now);
        if (left.count() <= 0) {
            idle.push_back(transfer.get());
        } else {
            wait = std::min(wait, left);
        }
    }
    for (Transfer *transfer : idle) {
        complete(detach(transfer), {std::nullopt, std::nullopt, UrlError(UrlError::Code::timedOut)});
    }
    return wait;
}

std::optional<UrlError> UrlSession::State::configure(Transfer &transfer) {
    const UrlRequest &request = transfer.request;
    for (const auto &[name, value] : request.headerFields) {
        if (name.empty() || holdsLineBreak(name) || holdsLineBreak(value) || name.find(':') != std::string::npos) {
            return UrlError(UrlError::Code::badUrl, "the header field \"" + name + "\" cannot be sent");
        }
    }
    const bool streamed = transfer.stream != nullptr;
    auto remaining = std::chrono::duration_cast<Milliseconds>(transfer.deadline - SteadyClock::now());
    if (!streamed && remaining.count() <= 0) {
        return UrlError(UrlError::Code::timedOut);
    }
    if (transfer.easy) {
        curl_easy_reset(transfer.easy.get());
    } else {
        if (streamed) {
            {
                std::lock_guard lock(spareMutex);
                if (!spareEasies.empty()) {
                    transfer.easy = std::move(spareEasies.back());
                    spareEasies.pop_back();
                }
            }
            if (transfer.easy) {
                curl_easy_reset(transfer.easy.get());
            }
        }
        if (!transfer.easy) {
            transfer.easy.reset(curl_easy_init());
        }
    }
    CURL *easy = transfer.easy.get();
    transfer.responseHeaders.clear();
    transfer.body.clear();
    transfer.errorBuffer[0] = '\0';
    transfer.maximumBodyBytes = configuration.maximumBodyBytes;

    curl_easy_setopt(easy, CURLOPT_URL, request.url.absoluteString().c_str());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &transfer);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.errorBuffer);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &openCloseOnExecSocket);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are followed here, hop by hop, so that each hop gets its own cookies and is checked for https.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // The anchors come from the session's one store (onSslAnchors, onSslContext), never from libcurl's files.
    curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &State::onSslAnchors);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, this);
    if (const auto &identity = configuration.clientIdentity) {
        curl_easy_setopt(easy, CURLOPT_SSLCERT, identity->certificateFile.c_str());
        curl_easy_setopt(easy, CURLOPT_SSLCERTTYPE, identity->format == ClientIdentity::Format::pkcs12 ? "P12" : "PEM");
        if (identity->keyFile) {
            curl_easy_setopt(easy, CURLOPT_SSLKEY, identity->keyFile->c_str());
        }
        if (identity->password) {
            curl_easy_setopt(easy, CURLOPT_KEYPASSWD, identity->password->c_str());
        }
    }
    switch (request.proxy.kind) {
        case UrlProxy::Kind::environment:
            break;
        case UrlProxy::Kind::none:
            curl_easy_setopt(easy, CURLOPT_PROXY, "");
            break;
        case UrlProxy::Kind::custom: {
            const std::string &host = request.proxy.host;
            const bool literal6 = host.find(':') != std::string::npos && host.front() != '[';
            // libcurl copies the texts it is given.
            const std::string proxyUrl =
                "http://" + (literal6 ? "[" + host + "]" : host) + ":" + std::to_string(request.proxy.port);
            curl_easy_setopt(easy, CURLOPT_PROXY, proxyUrl.c_str());
            // The proxy given is used for every host: the environment's exceptions are not this request's.
            curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
            if (request.proxy.username) {
                curl_easy_setopt(easy, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
                curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, request.proxy.username->c_str());
                curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, request.proxy.password.value_or("").c_str());
            }
            break;
        }
    }
    if (!streamed) {
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(remaining.count()));
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(remaining.count()));
    }
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
    curl_easy_setopt(easy, CURLOPT_PIPEWAIT, 1L);
    // libcurl 7.88 keeps the part of an HTTP/2 DATA frame that does not fit a stream's receive buffer as a pointer
    // into the connection's input buffer, which another stream's read of the socket may overwrite first (seen with
    // many streams multiplexed while uploads pause and resume): the largest buffer leaves room for many frames of
    // each stream between its reads.
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &State::onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &State::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);

    const std::string &method = request.httpMethod;
    if (streamed) {
        configureStream(transfer);
    }
    if (streamed && transfer.stream->options.body && method != "HEAD") {
        // The provider gives the body.
    } else if (method == "GET") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    if (streamed && transfer.stream->options.body) {
        // The provider gives the body.
    } else if (request.httpBody && method != "GET" && method != "HEAD") {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.httpBody->size()));
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, reinterpret_cast<const char *>(request.httpBody->data()));
    } else if (method == "POST") {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, "");
    }

    curl_slist *list = nullptr;
    bool hasCookieField = false;
    for (const auto &[name, value] : request.headerFields) {
        hasCookieField = hasCookieField || sameHeaderName(name, "Cookie");
        // "Name;" is how libcurl sends a field with an empty value.
        std::string line = value.empty() ? name + ";" : name + ": " + value;
        list = curl_slist_append(list, line.c_str());
    }
    if (!streamed && request.httpShouldHandleCookies && !hasCookieField && configuration.cookieStorage) {
        std::string cookies = HttpCookieStorage::cookieHeaderValue(configuration.cookieStorage->cookies(request.url));
        if (!cookies.empty()) {
            list = curl_slist_append(list, ("Cookie: " + cookies).c_str());
        }
    }
    list = curl_slist_append(list, "Expect:");
    transfer.headers.reset(list);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);
    return std::nullopt;
}

void UrlSession::State::start(std::unique_ptr<Transfer> transfer) {
    if (transfer->stream && transfer->stream->task->isCancelled()) {
        complete(std::move(transfer), UrlLoadResult{std::nullopt, std::nullopt, UrlError(UrlError::Code::cancelled)});
        return;
    }
    // A redirect's next hop is configured again, here.
    auto error =
        std::exchange(transfer->configured, false) ? std::move(transfer->configureError) : configure(*transfer);
    if (error) {
        complete(std::move(transfer), UrlLoadResult{std::nullopt, std::nullopt, std::move(error)});
        return;
    }
    if (transfer->stream) {
        // Idle from its start, not from its configuration.
        transfer->stream->lastActivity = SteadyClock::now();
    }
    CURL *easy = transfer->easy.get();
    std::uint64_t id = transfer->id;
    transfer->progressed = &progressed;
    if (transfer->stream && transfer->stream->options.body) {
        transfer->stream->options.body->setWakeup([weak = weak_from_this(), id] {
            if (auto state = weak.lock()) {
                state->requestWake(id);
            }
        });
    }
    active.emplace(id, std::move(transfer));
    curl_multi_add_handle(multi, easy);
}

std::unique_ptr<Transfer> UrlSession::State::detach(Transfer *transfer) {
    curl_multi_remove_handle(multi, transfer->easy.get());
    auto found = active.find(transfer->id);
    std::unique_ptr<Transfer> owned = std::move(found->second);
    active.erase(found);
    return owned;
}

void UrlSession::State::complete(std::unique_ptr<Transfer> transfer, UrlLoadResult result) {
    running.fetch_sub(1);
    if (transfer->stream) {
        std::shared_ptr<UrlStreamDelegate> delegate = std::move(transfer->stream->delegate);
        std::shared_ptr<StreamTask> task = std::move(transfer->stream->task);
        if (transfer->easy) {
            // The handle is reset by the thread that takes it for its next transfer, not here on the worker that
            // runs every transfer; what of this one libcurl could still write to or read (its error buffer, its
            // header list) is let go at once. A streamed transfer keeps no TLS sessions
            // (CURLOPT_SSL_SESSIONID_CACHE) and no cookies in its handle.
            curl_easy_setopt(transfer->easy.get(), CURLOPT_ERRORBUFFER, nullptr);
            curl_easy_setopt(transfer->easy.get(), CURLOPT_HTTPHEADER, nullptr);
            std::lock_guard lock(spareMutex);
            if (spareEasies.size() < kSpareEasyHandles) {
                spareEasies.push_back(std::move(transfer->easy));
            }
        }
        transfer.reset();
        platform::core::guardCallback(
            "UrlSession stream completion", [&] { delegate->didComplete(*task, result.error); });
        return;
    }
    auto completion = std::move(transfer->completion);
    transfer.reset();
    // No exception may leave the worker thread.
    platform::core::guardCallback("UrlSession completion", [&] { completion(std::move(result)); });
}

void UrlSession::State::finishStream(std::unique_ptr<Transfer> transfer, CURLcode code) {
    const StreamPart &part = *transfer->stream;
    std::optional<UrlError> error;
    if (part.task->isCancelled()) {
        error = UrlError(UrlError::Code::cancelled);
    } else if (code == CURLE_OK) {
        if (!part.headDelivered) {
            error = UrlError(UrlError::Code::badServerResponse, "the answer ended without a head");
        }
    } else if (part.delegateRefusedData) {
        error = UrlError(UrlError::Code::cancelled, "the delegate refused the answer's data");
    } else if (part.headTooLong) {
        error = UrlError(
            UrlError::Code::badServerResponse,
            "the response head is longer than " + std::to_string(part.options.maximumHeadBytes) + " bytes");
    } else if (part.trustCancelled || !part.trustFailure.empty()) {
        std::string detail = "the server's certificate was refused: " + part.trustFailure;
        if (transfer->errorBuffer[0] != '\0') {
            detail += " (" + std::string(transfer->errorBuffer) + ")";
        }
        error = UrlError(UrlError::Code::serverCertificateUntrusted, std::move(detail));
    } else if (part.bodyFailed) {
        error = UrlError(
            UrlError::Code::unknown, "the request body could not be read: " + part.options.body->errorDescription());
    } else if (part.rewindRefused) {
        error = UrlError(UrlError::Code::unknown, "the request body cannot be sent again from its start");
    } else {
        std::string detail = transfer->errorBuffer[0] != '\0' ? transfer->errorBuffer : curl_easy_strerror(code);
        // libcurl refuses a header line past its own limit (100 KiB) as if out of memory, and a head past its total
        // limit as a receive error naming the headers.
        const bool headRefused =
            !part.headDelivered &&
            (code == CURLE_OUT_OF_MEMORY || (code == CURLE_RECV_ERROR && detail.find("header") != std::string::npos));
        error = headRefused
                    ? UrlError(
                          UrlError::Code::badServerResponse,
                          "the response head holds a header line or fields longer than accepted (" + detail + ")")
                    : UrlError(codeOf(code), std::move(detail));
    }
    complete(std::move(transfer), {std::nullopt, std::nullopt, std::move(error)});
}

void UrlSession::State::finish(Transfer *raw, CURLcode code) {
    std::unique_ptr<Transfer> transfer = detach(raw);
    if (transfer->stream) {
        finishStream(std::move(transfer), code);
        return;
    }
    long status = 0;
    curl_easy_getinfo(transfer->easy.get(), CURLINFO_RESPONSE_CODE, &status);
    std::optional<HttpUrlResponse> response;
    if (status > 0) {
        response = HttpUrlResponse{transfer->request.url, static_cast<int>(status), transfer->responseHeaders, {}};
        if (transfer->request.httpShouldHandleCookies && configuration.cookieStorage) {
            configuration.cookieStorage->setCookies(
                HttpCookieStorage::cookiesFromHeaderFields(response->headerFields, response->url), response->url);
        }
    }
    if (code == CURLE_OK && response) {
        static constexpr int kRedirects[] = {301, 302, 303, 307, 308};
        auto location = response->value("Location");
        if (location && std::find(std::begin(kRedirects), std::end(kRedirects), status) != std::end(kRedirects)) {
            if (++transfer->redirects > configuration.maximumRedirects) {
                complete(
                    std::move(transfer), {std::nullopt, std::nullopt, UrlError(UrlError::Code::httpTooManyRedirects)});
                return;
            }
            auto next = transfer->request.url.resolve(*location);
            if (!next) {
                complete(
                    std::move(transfer),
                    {response,
                     std::nullopt,
                     UrlError(UrlError::Code::badServerResponse, "a Location that is not a URL")});
                return;
            }
            if (!next->scheme() || *next->scheme() != "https") {
                complete(
                    std::move(transfer),
                    {std::nullopt, std::nullopt, UrlError(UrlError::Code::secureConnectionRequired)});
                return;
            }
            UrlRequest &request = transfer->request;
            request.url = *next;
            bool toGet = status == 303 ? request.httpMethod != "HEAD" : (status <= 302 && request.httpMethod == "POST");
            if (toGet) {
                request.httpMethod = "GET";
                request.httpBody.reset();
                std::erase_if(request.headerFields, [](const auto &field) {
                    return sameHeaderName(field.first, "Content-Type") || sameHeaderName(field.first, "Content-Length");
                });
            }
            start(std::move(transfer));
            return;
        }
    }
    UrlLoadResult result;
    result.response = std::move(response);
    if (code == CURLE_OK) {
        result.data = std::move(transfer->body);
    } else if (transfer->bodyTooLong) {
        result.error = UrlError(UrlError::Code::dataLengthExceedsMaximum);
    } else {
        std::string detail = transfer->errorBuffer[0] != '\0' ? transfer->errorBuffer : curl_easy_strerror(code);
        result.error = UrlError(codeOf(code), std::move(detail));
    }
    complete(std::move(transfer), std::move(result));
}

void UrlSession::State::run() {
    for (;;) {
        std::vector<std::unique_ptr<Transfer>> starting;
        std::vector<std::uint64_t> cancelling;
        std::vector<std::uint64_t> woken;
        bool stop = false;
        {
            std::lock_guard lock(mutex);
            starting.swap(incoming);
            cancelling.swap(cancels);
            woken.swap(wakes);
            stop = stopping;
            wakeupPending = false;
        }
        for (auto &transfer : starting) {
            start(std::move(transfer));
        }
        for (std::uint64_t id : cancelling) {
            auto found = active.find(id);
            if (found != active.end()) {
                complete(
                    detach(found->second.get()), {std::nullopt, std::nullopt, UrlError(UrlError::Code::cancelled)});
            }
        }
        if (stop) {
            while (!active.empty()) {
                complete(
                    detach(active.begin()->second.get()),
                    {std::nullopt, std::nullopt, UrlError(UrlError::Code::cancelled)});
            }
            endTurn();
            return;
        }
        const Milliseconds wait = serviceStreams(woken);
        int stillRunning = 0;
        progressed = false;
        curl_multi_perform(multi, &stillRunning);
        int queued = 0;
        while (CURLMsg *message = curl_multi_info_read(multi, &queued)) {
            if (message->msg != CURLMSG_DONE) {
                continue;
            }
            Transfer *transfer = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
            finish(transfer, message->data.result);
            progressed = true;
        }
        endTurn();
        // libcurl 7.88 may keep bytes that it read for one HTTP/2 stream while it ran another in this turn, with
        // nothing left on the socket and no timer set to come back for them: those streams would stall until the
        // wait below runs out (a second, seen with many streams). After a turn that moved anything the worker looks
        // again at once; it waits only after a turn in which nothing moved.
        const int timeout = progressed ? 0 : static_cast<int>(std::max<Milliseconds::rep>(wait.count(), 1));
        curl_multi_poll(multi, nullptr, 0, timeout, nullptr);
    }
}

UrlSession::UrlSession(UrlSessionConfiguration configuration)
    : configuration_(configuration), state_(std::make_shared<State>(std::move(configuration))) {
    state_->worker = std::thread([state = state_] { state->run(); });
}

UrlSession::~UrlSession() {
    state_->stop();
    // The last owner may let go inside a completion, on the worker itself.
    if (state_->worker.get_id() == std::this_thread::get_id()) {
        state_->worker.detach();
    } else {
        state_->worker.join();
    }
}

const std::shared_ptr<UrlSession> &UrlSession::shared() {
    static const std::shared_ptr<UrlSession> session = create(UrlSessionConfiguration{});
    return session;
}

std::shared_ptr<UrlSession> UrlSession::create(UrlSessionConfiguration configuration) {
    return std::shared_ptr<UrlSession>(new UrlSession(std::move(configuration)));
}

void UrlSession::dataTask(UrlRequest request, Completion completion, platform::async::CancellationToken token) {
    auto transfer = std::make_unique<Transfer>(std::move(request));
    std::uint64_t id = state_->nextId.fetch_add(1);
    transfer->id = id;
    transfer->completion = std::move(completion);
    transfer->deadline =
        SteadyClock::now() + transfer->request.timeoutInterval.value_or(configuration_.timeoutInterval);
    auto registration = std::make_shared<platform::async::CancellationRegistration>();
    transfer->registration = registration;
    state_->enqueue(std::move(transfer));
    // Registered after the start is queued, so that a cancel always finds its request.
    if (token.canBeCancelled()) {
        std::weak_ptr<State> weak = state_;
        *registration = token.onCancel([weak, id] {
            if (auto state = weak.lock()) {
                state->requestCancel(id);
            }
        });
    }
}

std::shared_ptr<UrlStreamTask>
UrlSession::streamTask(UrlRequest request, UrlStreamTaskOptions options, std::shared_ptr<UrlStreamDelegate> delegate) {
    const std::uint64_t id = state_->nextId.fetch_add(1);
    auto task = std::make_shared<StreamTask>(id, request, state_);
    auto transfer = std::make_unique<Transfer>(std::move(request));
    transfer->id = id;
    transfer->stream = std::make_unique<StreamPart>();
    transfer->stream->delegate = std::move(delegate);
    transfer->stream->options = std::move(options);
    task->hold(std::move(transfer));
    return task;
}

std::size_t UrlSession::runningTransferCount() const {
    return state_->running.load();
}

platform::async::Task<UrlLoadResult> UrlSession::load(UrlRequest request, platform::async::CancellationToken token) {
    co_return co_await platform::async::withContinuation<UrlLoadResult>(
        [&](platform::async::Continuation<UrlLoadResult> continuation) {
            dataTask(
                std::move(request),
                [continuation](UrlLoadResult result) { continuation.resume(std::move(result)); },
                token);
        });
}

} // namespace platform::net
