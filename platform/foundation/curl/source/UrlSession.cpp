/*
 * Runs the HTTP requests of a session through libcurl's multi interface on one worker thread.
 * dataTask() wraps a request in a Transfer and queues it under a mutex; the worker configures it,
 * lets libcurl fill its headers and body through callbacks, and then either follows a redirect by
 * starting the same Transfer again or completes it. Other threads only add to the queues and wake
 * the worker, while the map of active transfers is the worker's alone. Completions are called on
 * the worker thread, after the transfer has been freed.
 */
#include "platform/foundation/UrlSession.h"

#include "platform/async/Continuation.h"
#include "platform/core/CallbackGuard.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <map>
#include <mutex>
#include <thread>

namespace platform::foundation {

namespace {

using Milliseconds = std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;

struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

// The function-local static makes the global initialisation happen once, even when several threads
// create sessions at the same time, and before the first handle is made.
void initialiseCurl() {
    static const CurlGlobal global;
    (void)global;
}

struct EasyDeleter {
    void operator()(CURL *easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};

// The sizes are compared first so that std::equal cannot read past the end of b. The casts are
// needed because std::tolower is undefined for negative char values.
bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// A line break inside a name or value would end the field early and turn the rest into further
// header lines.
bool holdsLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// Folds libcurl's many codes into the few a caller can act on: seven ways of losing an exchange
// midway become networkConnectionLost, for instance, if they are listed there. Codes without a
// case become unknown, and finish() still adds libcurl's own text.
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

// One request, from its start to its one completion; owned by the worker while it runs.
struct Transfer {
    std::uint64_t id = 0;
    UrlRequest request;
    UrlSession::Completion completion;
    // Shared with dataTask(), which fills it in after the transfer is queued and may by then be
    // the only owner left.
    std::shared_ptr<platform::async::CancellationRegistration> registration;
    // Set once and kept across redirects, so all hops share one allowance: with 60 s in total and
    // 45 s used by the first hop, the second gets 15 s.
    SteadyClock::time_point deadline;
    int redirects = 0;

    // Kept from one redirect hop to the next and reset in between.
    std::unique_ptr<CURL, EasyDeleter> easy;
    // libcurl does not copy this list, so it has to live as long as the handle may use it.
    std::unique_ptr<curl_slist, ListDeleter> headers;
    std::vector<std::pair<std::string, std::string>> responseHeaders;
    std::vector<std::uint8_t> body;
    std::size_t maximumBodyBytes = 0;
    // Tells a body over the limit apart from other failures, since libcurl reports both as a write
    // error.
    bool bodyTooLong = false;
    // libcurl writes here during the transfer, so the address must not change. Passing the owning
    // unique_ptr around moves the ownership and leaves the object where it is.
    char errorBuffer[CURL_ERROR_SIZE] = {};

    explicit Transfer(UrlRequest r) : request(std::move(r)) {}
};

// Owned jointly by the session and its worker thread, so it outlives whichever of the two ends
// first. Cancellation handlers hold only weak references to it.
struct UrlSession::State : std::enable_shared_from_this<UrlSession::State> {
    explicit State(UrlSessionConfiguration c) : configuration(std::move(c)) {
        initialiseCurl();
        multi = curl_multi_init();
        curl_multi_setopt(
            multi, CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(configuration.maximumConnectionsPerHost));
    }
    // The worker takes every transfer off this handle before run() returns, so no easy handle is
    // still attached.
    ~State() { curl_multi_cleanup(multi); }

    void enqueue(std::unique_ptr<Transfer> transfer) {
        {
            std::lock_guard lock(mutex);
            incoming.push_back(std::move(transfer));
        }
        // Ends a curl_multi_poll that is waiting. A wake-up sent just before the poll begins still
        // makes it return at once, so the new request does not sit out the time-out.
        curl_multi_wakeup(multi);
    }
    // Takes an id, not a pointer, because the transfer may have finished before the worker reads
    // the queue; an id that is no longer active is ignored.
    void requestCancel(std::uint64_t id) {
        {
            std::lock_guard lock(mutex);
            cancels.push_back(id);
        }
        curl_multi_wakeup(multi);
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
    // Returns an error when the request cannot be sent, or nothing when the handle is ready to be
    // added.
    [[nodiscard]] std::optional<UrlError> configure(Transfer &transfer);
    void finish(Transfer *transfer, CURLcode code);
    void complete(std::unique_ptr<Transfer> transfer, UrlLoadResult result);
    std::unique_ptr<Transfer> detach(Transfer *transfer);

    static std::size_t onBody(char *data, std::size_t size, std::size_t count, void *user);
    static std::size_t onHeader(char *data, std::size_t size, std::size_t count, void *user);

    const UrlSessionConfiguration configuration;
    CURLM *multi = nullptr;
    // Atomic because dataTask() can be called from several threads at once.
    std::atomic<std::uint64_t> nextId{1};
    std::thread worker;

    std::mutex mutex;
    std::vector<std::unique_ptr<Transfer>> incoming;
    std::vector<std::uint64_t> cancels;
    bool stopping = false;

    // Worker thread only.
    std::map<std::uint64_t, std::unique_ptr<Transfer>> active;
};

// Returning a count other than the one delivered makes libcurl abort the transfer. The guard is
// there because an exception must not pass through libcurl's C frames.
std::size_t UrlSession::State::onBody(char *data, std::size_t size, std::size_t count, void *user) {
    return platform::core::guardCallback("UrlSession body callback", std::size_t{0}, [&] {
        auto *transfer = static_cast<Transfer *>(user);
        std::size_t bytes = size * count;
        // With a limit of 100 bytes and 90 held, a piece of 10 is taken and a piece of 20 is
        // refused whole.
        if (transfer->body.size() + bytes > transfer->maximumBodyBytes) {
            transfer->bodyTooLong = true;
            return std::size_t{0};
        }
        transfer->body.insert(transfer->body.end(), data, data + bytes);
        return bytes;
    });
}

// libcurl calls this once for each header line, including the status line and the blank line at
// the end. Every path returns the full count, since even a line that is ignored has to be reported
// as consumed.
std::size_t UrlSession::State::onHeader(char *data, std::size_t size, std::size_t count, void *user) {
    return platform::core::guardCallback("UrlSession header callback", std::size_t{0}, [&] {
        auto *transfer = static_cast<Transfer *>(user);
        std::size_t bytes = size * count;
        std::string_view line(data, bytes);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
            line.remove_suffix(1);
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
        // The line "Location:  /a " is stored as the name "Location" and the value "/a". Only the
        // first colon separates, so a value may hold more of them.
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

// Prepares the handle for one hop, so it runs again after each redirect with the new URL, the new
// cookies and the time still left.
std::optional<UrlError> UrlSession::State::configure(Transfer &transfer) {
    const UrlRequest &request = transfer.request;
    for (const auto &[name, value] : request.headerFields) {
        if (name.empty() || holdsLineBreak(name) || holdsLineBreak(value) || name.find(':') != std::string::npos) {
            return UrlError(UrlError::Code::badUrl, "the header field \"" + name + "\" cannot be sent");
        }
    }
    // The cast drops fractions, so less than 1 ms left counts as 0 and ends here. It must not
    // reach libcurl, where a time-out of 0 means no limit.
    auto remaining = std::chrono::duration_cast<Milliseconds>(transfer.deadline - SteadyClock::now());
    if (remaining.count() <= 0) {
        return UrlError(UrlError::Code::timedOut);
    }
    if (!transfer.easy) {
        transfer.easy.reset(curl_easy_init());
    } else {
        // Clears the options of the previous hop, so that a POST turned into a GET does not keep
        // its old method and body settings.
        curl_easy_reset(transfer.easy.get());
    }
    CURL *easy = transfer.easy.get();
    // Without this the text of a redirect answer would be joined to the body of the final one.
    transfer.responseHeaders.clear();
    transfer.body.clear();
    transfer.errorBuffer[0] = '\0';
    transfer.maximumBodyBytes = configuration.maximumBodyBytes;

    curl_easy_setopt(easy, CURLOPT_URL, request.url.absoluteString().c_str());
    // Lets run() find the Transfer again from the bare handle that libcurl reports as done.
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &transfer);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.errorBuffer);
    // Keeps libcurl from using signals for its time-outs, which would not suit a program with
    // several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Plain http is allowed for the first URL; finish() accepts https alone for the target of a
    // redirect.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are followed here, hop by hop, so that each hop gets its own cookies and is checked for https.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // The first option checks the certificate chain, and the value 2 in the next one checks that
    // the certificate names the host.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (configuration.caFile) {
        curl_easy_setopt(easy, CURLOPT_CAINFO, configuration.caFile->c_str());
        // Turns off the default certificate directory, so that the given file is not supplemented
        // by the certificates found there.
        curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    }
    if (const auto &identity = configuration.clientIdentity) {
        curl_easy_setopt(easy, CURLOPT_SSLCERT, identity->certificateFile.c_str());
        curl_easy_setopt(easy, CURLOPT_SSLCERTTYPE, identity->format == ClientIdentity::Format::pkcs12 ? "P12" : "PEM");
        // The key file is optional because a PKCS#12 file, and also a PEM file, can hold the key
        // next to the certificate.
        if (identity->keyFile) {
            curl_easy_setopt(easy, CURLOPT_SSLKEY, identity->keyFile->c_str());
        }
        if (identity->password) {
            curl_easy_setopt(easy, CURLOPT_KEYPASSWD, identity->password->c_str());
        }
    }
    switch (request.proxy.kind) {
        // With no option set, libcurl takes the proxy from its usual environment variables.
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
    // Both limits get the whole remaining time, so a slow connection can use up all of it but not
    // exceed it.
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(remaining.count()));
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(remaining.count()));
    // Offers HTTP/2 on TLS connections and stays with HTTP/1.1 on plain ones.
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
    // Prefers waiting for a connection being set up, in case requests can share it, to opening
    // another one.
    curl_easy_setopt(easy, CURLOPT_PIPEWAIT, 1L);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &State::onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &State::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);

    const std::string &method = request.httpMethod;
    if (method == "GET") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
        // Tells libcurl that no body follows the answer. Merely renaming the method to HEAD would
        // leave it waiting for one.
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else {
        // Changes only the method's name on the request line; whether a body is sent is decided by
        // the options set below.
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    // A body given with GET or HEAD is not sent.
    if (request.httpBody && method != "GET" && method != "HEAD") {
        // The size has to be set before the copy: libcurl then copies exactly that many bytes,
        // where it would otherwise stop at the first zero byte.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.httpBody->size()));
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, reinterpret_cast<const char *>(request.httpBody->data()));
    } else if (method == "POST") {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, "");
    }

    curl_slist *list = nullptr;
    bool hasCookieField = false;
    for (const auto &[name, value] : request.headerFields) {
        // A Cookie field set by the caller takes precedence, and the stored cookies are then left
        // out.
        hasCookieField = hasCookieField || sameName(name, "Cookie");
        // "Name;" is how libcurl sends a field with an empty value.
        std::string line = value.empty() ? name + ";" : name + ": " + value;
        list = curl_slist_append(list, line.c_str());
    }
    if (request.httpShouldHandleCookies && !hasCookieField && configuration.cookieStorage) {
        // Looked up with the URL of the current hop, so a redirect to another host gets the
        // cookies that match that host.
        std::string cookies = HttpCookieStorage::cookieHeaderValue(configuration.cookieStorage->cookies(request.url));
        if (!cookies.empty()) {
            list = curl_slist_append(list, ("Cookie: " + cookies).c_str());
        }
    }
    // A name without a value removes the field libcurl would add by itself, so larger bodies are
    // sent without first waiting for a 100 answer.
    list = curl_slist_append(list, "Expect:");
    // Frees the list of the previous hop, which the handle no longer refers to since its reset.
    transfer.headers.reset(list);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);
    return std::nullopt;
}

// A request that cannot be configured completes right here and never enters the active map or the
// multi handle.
void UrlSession::State::start(std::unique_ptr<Transfer> transfer) {
    if (auto error = configure(*transfer)) {
        complete(std::move(transfer), UrlLoadResult{std::nullopt, std::nullopt, std::move(error)});
        return;
    }
    // Both are read before the move, after which the local pointer is empty.
    CURL *easy = transfer->easy.get();
    std::uint64_t id = transfer->id;
    active.emplace(id, std::move(transfer));
    curl_multi_add_handle(multi, easy);
}

// Takes a transfer out of libcurl and the active map together and hands its ownership to the
// caller. It must be active. The handle has to leave the multi handle before it can be cleaned up.
std::unique_ptr<Transfer> UrlSession::State::detach(Transfer *transfer) {
    curl_multi_remove_handle(multi, transfer->easy.get());
    auto found = active.find(transfer->id);
    std::unique_ptr<Transfer> owned = std::move(found->second);
    active.erase(found);
    return owned;
}

// Frees the transfer first, so its handle and buffers are gone before the caller's code runs. The
// mutex is not held here, so a completion may call dataTask() again.
void UrlSession::State::complete(std::unique_ptr<Transfer> transfer, UrlLoadResult result) {
    auto completion = std::move(transfer->completion);
    transfer.reset();
    // No exception may leave the worker thread.
    platform::core::guardCallback("UrlSession completion", [&] { completion(std::move(result)); });
}

// Called once libcurl is done with a hop. The transfer is detached in any case, and a redirect
// adds it again through start().
void UrlSession::State::finish(Transfer *raw, CURLcode code) {
    std::unique_ptr<Transfer> transfer = detach(raw);
    long status = 0;
    curl_easy_getinfo(transfer->easy.get(), CURLINFO_RESPONSE_CODE, &status);
    std::optional<HttpUrlResponse> response;
    // The status is 0 when no answer arrived. An answer that broke off in its body does have one,
    // so a result can carry both a response and an error.
    if (status > 0) {
        response = HttpUrlResponse{transfer->request.url, static_cast<int>(status), transfer->responseHeaders};
        // Done before the redirect is looked at, so that cookies set by a redirect answer can go
        // out with the next hop.
        if (transfer->request.httpShouldHandleCookies && configuration.cookieStorage) {
            configuration.cookieStorage->setCookies(
                HttpCookieStorage::cookiesFromHeaderFields(response->headerFields, response->url), response->url);
        }
    }
    if (code == CURLE_OK && response) {
        static constexpr int kRedirects[] = {301, 302, 303, 307, 308};
        auto location = response->value("Location");
        // Other statuses, and a redirect without a Location, are handed to the caller as ordinary
        // answers.
        if (location && std::find(std::begin(kRedirects), std::end(kRedirects), status) != std::end(kRedirects)) {
            // Counts before comparing: with a maximum of 2, two redirects are followed and the
            // third ends the request.
            if (++transfer->redirects > configuration.maximumRedirects) {
                complete(
                    std::move(transfer), {std::nullopt, std::nullopt, UrlError(UrlError::Code::httpTooManyRedirects)});
                return;
            }
            // A relative Location is resolved against the URL of the current hop, not the one
            // first asked for.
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
            // A 303 turns every method but HEAD into GET, while 301 and 302 do so for POST alone.
            // A PUT answered with 302 is therefore sent again as PUT with its body, and 307 and
            // 308 change nothing.
            bool toGet = status == 303 ? request.httpMethod != "HEAD" : (status <= 302 && request.httpMethod == "POST");
            if (toGet) {
                request.httpMethod = "GET";
                request.httpBody.reset();
                // These fields describe the body that has just been dropped.
                std::erase_if(request.headerFields, [](const auto &field) {
                    return sameName(field.first, "Content-Type") || sameName(field.first, "Content-Length");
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
        // libcurl does not fill the buffer for every failure, so the general text for the code
        // stands in when it is empty.
        std::string detail = transfer->errorBuffer[0] != '\0' ? transfer->errorBuffer : curl_easy_strerror(code);
        result.error = UrlError(codeOf(code), std::move(detail));
    }
    complete(std::move(transfer), std::move(result));
}

// Each round takes over the queued work, lets libcurl proceed without blocking, completes what has
// finished and then sleeps until there is more to do.
void UrlSession::State::run() {
    for (;;) {
        std::vector<std::unique_ptr<Transfer>> starting;
        std::vector<std::uint64_t> cancelling;
        bool stop = false;
        {
            std::lock_guard lock(mutex);
            // Swapping keeps the lock short and leaves it free while transfers start and
            // completions run.
            starting.swap(incoming);
            cancelling.swap(cancels);
            stop = stopping;
        }
        // Starts come before cancels, so a request queued and cancelled within the same round is
        // already active when its id is looked up.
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
        // Requests taken over in this round have been started above, so they too are in the map
        // and get their completion.
        if (stop) {
            while (!active.empty()) {
                complete(
                    detach(active.begin()->second.get()),
                    {std::nullopt, std::nullopt, UrlError(UrlError::Code::cancelled)});
            }
            return;
        }
        int running = 0;
        curl_multi_perform(multi, &running);
        int queued = 0;
        while (CURLMsg *message = curl_multi_info_read(multi, &queued)) {
            if (message->msg != CURLMSG_DONE) {
                continue;
            }
            Transfer *transfer = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
            // The result is passed by value because the message is no longer valid once finish()
            // has removed the handle.
            finish(transfer, message->data.result);
        }
        // Sleeps for at most 1000 ms, and less when a socket becomes ready, a libcurl timer is due
        // or another thread calls for a wake-up.
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
}

UrlSession::UrlSession(UrlSessionConfiguration configuration)
    : configuration_(configuration), state_(std::make_shared<State>(std::move(configuration))) {
    // The lambda's own pointer keeps the state alive until run() returns, even when the session
    // object is already gone.
    state_->worker = std::thread([state = state_] { state->run(); });
}

// Requests still under way are completed as cancelled. From another thread, the destructor waits
// until the worker has delivered those completions.
UrlSession::~UrlSession() {
    state_->stop();
    // The last owner may let go inside a completion, on the worker itself.
    if (state_->worker.get_id() == std::this_thread::get_id()) {
        // A thread cannot join itself. The detached worker returns to its loop after the
        // completion, sees the stop flag and ends.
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

// Returns at once; the outcome arrives through the completion. The time allowance starts here, so
// the wait in the queue counts towards it.
void UrlSession::dataTask(UrlRequest request, Completion completion, platform::async::CancellationToken token) {
    auto transfer = std::make_unique<Transfer>(std::move(request));
    std::uint64_t id = state_->nextId.fetch_add(1);
    transfer->id = id;
    transfer->completion = std::move(completion);
    transfer->deadline =
        SteadyClock::now() + transfer->request.timeoutInterval.value_or(configuration_.timeoutInterval);
    // Held here as well as in the transfer, because the worker may complete and free the transfer
    // before the assignment below.
    auto registration = std::make_shared<platform::async::CancellationRegistration>();
    transfer->registration = registration;
    state_->enqueue(std::move(transfer));
    // Registered after the start is queued, so that a cancel always finds its request.
    if (token.canBeCancelled()) {
        // A weak pointer, so that a token that lives longer than the session neither keeps its
        // state alive nor reaches a destroyed one.
        std::weak_ptr<State> weak = state_;
        *registration = token.onCancel([weak, id] {
            if (auto state = weak.lock()) {
                state->requestCancel(id);
            }
        });
    }
}

// The coroutine form of dataTask(). Failures and cancellation arrive in the error of the result,
// and the continuation is resumed from the worker thread.
platform::async::Task<UrlLoadResult> UrlSession::load(UrlRequest request, platform::async::CancellationToken token) {
    co_return co_await platform::async::withContinuation<UrlLoadResult>(
        [&](platform::async::Continuation<UrlLoadResult> continuation) {
            dataTask(
                std::move(request),
                [continuation](UrlLoadResult result) { continuation.resume(std::move(result)); },
                token);
        });
}

} // namespace platform::foundation
