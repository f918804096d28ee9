// A built request to the runtime's signer and its signed headers back, with as few copies as the two lists allow.
// A signature by headers lends the signer the request's own header texts (no C message is made) and adds the headers
// it answers; otherwise the runtime's message gets byte cursors over the request's entries. Either way an entry whose
// bytes the signing left as they were is the request's own header, shared, rather than made again.

#include "SigningSupport.h"

#include "clientruntime/AsciiWords.h"
#include "clientruntime/CRTConversions.h"
#include "clientruntime/StreamableHttpBody.h"

#include "runtimekit/CBridge.h"
#include "runtimekit/Signer.h"

#include "platform/foundation/UrlComponents.h"
#include "platform/logging/LoggingSystem.h"

#include <tazu/common/error.h>
#include <tazu/http/request_response.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace clientruntime::signingsupport {

namespace {

std::string_view viewOf(tazu_byte_cursor cursor) {
    return cursor.len == 0 ? std::string_view()
                           : std::string_view(reinterpret_cast<const char *>(cursor.ptr), cursor.len);
}

// A hash of |name| with each ASCII letter lower-cased, eight bytes at a time; none when |name| has a byte beyond
// ASCII. Names equal ignoring letter case hash equally (they have one length, so their words line up); others may
// too, and are told apart by sameAsciiName.
std::optional<std::uint64_t> asciiNameHash(std::string_view name) {
    std::uint64_t hash = 0xcbf29ce484222325ULL ^ name.size();
    std::uint64_t high = 0;
    const auto mix = [&](std::uint64_t word) {
        high |= word;
        hash = (hash ^ detail::asciiLower(word)) * 0x100000001b3ULL;
        hash ^= hash >> 29;
    };
    std::size_t at = 0;
    for (; at + 8 <= name.size(); at += 8) {
        mix(detail::wordAt(name, at));
    }
    if (at < name.size()) {
        mix(detail::shortWord(name.substr(at)));
    }
    if ((high & detail::kHighBits) != 0) {
        return std::nullopt;
    }
    return hash;
}

// Two names of ASCII bytes alone, equal ignoring letter case (what Headers::add matches them by).
bool sameAsciiName(std::string_view a, std::string_view b) {
    return detail::compareAscii(a, b) == detail::Verdict::equal;
}

// Headers::add of each entry in order: an entry whose name matches an earlier one's ignoring letter case gives it its
// values. Names of ASCII bytes are matched here, by hash first, and a list without such a pair (the usual one) is
// taken as it is; a list with any other name goes through Headers::add. The result replaces the entries of |headers|,
// which keeps its lock.
void merge(std::vector<Headers::SharedHeader> entries, Headers &headers) {
    // The hashes of a list of the usual length live on the stack (each written before it is read).
    std::array<std::uint64_t, 48> local;
    std::vector<std::uint64_t> spilled;
    std::uint64_t *hashes = local.data();
    if (entries.size() > local.size()) {
        spilled.resize(entries.size());
        hashes = spilled.data();
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::optional<std::uint64_t> hash = asciiNameHash(entries[i]->name);
        if (!hash) {
            headers.setSharedHeaders({});
            for (const Headers::SharedHeader &each : entries) {
                headers.add(*each);
            }
            return;
        }
        hashes[i] = *hash;
    }
    // Equal names hash equally: without two equal hashes nothing merges. A table on the stack tells in one pass.
    if (entries.size() <= local.size()) {
        std::array<std::uint64_t, 128> table{};
        constexpr std::size_t kMask = table.size() - 1;
        bool equalHashes = false;
        for (std::size_t i = 0; i < entries.size() && !equalHashes; ++i) {
            // 0 marks a free slot; the lowest bit set keeps every key off it (a pair made so costs the slow pass).
            const std::uint64_t key = hashes[i] | 1U;
            std::size_t slot = static_cast<std::size_t>(key >> 32) & kMask;
            while (table[slot] != 0 && table[slot] != key) {
                slot = (slot + 1) & kMask;
            }
            equalHashes = table[slot] == key;
            table[slot] = key;
        }
        if (!equalHashes) {
            headers.setSharedHeaders(std::move(entries));
            return;
        }
    }
    // The first entry that an earlier one takes in; entries.size() for none.
    const auto earlierMatch = [&](std::size_t i, std::size_t end) {
        for (std::size_t j = 0; j < end; ++j) {
            if (hashes[j] == hashes[i] && sameAsciiName(entries[j]->name, entries[i]->name)) {
                return j;
            }
        }
        return entries.size();
    };
    std::size_t first = 1;
    while (first < entries.size() && earlierMatch(first, first) == entries.size()) {
        ++first;
    }
    if (first >= entries.size()) {
        headers.setSharedHeaders(std::move(entries));
        return;
    }
    // From the first merged entry on, each goes to the first kept entry of its name, else is kept.
    std::size_t kept = first;
    for (std::size_t i = first; i < entries.size(); ++i) {
        const std::size_t match = earlierMatch(i, kept);
        if (match == entries.size()) {
            if (kept != i) {
                entries[kept] = std::move(entries[i]);
                hashes[kept] = hashes[i];
            }
            ++kept;
        } else {
            // Shared headers never change: the merged one is a new header.
            auto merging = std::make_shared<Header>(*entries[match]);
            merging->value.insert(merging->value.end(), entries[i]->value.begin(), entries[i]->value.end());
            entries[match] = std::move(merging);
        }
    }
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(kept), entries.end());
    headers.setSharedHeaders(std::move(entries));
}

// No bytes at all: no stream, or data without a buffer or with an empty one (a stream is read whatever it says).
bool noBody(const ByteStream &body) {
    return body.kind() != ByteStream::Case::stream && body.isEmpty();
}

// The facade's request of |request| as toHttpRequest (or toHttp2Request) makes it, its header bytes copied once, by
// the runtime, from cursors over |entries| (the request's entries; a value list joined by "," only when it is not
// one value); |chunked| is isChunked(request), asked while the request held them. A request without a body gets no
// body stream: the signer hashes a missing stream as the empty payload it would read from one.
std::shared_ptr<runtimekit::HTTPRequest> runtimeRequest(
    const HTTPRequest &request, bool http2, bool chunked, const std::vector<Headers::SharedHeader> &entries) {
    auto runtime = std::make_shared<runtimekit::HTTPRequest>(rawValue(request.method()), pathWithQuery(request));
    std::string joined;
    for (const Headers::SharedHeader &shared : entries) {
        const Header &entry = *shared;
        if (entry.name.empty()) {
            continue;
        }
        std::string_view value;
        if (entry.value.size() == 1) {
            value = entry.value.front();
        } else {
            joined.clear();
            for (std::size_t i = 0; i < entry.value.size(); ++i) {
                if (i > 0) {
                    joined += ',';
                }
                joined += entry.value[i];
            }
            value = joined;
        }
        const tazu_http_header raw{
            runtimekit::cursorOver(entry.name), runtimekit::cursorOver(value), TAZU_HTTP_HEADER_COMPRESSION_USE_CACHE};
        if (tazu_http_message_add_header(runtime->rawValue(), raw) != 0) {
            const int code = tazu_last_error();
            platform::logging::fatalError(
                "Unable to add header due to error code: " + std::to_string(code) + " message:" + tazu_error_str(code));
        }
    }
    if (http2) {
        runtime->removeHeader("Transfer-Encoding");
    } else if (!chunked && !noBody(request.body())) {
        runtime->setBody(std::make_shared<StreamableHttpBody>(request.body()));
    }
    return runtime;
}

} // namespace

RequestToSign::RequestToSign(HTTPRequestBuilder &builder) : builder_(builder) {
    Headers headers = std::move(builder.headers());
    request_ = builder.build();
    request_->headers() = std::move(headers);
}

RequestToSign::~RequestToSign() {
    if (!applied_) {
        builder_.headers() = std::move(request_->headers());
    }
}

const std::vector<Headers::SharedHeader> &RequestToSign::entries() {
    if (!shared_) {
        entries_ = request_->headers().sharedHeaders();
        shared_ = true;
    }
    return entries_;
}

platform::async::Task<SignedRequest>
signWithRuntime(RequestToSign &toSign, bool http2, runtimekit::SigningConfig config, bool callerFiltersHeaders) {
    if (!callerFiltersHeaders) {
        config.shouldSignHeader = nullptr;
    }
    const HTTPRequest &request = *toSign.request();
    const bool chunked = !http2 && isChunked(request);
    std::shared_ptr<runtimekit::HTTPRequest> runtime = runtimeRequest(request, http2, chunked, toSign.entries());
    // The facade's signing itself is returned rather than awaited here: no coroutine frame of this function's own.
    return runtimekit::Signer::signRequest(std::move(runtime), std::move(config));
}

platform::async::Task<std::vector<runtimekit::HTTPHeader>>
signWithLentHeaders(RequestToSign &toSign, bool http2, runtimekit::SigningConfig config, bool callerFiltersHeaders) {
    if (!callerFiltersHeaders) {
        config.shouldSignHeader = nullptr;
    }
    const HTTPRequest &request = *toSign.request();
    const bool chunked = !http2 && isChunked(request);
    std::shared_ptr<runtimekit::IStreamable> body;
    if (!http2 && !chunked && !noBody(request.body())) {
        body = std::make_shared<StreamableHttpBody>(request.body());
    }
    const std::vector<runtimekit::LentHeader> &lent = toSign.lentHeaders(http2);
    return runtimekit::Signer::signRequestHeaders(
        rawValue(request.method()), pathWithQuery(request), lent, std::move(body), std::move(config));
}

platform::async::Task<void>
signInPlace(RequestToSign &toSign, bool http2, runtimekit::SigningConfig config, bool callerFiltersHeaders) {
    if (toSign.canLend(config)) {
        platform::async::Task<std::vector<runtimekit::HTTPHeader>> lentSigning =
            signWithLentHeaders(toSign, http2, std::move(config), callerFiltersHeaders);
        toSign.applyAdded(co_await std::move(lentSigning));
        co_return;
    }
    platform::async::Task<SignedRequest> signing =
        signWithRuntime(toSign, http2, std::move(config), callerFiltersHeaders);
    const SignedRequest signedRequest = co_await std::move(signing);
    toSign.apply(signedRequest);
}

void RequestToSign::apply(const SignedRequest &signedRequest) {
    tazu_http_message *message = signedRequest->rawValue();
    const std::size_t count = tazu_http_message_get_header_count(message);
    const std::vector<Headers::SharedHeader> &entries = this->entries();
    std::vector<Headers::SharedHeader> signedEntries;
    signedEntries.reserve(count);
    // Entries left as they were come in their order: the search for the next one starts after the last one found.
    std::size_t next = 0;
    for (std::size_t i = 0; i < count; ++i) {
        tazu_http_header raw{};
        if (tazu_http_message_get_header(message, &raw, i) != 0) {
            platform::logging::fatalError("Index is invalid");
        }
        const std::string_view name = viewOf(raw.name);
        const std::string_view value = viewOf(raw.value);
        const auto unchanged =
            std::find_if(entries.begin() + next, entries.end(), [&](const Headers::SharedHeader &entry) {
                return entry->value.size() == 1 && entry->name == name && entry->value.front() == value;
            });
        if (unchanged == entries.end()) {
            signedEntries.push_back(std::make_shared<const Header>(std::string(name), std::string(value)));
        } else {
            signedEntries.push_back(*unchanged);
            next = static_cast<std::size_t>(unchanged - entries.begin()) + 1;
        }
    }
    if (const auto *http1 = dynamic_cast<const runtimekit::HTTPRequest *>(signedRequest.get())) {
        finish(std::move(signedEntries), http1->path());
    } else {
        mergeIntoBuilder(std::move(signedEntries));
        builder_.withMethod(request_->method());
        builder_.withHost(request_->host());
    }
}

void RequestToSign::mergeIntoBuilder(std::vector<Headers::SharedHeader> signedEntries) {
    // The builder's list gave its entries to the request and kept its lock (shared with the request's list): it
    // takes the signed entries under that lock rather than a new list with a lock of its own.
    merge(std::move(signedEntries), builder_.headers());
    applied_ = true;
}

void RequestToSign::finish(std::vector<Headers::SharedHeader> signedEntries, std::string_view signedPath) {
    HTTPRequestBuilder &builder = builder_;
    const HTTPRequest &originalRequest = *request_;
    mergeIntoBuilder(std::move(signedEntries));
    builder.withMethod(originalRequest.method());
    builder.withHost(originalRequest.host());
    if (std::optional<platform::foundation::UrlComponents> components =
            platform::foundation::UrlComponents::parse(signedPath)) {
        builder.withPath(components->percentEncodedPath());
        builder.replacingQueryItems(encodedQueryItems(components->percentEncodedQuery().value_or("")));
    }
}

bool RequestToSign::canLend(const runtimekit::SigningConfig &config) {
    if (config.signatureType != runtimekit::SignatureType::requestHeaders) {
        return false;
    }
    const std::vector<Headers::SharedHeader> &all = entries();
    return std::none_of(all.begin(), all.end(), [](const Headers::SharedHeader &entry) {
        return !entry->name.empty() && entry->name.front() == ':';
    });
}

const std::vector<runtimekit::LentHeader> &RequestToSign::lentHeaders(bool http2) {
    if (lentMade_) {
        return lent_;
    }
    lentMade_ = true;
    const std::vector<Headers::SharedHeader> &all = entries();
    // The joined texts are made first, all of them: views into them are taken once none moves any more.
    std::size_t lists = 0;
    for (const Headers::SharedHeader &entry : all) {
        lists += entry->value.size() != 1 ? 1 : 0;
    }
    joined_.reserve(lists);
    lent_.reserve(all.size());
    const tazu_byte_cursor transferEncoding = runtimekit::cursorOver("Transfer-Encoding");
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Header &entry = *all[i];
        if (entry.name.empty() ||
            (http2 && tazu_http_header_name_eq(runtimekit::cursorOver(entry.name), transferEncoding))) {
            // From the first entry left out on, each lent header says which entry it comes from.
            if (lentFrom_.empty()) {
                lentFrom_.reserve(all.size());
                for (std::size_t kept = 0; kept < lent_.size(); ++kept) {
                    lentFrom_.push_back(kept);
                }
            }
            continue;
        }
        std::string_view value;
        if (entry.value.size() == 1) {
            value = entry.value.front();
        } else {
            std::string &joined = joined_.emplace_back();
            for (std::size_t j = 0; j < entry.value.size(); ++j) {
                if (j > 0) {
                    joined += ',';
                }
                joined += entry.value[j];
            }
            value = joined;
        }
        lent_.emplace_back(entry.name, runtimekit::trimmedHeaderValue(value));
        if (!lentFrom_.empty() || lent_.size() != i + 1) {
            lentFrom_.push_back(i);
        }
    }
    return lent_;
}

void RequestToSign::applyAdded(std::vector<runtimekit::HTTPHeader> added) {
    // The signing is over: the entries kept move on (each is lent once), rather than being shared once more and
    // let go when this ends.
    static_cast<void>(entries());
    std::vector<Headers::SharedHeader> &all = entries_;
    std::vector<Headers::SharedHeader> signedEntries;
    signedEntries.reserve(lent_.size() + added.size());
    for (std::size_t i = 0; i < lent_.size(); ++i) {
        Headers::SharedHeader &entry = all[lentFrom_.empty() ? i : lentFrom_[i]];
        const runtimekit::LentHeader &lent = lent_[i];
        if (entry->value.size() == 1 && lent.value().size() == entry->value.front().size()) {
            signedEntries.push_back(std::move(entry));
        } else {
            signedEntries.push_back(std::make_shared<const Header>(entry->name, std::string(lent.value())));
        }
    }
    for (runtimekit::HTTPHeader &header : added) {
        signedEntries.push_back(std::make_shared<const Header>(std::move(header.name), std::move(header.value)));
    }
    finish(std::move(signedEntries), pathWithQuery(*request_));
}

} // namespace clientruntime::signingsupport
