// The user agent: token sanitising by user-perceived characters (ICU's character break iterator), the parts' texts,
// the business metrics and the header itself.
#include "sdkruntime/BusinessMetrics.h"
#include "sdkruntime/TazuUserAgentMetadata.h"
#include "sdkruntime/UserAgentMiddleware.h"
#include "sdkruntime/UserAgentValuesFromConfig.h"

#include "sdkruntime/AccountIDEndpointMode.h"

#include "clientruntime/AuthContextKeys.h"
#include "clientruntime/ChecksumContextKeys.h"
#include "clientruntime/HTTPRequestBuilder.h"

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>

namespace sdkruntime {

namespace {

// Each of these is below 0x80, so it can index the 128-entry tables. '#' is left out because it
// separates a name from its value inside a token.
constexpr std::string_view kLegal = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!$%'*+-.^_`|~";

using CharacterSet = std::array<bool, 128>;

// The two sets, made once.
const CharacterSet &legalSet(bool keepHash) {
    static std::once_flag once;
    static CharacterSet plain{};
    static CharacterSet withHash{};
    // The lambda needs no captures because both tables are static. call_once makes other threads
    // wait until both are filled.
    std::call_once(once, [] {
        for (char c : kLegal) {
            plain[static_cast<unsigned char>(c)] = true;
        }
        // Copied only after plain is complete, so the second table is the first plus '#'.
        withHash = plain;
        withHash['#'] = true;
    });
    return keepHash ? withHash : plain;
}

bool isAscii(std::string_view text) {
    // The cast matters where char is signed: a byte such as 0xC3 would be negative there and pass
    // for ASCII.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Lets unique_ptr close the iterator when its thread ends.
struct BreakIteratorCloser {
    void operator()(UBreakIterator *iterator) const { ubrk_close(iterator); }
};

// One character break iterator per thread, opened on first use.
UBreakIterator *characterBreaks() {
    // An iterator holds its current text and position, so threads must not share one. A failed
    // open leaves null for the rest of the thread's life, and sanitize then works byte by byte.
    thread_local std::unique_ptr<UBreakIterator, BreakIteratorCloser> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        UBreakIterator *opened = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
        return std::unique_ptr<UBreakIterator, BreakIteratorCloser>(U_SUCCESS(status) ? opened : nullptr);
    }();
    return iterator.get();
}

// Turns each user-perceived character into exactly one output byte: itself if it is a legal ASCII
// character, otherwise '-'. So "a b" gives "a-b" and "v1/é" gives "v1--". The result is never
// longer than the input, which is why reserving the input's size is enough.
std::string sanitize(std::string_view text, bool keepHash) {
    const CharacterSet &legal = legalSet(keepHash);
    std::string out;
    out.reserve(text.size());
    // Pure ASCII needs no ICU at all.
    if (isAscii(text)) {
        // In ASCII only CR LF is one character of two code points.
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            // Skipping the LF makes the pair count once: "a\r\nb" gives "a-b", not "a--b".
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            out += legal[static_cast<unsigned char>(c)] ? c : '-';
        }
        return out;
    }
    UErrorCode status = U_ZERO_ERROR;
    // The UText reads the caller's bytes in place, so text must stay alive until utext_close.
    UText *utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    UBreakIterator *breaks = characterBreaks();
    if (breaks != nullptr && U_SUCCESS(status)) {
        // The thread's iterator still refers to the text of an earlier call until this line points
        // it at the new one.
        ubrk_setUText(breaks, utext, &status);
    }
    if (breaks == nullptr || U_FAILURE(status)) {
        utext_close(utext);
        // Without ICU every byte outside ASCII is a character of its own.
        for (char c : text) {
            const auto byte = static_cast<unsigned char>(c);
            // Here "é", two bytes in UTF-8, gives "--", where the ICU path gives a single '-'. The
            // range test must come first, since the table has only 128 entries.
            out += byte < 0x80 && legal[byte] ? c : '-';
        }
        return out;
    }
    // Over UTF-8 the boundaries are byte offsets.
    for (int32_t start = ubrk_first(breaks), end = ubrk_next(breaks); end != UBRK_DONE;
         start = end, end = ubrk_next(breaks)) {
        const auto byte = static_cast<unsigned char>(text[static_cast<std::size_t>(start)]);
        // A legal letter followed by a combining mark is one character of several bytes, so it
        // becomes '-' as a whole: "e" with a combining acute accent takes three bytes and gives
        // one '-'.
        const bool single = end - start == 1 && byte < 0x80;
        out += single && legal[byte] ? static_cast<char>(byte) : '-';
    }
    utext_close(utext);
    return out;
}

// For names that a '#' may follow: a '#' inside the text is replaced too, so it cannot be taken
// for the separator.
std::string T(std::string_view text) {
    return sanitize(text, false);
}

// For text where a '#' may stay, such as versions and values.
std::string Th(std::string_view text) {
    return sanitize(text, true);
}

// The blanks are added after each piece has been sanitised, since sanitising the joined text would
// turn them into '-'.
std::string withAdditional(std::string token, const std::vector<AdditionalMetadata> &additional) {
    for (const AdditionalMetadata &entry : additional) {
        token += " " + entry.description();
    }
    return token;
}

// Limits the comma-separated codes alone; the "m/" in front is not counted.
constexpr std::size_t kMaxMetricsBytes = 1024;

// The parts that depend only on the service and the version: the SDK's, the API's, the system's and the language's.
TazuUserAgentMetadata fixedMetadata(const std::string &serviceID, const std::string &version) {
    // One version serves both the SDK's and the API's part. What is set here must not depend on
    // the call, because fixedUserAgent caches the resulting text.
    TazuUserAgentMetadata metadata;
    metadata.sdkMetadata = SDKMetadata{version, {}};
    metadata.apiMetadata = APIMetadata{serviceID, version};
    metadata.osMetadata = OSMetadata{currentPlatformOperatingSystem, operatingSystemVersion(), {}};
    metadata.languageMetadata = LanguageMetadata{std::string(languageStandard()), {}};
    return metadata;
}

// The parts each call reads afresh: the execution environment, the features in |metrics|, the application id.
void addCallMetadata(
    TazuUserAgentMetadata &metadata,
    const UserAgentValuesFromConfig &config,
    std::map<std::string, std::string> metrics) {
    // A variable that is set but empty counts as unset.
    if (const char *environment = std::getenv("TAZU_EXECUTION_ENV"); environment != nullptr && *environment != 0) {
        metadata.executionEnvMetadata = ExecutionEnvMetadata{environment};
    }
    // Set even when the map is empty; the description is then empty and userAgent() leaves the
    // part out.
    metadata.businessMetrics = BusinessMetrics{std::move(metrics)};
    if (config.appID && !config.appID->empty()) {
        metadata.appIDMetadata = AppIDMetadata{*config.appID};
    }
}

// Appends |token| to a header text as userAgent() joins its parts: an empty one left out, the rest by single blanks.
void appendToken(std::string &text, const std::string &token) {
    if (token.empty()) {
        return;
    }
    if (!text.empty()) {
        text += ' ';
    }
    text += token;
}

// The fixed parts' text for |serviceID| and |version|, kept for the last pair this thread asked for: every call of a
// client asks for the same pair, and sanitising those tokens anew was most of the header's cost.
const std::string &fixedUserAgent(const std::string &serviceID, const std::string &version) {
    // The made flag tells a slot that was never filled from one whose id and version happen to be
    // empty strings.
    struct Made {
        std::string serviceID;
        std::string version;
        std::string text;
        bool made = false;
    };
    // Being per thread, the slot needs no lock. The returned reference points into it, so a later
    // call on this thread with another pair changes the text; callers that modify or keep it need
    // a copy.
    thread_local Made last;
    // A thread that alternates between two services rebuilds the text on each call, as only the
    // last pair is kept.
    if (!last.made || last.serviceID != serviceID || last.version != version) {
        last.text = fixedMetadata(serviceID, version).userAgent();
        last.serviceID = serviceID;
        last.version = version;
        last.made = true;
    }
    return last.text;
}

// BusinessMetrics::description() of |features|.
std::optional<std::string> metricsDescription(const std::map<std::string, std::string> &features) {
    // These views point into the map's strings, so features must outlive the list.
    std::vector<std::string_view> codes;
    codes.reserve(features.size());
    for (const auto &[feature, code] : features) {
        codes.push_back(code);
    }
    // The map is ordered by feature name, the header by code. ENDPOINT_OVERRIDE "N" and
    // RETRY_MODE_LEGACY "D" therefore give "m/D,N". Capitals sort before small letters.
    std::sort(codes.begin(), codes.end());
    // Whole codes only: cutting inside one would send a code that means another feature.
    std::string list;
    for (const std::string_view code : codes) {
        // Counts the comma as well. With one-letter codes, 512 of them take 1023 bytes and fit;
        // one more would make 1025.
        const std::size_t grown = list.size() + (list.empty() ? 0 : 1) + code.size();
        // Ends the list at the first code that does not fit, so the codes sorted after it are
        // dropped too, even shorter ones.
        if (grown > kMaxMetricsBytes) {
            break;
        }
        if (!list.empty()) {
            list += ",";
        }
        list += code;
    }
    // Without any codes there is no token at all, rather than a bare "m/".
    if (list.empty()) {
        return std::nullopt;
    }
    return "m/" + list;
}

// The features recordBusinessMetrics records, gathered.
std::map<std::string, std::string> callFeatures(
    const UserAgentValuesFromConfig &config,
    const clientruntime::Context &context,
    const clientruntime::Headers &headers) {
    using clientruntime::ChecksumAlgorithm;
    using clientruntime::TazuChecksumCalculationMode;
    // Gathered here and merged into the context's once: each merge copies the whole map.
    std::map<std::string, std::string> features;
    // The key is the feature's name and the value its short code, which is all that reaches the
    // header.
    const auto record = [&](const char *feature, const char *code) { features.insert_or_assign(feature, code); };

    // Each mode records its own feature. With legacy mode, both checksum settings at whenSupported
    // and nothing else set, the codes are D, Z and b.
    switch (config.tazuRetryMode) {
        case TazuRetryMode::legacy:
            record("RETRY_MODE_LEGACY", "D");
            break;
        case TazuRetryMode::standard:
            record("RETRY_MODE_STANDARD", "E");
            break;
        case TazuRetryMode::adaptive:
            record("RETRY_MODE_ADAPTIVE", "F");
            break;
    }
    // An empty endpoint string counts as no override.
    if (config.endpoint && !config.endpoint->empty()) {
        record("ENDPOINT_OVERRIDE", "N");
    }
    if (const std::optional<AccountIDEndpointMode> mode = accountIDEndpointMode(context)) {
        switch (*mode) {
            case AccountIDEndpointMode::preferred:
                record("ACCOUNT_ID_MODE_PREFERRED", "P");
                break;
            case AccountIDEndpointMode::disabled:
                record("ACCOUNT_ID_MODE_DISABLED", "Q");
                break;
            case AccountIDEndpointMode::required:
                record("ACCOUNT_ID_MODE_REQUIRED", "R");
                break;
        }
    }
    // Only this scheme id has a code here; other schemes record nothing.
    if (const std::optional<clientruntime::SelectedAuthScheme> scheme = clientruntime::selectedAuthScheme(context);
        scheme && scheme->schemeID == "tazu.auth#sigv4a") {
        record("SIGV4A_SIGNING", "S");
    }
    if (clientruntime::resolvedAccountID(context)) {
        record("RESOLVED_ACCOUNT_ID", "T");
    }
    // Records the algorithm chosen for this call, apart from the configured checksum modes
    // recorded further down.
    if (const std::optional<ChecksumAlgorithm> algorithm = clientruntime::checksum(context)) {
        switch (algorithm->value()) {
            case ChecksumAlgorithm::Case::crc32:
                record("FLEXIBLE_CHECKSUMS_REQ_CRC32", "U");
                break;
            case ChecksumAlgorithm::Case::crc32c:
                record("FLEXIBLE_CHECKSUMS_REQ_CRC32C", "V");
                break;
            case ChecksumAlgorithm::Case::crc64nvme:
                record("FLEXIBLE_CHECKSUMS_REQ_CRC64", "W");
                break;
            case ChecksumAlgorithm::Case::sha1:
                record("FLEXIBLE_CHECKSUMS_REQ_SHA1", "X");
                break;
            case ChecksumAlgorithm::Case::sha256:
                record("FLEXIBLE_CHECKSUMS_REQ_SHA256", "Y");
                break;
            // MD5 has no code, so nothing is recorded for it.
            case ChecksumAlgorithm::Case::md5:
                break;
        }
    }
    // This setting and the response one below each record exactly one of two codes, so the
    // gathered map is never empty.
    if (config.requestChecksumCalculation == TazuChecksumCalculationMode::whenSupported) {
        record("FLEXIBLE_CHECKSUMS_REQ_WHEN_SUPPORTED", "Z");
    } else {
        record("FLEXIBLE_CHECKSUMS_REQ_WHEN_REQUIRED", "a");
    }
    if (config.responseChecksumValidation == TazuChecksumCalculationMode::whenSupported) {
        record("FLEXIBLE_CHECKSUMS_RES_WHEN_SUPPORTED", "b");
    } else {
        record("FLEXIBLE_CHECKSUMS_RES_WHEN_REQUIRED", "c");
    }
    if (headers.value("wrenfold-protocol") == "rpc-v2-cbor") {
        record("PROTOCOL_RPC_V2_CBOR", "M");
    }
    return features;
}

// |features| merged into those the context stores, a new code replacing an old one: the map to store.
std::map<std::string, std::string>
mergedFeatures(const clientruntime::Context &context, std::map<std::string, std::string> features) {
    // This is a copy, so the context itself does not change until the caller stores the result.
    std::optional<std::map<std::string, std::string>> stored = context.get(businessMetricsKey);
    if (!stored) {
        // A context with none stored yet (each call's first attempt) takes the gathered ones as they are.
        return features;
    }
    // Features stored earlier and not gathered this time stay. If an earlier attempt stored "D"
    // under RETRY_MODE_LEGACY and this one gathers "E" under RETRY_MODE_STANDARD, both remain,
    // because the names differ.
    for (auto &[feature, code] : features) {
        stored->insert_or_assign(feature, std::move(code));
    }
    // The explicit move is needed: a value inside an optional is not moved by a plain return.
    return std::move(*stored);
}

// Records |features| as recordBusinessMetrics does and gives the description of the features then stored, read from
// the map stored rather than from a copy of it taken out of the context again.
std::optional<std::string>
recordAndDescribe(clientruntime::Context &context, std::map<std::string, std::string> features) {
    std::map<std::string, std::string> stored = mergedFeatures(context, std::move(features));
    // Must come before the map is moved into the context, which leaves it with no dependable
    // content.
    std::optional<std::string> description = metricsDescription(stored);
    if (!stored.empty()) {
        context.set(businessMetricsKey, std::move(stored));
    }
    return description;
}

} // namespace

std::string_view userAgentLegalCharacters() {
    return kLegal;
}

std::string sanitizeUserAgentToken(std::string_view text) {
    return T(text);
}

std::string sanitizeUserAgentTokenKeepingHash(std::string_view text) {
    return Th(text);
}

// The name loses any '#' while the value keeps it: name "a#b" with value "c#d" gives "md/a-b#c#d".
std::string AdditionalMetadata::description() const {
    std::string text = "md/" + T(name);
    if (value) {
        text += "#" + Th(*value);
    }
    return text;
}

std::string SDKMetadata::description() const {
    return withAdditional(std::string(sdkProductToken) + "/" + Th(version), additionalMetadata);
}

// An id "Foo Bar" with version "1.0" gives "api/foo_bar#1.0". Blanks must be replaced before
// sanitising, which would turn them into '-' instead.
std::string APIMetadata::description() const {
    std::string id = serviceID;
    std::replace(id.begin(), id.end(), ' ', '_');
    // Bytes from 0x80 up are left alone, because tolower follows the locale and could damage a
    // UTF-8 sequence that sanitize has yet to read.
    std::transform(id.begin(), id.end(), id.begin(), [](unsigned char c) {
        return c < 0x80 ? static_cast<char>(std::tolower(c)) : static_cast<char>(c);
    });
    return "api/" + Th(id) + "#" + Th(version);
}

std::string OSMetadata::description() const {
    std::string text = "os/" + std::string(familyName(family));
    // A missing or empty version leaves out the '#' too, so no token ends in a bare separator.
    if (version && !version->empty()) {
        text += "#" + Th(*version);
    }
    return withAdditional(std::move(text), additionalMetadata);
}

std::string LanguageMetadata::description() const {
    return withAdditional("lang/" + std::string(languageName) + "#" + Th(version), additionalMetadata);
}

// A '/' in the name becomes '-', so the only slash in the token is the one after the prefix.
std::string ExecutionEnvMetadata::description() const {
    return "exec-env/" + Th(name);
}

std::optional<std::string> BusinessMetrics::description() const {
    return metricsDescription(features);
}

std::string AppIDMetadata::description() const {
    return "app/" + Th(name);
}

// Any additional metadata follows as separate blank-delimited tokens, after the name and optional
// version.
std::string FrameworkMetadata::description() const {
    std::string text = "lib/" + Th(name);
    if (version && !version->empty()) {
        text += "#" + Th(*version);
    }
    return withAdditional(std::move(text), additionalMetadata);
}

// The order of the parts matters beyond this method. withUserAgent uses the parts up to the
// language as a ready-made beginning and appends execution environment, metrics and application id
// itself, so a change of order here must be made there as well.
std::string TazuUserAgentMetadata::userAgent() const {
    std::vector<std::string> tokens;
    tokens.push_back(sdkMetadata.description());
    if (internalMetadata) {
        tokens.push_back(internalMetadata->description());
    }
    tokens.push_back(userAgentMetadata.description());
    tokens.push_back(apiMetadata.description());
    tokens.push_back(osMetadata.description());
    tokens.push_back(languageMetadata.description());
    if (executionEnvMetadata) {
        tokens.push_back(executionEnvMetadata->description());
    }
    if (businessMetrics) {
        // Two levels can be empty: the part may be unset, or set with no codes to show.
        if (std::optional<std::string> metrics = businessMetrics->description()) {
            tokens.push_back(std::move(*metrics));
        }
    }
    if (appIDMetadata) {
        tokens.push_back(appIDMetadata->description());
    }
    for (const FrameworkMetadata &framework : frameworkMetadata) {
        tokens.push_back(framework.description());
    }
    std::string text;
    for (const std::string &token : tokens) {
        appendToken(text, token);
    }
    return text;
}

TazuUserAgentMetadata TazuUserAgentMetadata::fromConfigAndContext(
    const std::string &serviceID,
    const std::string &version,
    const UserAgentValuesFromConfig &config,
    clientruntime::Context &context,
    const clientruntime::Headers &headers) {
    // Must come first: it writes this call's features to the context, and the metadata below is
    // filled from what is stored there.
    recordBusinessMetrics(config, context, headers);
    TazuUserAgentMetadata metadata = fixedMetadata(serviceID, version);
    // The namespace is spelled out because the member of the same name would otherwise hide the
    // free function.
    addCallMetadata(metadata, config, sdkruntime::businessMetrics(context));
    return metadata;
}

// Gives a copy, or an empty map when nothing is stored, so changing the result does not change the
// context.
std::map<std::string, std::string> businessMetrics(const clientruntime::Context &context) {
    return context.get(businessMetricsKey).value_or(std::map<std::string, std::string>{});
}

// Adds to the stored features and replaces codes under the same name; passing fewer features does
// not remove old ones.
void setBusinessMetrics(clientruntime::Context &context, const std::map<std::string, std::string> &features) {
    std::map<std::string, std::string> merged = businessMetrics(context);
    for (const auto &[feature, code] : features) {
        merged.insert_or_assign(feature, code);
    }
    context.set(businessMetricsKey, std::move(merged));
}

void recordBusinessMetrics(
    const UserAgentValuesFromConfig &config, clientruntime::Context &context, const clientruntime::Headers &headers) {
    std::map<std::string, std::string> features = callFeatures(config, context, headers);
    if (features.empty()) {
        return;
    }
    // Stores the old and new features together, so repeated calls on one context accumulate.
    context.set(businessMetricsKey, mergedFeatures(context, std::move(features)));
}

std::shared_ptr<clientruntime::HTTPRequest> withUserAgent(
    const clientruntime::HTTPRequest &request,
    const std::string &serviceID,
    const std::string &version,
    const UserAgentValuesFromConfig &values,
    clientruntime::Context &context) {
    // As fromConfigAndContext(...).userAgent(), the fixed parts' text made once: the per-call parts follow them.
    // The features' text from the map as it is stored, not from another copy taken out of the context.
    const std::optional<std::string> metrics =
        recordAndDescribe(context, callFeatures(values, context, request.headers()));
    TazuUserAgentMetadata perCall;
    // The metrics argument is empty because their text was already made above; only the
    // environment and application id are read from perCall.
    addCallMetadata(perCall, values, {});
    // A copy, so that appending to it leaves the cached text as it was.
    std::string text = fixedUserAgent(serviceID, version);
    // From here the parts must follow the order used in userAgent(): execution environment,
    // metrics, application id.
    if (perCall.executionEnvMetadata) {
        appendToken(text, perCall.executionEnvMetadata->description());
    }
    if (metrics) {
        appendToken(text, *metrics);
    }
    if (perCall.appIDMetadata) {
        appendToken(text, perCall.appIDMetadata->description());
    }
    // The given request is const and stays as it is; the header goes into a new request made from
    // it.
    std::shared_ptr<clientruntime::HTTPRequestBuilder> builder = request.toBuilder();
    builder->withHeader("User-Agent", std::move(text));
    return builder->build();
}

} // namespace sdkruntime
