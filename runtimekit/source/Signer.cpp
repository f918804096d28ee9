/*
 * Signs HTTP requests, body chunks, events and trailing headers with the C signer and returns the
 * outcome as tasks. The input is wrapped in a signable, the configuration is turned into its C
 * struct, and a C callback completes the waiting continuation. A whole request is either changed
 * in place, or lent by its parts, in which case the headers to add are returned. Signables live in
 * the coroutine frame, so they last until the signer has completed. Chunks, events and trailers
 * also take the previous signature and share one signing step.
 */
#include "runtimekit/Signer.h"

#include "runtimekit/Allocator.h"
#include "runtimekit/ByteBuffer.h"
#include "runtimekit/CBridge.h"
#include "runtimekit/CommonRunTimeError.h"
#include "runtimekit/CommonRuntimeKit.h"
#include "runtimekit/ContinuationCore.h"
#include "runtimekit/CredentialsProvider.h"
#include "runtimekit/HTTPRequestBase.h"
#include "runtimekit/IStreamCore.h"
#include "runtimekit/IStreamable.h"

#include <platform/async/Executor.h>
#include <platform/core/CallbackGuard.h>
#include <platform/logging/LoggingSystem.h>

#include <tazu/auth/auth.h>
#include <tazu/auth/signable.h>
#include <tazu/auth/signing.h>
#include <tazu/auth/signing_result.h>
#include <tazu/common/array_list.h>
#include <tazu/common/error.h>
#include <tazu/common/string.h>
#include <tazu/http/request_response.h>

#include <type_traits>

namespace runtimekit {

using platform::async::Task;

namespace {

// Only for signables that C allocated; a LentSignable's member must not end up in this pointer.
struct SignableDeleter {
    void operator()(tazu_signable *signable) const { tazu_signable_destroy(signable); }
};
using Signable = std::unique_ptr<tazu_signable, SignableDeleter>;

using SignedRequest = std::shared_ptr<HTTPRequestBase>;

// What one request signing keeps alive until the C signer completes: the request and the header filter.
class SignRequestCore : public ContinuationCore<SignedRequest> {
public:
    SignRequestCore(
        platform::async::Continuation<SignedRequest> continuation,
        SignedRequest request,
        ShouldSignHeader shouldSignHeader)
        : ContinuationCore<SignedRequest>(std::move(continuation)), request(std::move(request)),
          shouldSignHeader(std::move(shouldSignHeader)) {}

    SignedRequest request;
    ShouldSignHeader shouldSignHeader;
};

// Takes ownership of a new signable, or throws the last C error when its creation gave null.
Signable checkedSignable(tazu_signable *signable) {
    if (signable == nullptr) {
        CommonRunTimeError::throwLastError();
    }
    return Signable(signable);
}

void onRequestSigned(tazu_signing_result *result, int errorCode, void *userData) {
    platform::core::guardCallback("Signer::onRequestSigned", [&] {
        // The downcast holds because signRequest starts this callback with a SignRequestCore;
        // another core type here would be undefined behavior.
        auto core = std::static_pointer_cast<SignRequestCore>(ContinuationCore<SignedRequest>::takeRetained(userData));
        core->complete(errorCode, [&] {
            if (tazu_apply_signing_result_to_http_request(core->request->rawValue(), processAllocator(), result) != 0) {
                CommonRunTimeError::throwLastError();
            }
            // The result was applied to the caller's own request, so the task returns that same
            // object, now signed.
            return core->request;
        });
    });
}

void onSigned(tazu_signing_result *result, int errorCode, void *userData) {
    platform::core::guardCallback("Signer::onSigned", [&] {
        ContinuationCore<std::string>::takeRetained(userData)->complete(errorCode, [result] {
            tazu_string *signature = nullptr;
            if (tazu_signing_result_get_property(result, g_tazu_signature_property_name, &signature) != 0) {
                CommonRunTimeError::throwLastError();
            }
            // The lookup can succeed and still leave the pointer null, so both the return code and
            // the pointer are checked.
            if (signature == nullptr) {
                throw CommonRunTimeError(CRTError(TAZU_ERROR_UNKNOWN, "The signing result holds no signature."));
            }
            return stringFromTazuString(signature);
        });
    });
}

// A signable over a request's parts that its caller lends: the C signer reads the header texts where they lie. It
// lives where its signing waits (no heap block of its own) and is never handed to tazu_signable_destroy.
struct LentSignable {
    LentSignable(
        std::string_view method,
        std::string path,
        std::span<const LentHeader> headers,
        std::shared_ptr<IStreamable> body);
    // A copy's signable.impl would still point at the old object, and so would its header list
    // when that uses none. Deleting the copy operations also rules out moves.
    LentSignable(const LentSignable &) = delete;
    LentSignable &operator=(const LentSignable &) = delete;

    tazu_signable signable{};
    // Only a view, so the caller's text must outlive the signing; the path below is owned.
    std::string_view method;
    std::string path;
    // A static list needs room for one item even when it holds none.
    tazu_signable_property_list_pair none{};
    tazu_array_list headers{};
    std::shared_ptr<IStreamCore> body;
};

// Valid for signables set up by the LentSignable constructor, which stores its own address in
// impl.
LentSignable &lentOf(const tazu_signable *signable) {
    return *static_cast<LentSignable *>(signable->impl);
}

// Answers the signer's questions about the URI and the method with cursors into the LentSignable.
// For another name it clears the output and raises an error.
int lentProperty(const tazu_signable *signable, const tazu_string *name, tazu_byte_cursor *out) {
    const LentSignable &lent = lentOf(signable);
    if (tazu_string_eq(name, g_tazu_http_uri_property_name)) {
        *out = cursorOver(lent.path);
        return 0;
    }
    if (tazu_string_eq(name, g_tazu_http_method_property_name)) {
        *out = cursorOver(lent.method);
        return 0;
    }
    *out = tazu_byte_cursor{};
    return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
}

// Headers are the one list a lent request has; a request for another list gets null and an error.
int lentPropertyList(const tazu_signable *signable, const tazu_string *name, tazu_array_list **out) {
    if (tazu_string_eq(name, g_tazu_http_headers_property_list_name)) {
        *out = &lentOf(signable).headers;
        return 0;
    }
    *out = nullptr;
    return tazu_raise_error(TAZU_ERROR_UNSUPPORTED_OPERATION);
}

int lentPayload(const tazu_signable *signable, tazu_input_stream **out) {
    LentSignable &lent = lentOf(signable);
    *out = lent.body ? lent.body->rawValue() : nullptr;
    // A request without a body is no error: the stream is null and the call still succeeds.
    return 0;
}

// The signable is its LentSignable's member.
void lentDestroy(tazu_signable * /*signable*/) {}

// Filled by position, so the functions must stay in the order of the C struct's members. The table
// holds no state and serves all lent signables.
tazu_signable_vtable lentVtable = {lentProperty, lentPropertyList, lentPayload, lentDestroy};

LentSignable::LentSignable(
    std::string_view method, std::string path, std::span<const LentHeader> headers, std::shared_ptr<IStreamable> body)
    : method(method), path(std::move(path)) {
    if (headers.empty()) {
        // Room for one item but a length of zero, so the signer sees an empty list.
        tazu_array_list_init_static(&this->headers, &none, 1, sizeof(tazu_signable_property_list_pair));
    } else {
        // A LentHeader is a pair and nothing else: the caller's list is the C list. The signer only reads it.
        static_assert(
            std::is_standard_layout_v<LentHeader> && sizeof(LentHeader) == sizeof(tazu_signable_property_list_pair));
        // Three headers give a list of length three over the caller's own array. Nothing is
        // copied, so that array must stay in place until the signing is done.
        tazu_array_list_init_static_from_initialized(
            &this->headers,
            const_cast<LentHeader *>(headers.data()),
            headers.size(),
            sizeof(tazu_signable_property_list_pair));
    }
    if (body) {
        this->body = IStreamCore::make(std::move(body));
    }
    signable.allocator = processAllocator();
    // Ties the signable to this object's address, which is why a LentSignable must stay where it
    // was built.
    signable.impl = this;
    signable.vtable = &lentVtable;
}

using AddedHeaders = std::vector<HTTPHeader>;

// What one lent signing keeps alive until the C signer completes: the header filter.
class SignHeadersCore : public ContinuationCore<AddedHeaders> {
public:
    SignHeadersCore(platform::async::Continuation<AddedHeaders> continuation, ShouldSignHeader shouldSignHeader)
        : ContinuationCore<AddedHeaders>(std::move(continuation)), shouldSignHeader(std::move(shouldSignHeader)) {}

    ShouldSignHeader shouldSignHeader;
};

// The result's headers as tazu_apply_signing_result_to_http_request adds them to a message; query parameters (which
// a signature by headers never gives) cannot be added to a request lent by its parts.
AddedHeaders addedHeaders(tazu_signing_result *result) {
    tazu_array_list *params = nullptr;
    // The pointer starts as null and is tested afterwards, so a result without this list counts as
    // having no parameters.
    tazu_signing_result_get_property_list(result, g_tazu_http_query_params_property_list_name, &params);
    if (params != nullptr && tazu_array_list_length(params) > 0) {
        throw CommonRunTimeError(
            CRTError(TAZU_ERROR_UNSUPPORTED_OPERATION, "A request signed by its headers got query parameters."));
    }
    tazu_array_list *list = nullptr;
    tazu_signing_result_get_property_list(result, g_tazu_http_headers_property_list_name, &list);
    AddedHeaders added;
    // A result without a header list gives an empty vector, not an error.
    const std::size_t count = list != nullptr ? tazu_array_list_length(list) : 0;
    added.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        tazu_signing_result_property *property = nullptr;
        tazu_array_list_get_at_ptr(list, reinterpret_cast<void **>(&property), i);
        if (property->name == nullptr || property->value == nullptr) {
            throw CommonRunTimeError(CRTError(TAZU_ERROR_INVALID_ARGUMENT));
        }
        const tazu_byte_cursor name = tazu_byte_cursor_from_string(property->name);
        const tazu_byte_cursor value = tazu_byte_cursor_from_string(property->value);
        // An empty name is refused, while an empty value is accepted.
        if (name.len == 0) {
            throw CommonRunTimeError(CRTError(TAZU_ERROR_HTTP_INVALID_HEADER_NAME));
        }
        // Copies both texts, so the returned headers do not depend on the signing result.
        added.push_back(HTTPHeader{
            std::string(reinterpret_cast<const char *>(name.ptr), name.len),
            std::string(trimmedHeaderValue(std::string_view(reinterpret_cast<const char *>(value.ptr), value.len)))});
    }
    return added;
}

void onHeadersSigned(tazu_signing_result *result, int errorCode, void *userData) {
    platform::core::guardCallback("Signer::onHeadersSigned", [&] {
        auto core = std::static_pointer_cast<SignHeadersCore>(ContinuationCore<AddedHeaders>::takeRetained(userData));
        core->complete(errorCode, [&] { return addedHeaders(result); });
    });
}

// A lent signing that the C signer completes before it returns: its answer, kept where the signing waits for it.
struct InlineSigning {
    // Set on success and on failure alike, so it tells whether the callback ran, not whether the
    // signing worked.
    bool completed = false;
    AddedHeaders added;
    std::exception_ptr failure;
};

void onHeadersSignedInline(tazu_signing_result *result, int errorCode, void *userData) {
    platform::core::guardCallback("Signer::onHeadersSignedInline", [&] {
        // The user data is a plain pointer to the waiting coroutine's InlineSigning, so there is
        // no reference to take back.
        auto &signing = *static_cast<InlineSigning *>(userData);
        signing.completed = true;
        try {
            if (errorCode != 0) {
                throw CommonRunTimeError(CRTError(errorCode));
            }
            signing.added = addedHeaders(result);
        } catch (...) {
            // Stored so that signRequestHeaders can rethrow it once the C call has returned; an
            // exception must not unwind through C frames.
            signing.failure = std::current_exception();
        }
    });
}

// The "signature" of a chunk, event or trailer signable, which lives until the signer is done. The C signer takes
// these only with the credentials given: a provider's are fetched first.
Task<std::string> signature(SigningConfig config, const tazu_signable *signable) {
    // Credentials already in the configuration win, and the provider is then not asked. The
    // configuration is taken by value because the fetched credentials are written into it.
    if (!config.credentials && config.credentialsProvider) {
        config.credentials = co_await config.credentialsProvider->getCredentials();
    }
    // Both config and the caller's signable must last until onSigned runs; config does so as a
    // parameter in this coroutine's frame.
    co_return co_await awaitCCompletion<std::string>([&](void *userData) {
        return config.withCStruct([&](const tazu_signing_config_tazu &raw) {
            return tazu_sign_request_tazu(processAllocator(), signable, &raw, onSigned, userData);
        });
    });
}

Task<std::string> signBytes(std::vector<std::uint8_t> bytes, std::string previousSignature, SigningConfig config) {
    CommonRuntimeKit::initialize();
    // The signable holds the stream through its C references.
    std::shared_ptr<IStreamCore> stream = IStreamCore::make(std::make_shared<ByteBuffer>(std::move(bytes)));
    // The cursor points into previousSignature, which stays alive as a parameter of this
    // coroutine.
    Signable signable =
        checkedSignable(tazu_signable_new_chunk(processAllocator(), stream->rawValue(), cursorOver(previousSignature)));
    stream.reset();
    co_return co_await signature(std::move(config), signable.get());
}

} // namespace

Task<SignedRequest> Signer::signRequest(SignedRequest request, SigningConfig config) {
    // Signing may come before anything else has brought the C libraries up (a signer used before any client).
    CommonRuntimeKit::initialize();
    if (!request) {
        throw CommonRunTimeError(CRTError(TAZU_ERROR_INVALID_ARGUMENT, "There is no request to sign."));
    }
    // The signable works on the request's C message; the request parameter keeps that message
    // alive while the signing runs.
    Signable signable = checkedSignable(tazu_signable_new_http_request(processAllocator(), request->rawValue()));
    co_return co_await awaitCCompletion<SignedRequest, SignRequestCore>(
        [&](void *userData) {
            // Peeking leaves the retained reference in place for onRequestSigned to take.
            auto &core = static_cast<SignRequestCore &>(ContinuationCore<SignedRequest>::peek(userData));
            // Points at the core's copy of the filter, which lives until the signing completes.
            // Null means no filter, and the C struct then gets no filter callback.
            void *filter = core.shouldSignHeader ? &core.shouldSignHeader : nullptr;
            return config.withCStruct(filter, [&](const tazu_signing_config_tazu &raw) {
                return tazu_sign_request_tazu(processAllocator(), signable.get(), &raw, onRequestSigned, userData);
            });
        },
        request,
        config.shouldSignHeader);
}

Task<std::vector<HTTPHeader>> Signer::signRequestHeaders(
    std::string_view method,
    std::string path,
    std::span<const LentHeader> headers,
    std::shared_ptr<IStreamable> body,
    SigningConfig config) {
    CommonRuntimeKit::initialize();
    // Lives in the coroutine frame, so its address stays the same while the task is suspended. The
    // method and header views still refer to the caller's memory, which must last until the task
    // finishes.
    LentSignable lent(method, std::move(path), headers, std::move(body));
    const tazu_signable *signable = &lent.signable;
    // With the configuration's credentials the C signer completes before it returns: on a thread that runs one of
    // our executors the awaiter would go on right there, so the signing is done inline, without a continuation.
    if (config.credentials && platform::async::currentExecutor() != nullptr) {
        InlineSigning signing;
        // The configuration's own filter is enough here, because the signer is done with it before
        // this block ends.
        void *filter = config.shouldSignHeader ? &config.shouldSignHeader : nullptr;
        const int result = config.withCStruct(filter, [&](const tazu_signing_config_tazu &raw) {
            return tazu_sign_request_tazu(processAllocator(), signable, &raw, onHeadersSignedInline, &signing);
        });
        // No callback and an error code means the signer refused to start, so the last C error is
        // thrown. No callback and a zero code is fatal: a later callback would write to a signing
        // object that is gone.
        if (!signing.completed) {
            if (result != 0) {
                CommonRunTimeError::throwLastError();
            }
            platform::logging::fatalError("The C signer returned before completing a signing with credentials");
        }
        // Once the callback has run, its stored failure decides the outcome and the call's return
        // code is not looked at.
        if (signing.failure) {
            std::rethrow_exception(signing.failure);
        }
        co_return std::move(signing.added);
    }
    // Taken when the credentials must still come from a provider, or when the current thread runs
    // no executor. The core then carries its own copy of the filter.
    co_return co_await awaitCCompletion<AddedHeaders, SignHeadersCore>(
        [&](void *userData) {
            auto &core = static_cast<SignHeadersCore &>(ContinuationCore<AddedHeaders>::peek(userData));
            void *filter = core.shouldSignHeader ? &core.shouldSignHeader : nullptr;
            return config.withCStruct(filter, [&](const tazu_signing_config_tazu &raw) {
                return tazu_sign_request_tazu(processAllocator(), signable, &raw, onHeadersSigned, userData);
            });
        },
        config.shouldSignHeader);
}

Task<std::string>
Signer::signChunk(std::vector<std::uint8_t> chunk, std::string previousSignature, SigningConfig config) {
    return signBytes(std::move(chunk), std::move(previousSignature), std::move(config));
}

Task<std::string>
Signer::signEvent(std::vector<std::uint8_t> event, std::string previousSignature, SigningConfig config) {
    // Checked before anything is built, so a configuration for another signature type fails
    // without reaching the signer.
    if (config.signatureType != SignatureType::requestEvent) {
        throw CommonRunTimeError(CRTError(TAZU_AUTH_SIGNING_MISMATCHED_CONFIGURATION));
    }
    co_return co_await signBytes(std::move(event), std::move(previousSignature), std::move(config));
}

Task<std::string>
Signer::signTrailerHeaders(std::vector<HTTPHeader> headers, std::string previousSignature, SigningConfig config) {
    CommonRuntimeKit::initialize();
    // All names are checked before the C list exists, because a throw after its creation would
    // skip the release below.
    for (const HTTPHeader &header : headers) {
        if (header.name.empty()) {
            throw CommonRunTimeError(CRTError(TAZU_ERROR_HTTP_INVALID_HEADER_NAME, "A trailing header has no name."));
        }
    }
    tazu_http_headers *list = tazu_http_headers_new(processAllocator());
    for (const HTTPHeader &header : headers) {
        const tazu_http_header raw = header.cValue();
        if (tazu_http_headers_add_header(list, &raw) != 0) {
            int code = tazu_last_error();
            // A header that cannot be added ends the process instead of throwing, so no signature
            // is made over an incomplete list.
            platform::logging::fatalError(
                "Unable to add header due to error code: " + std::to_string(code) + " message:" + tazu_error_str(code));
        }
    }
    // The signable holds the list through a reference of its own.
    tazu_signable *raw = tazu_signable_new_trailing_headers(processAllocator(), list, cursorOver(previousSignature));
    tazu_http_headers_release(list);
    Signable signable = checkedSignable(raw);
    co_return co_await signature(std::move(config), signable.get());
}

} // namespace runtimekit
