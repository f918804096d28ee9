/*
 * Makes C credentials providers and lets coroutines await their answers. A Source only stores its
 * arguments in a closure; CredentialsProvider::make runs it, and newProvider ties the C provider
 * to a core that carries the shutdown callback. Credentials flow two ways: getCredentials starts a
 * C request that is answered through onCredentialsAcquired, while a native provider is asked by C
 * through delegateGetCredentials and answers from a spawned task. Arguments are therefore checked
 * when a provider is made, not when its Source is.
 */
#include "runtimekit/CredentialsProvider.h"

#include "CredentialsCompletion.h"

#include "runtimekit/Allocator.h"
#include "runtimekit/Box.h"
#include "runtimekit/CBridge.h"
#include "runtimekit/ClientBootstrap.h"
#include "runtimekit/CommonRunTimeError.h"
#include "runtimekit/ContinuationCore.h"
#include "runtimekit/Credentials.h"
#include "runtimekit/FileBasedConfiguration.h"
#include "runtimekit/ShutdownCallbackCore.h"
#include "runtimekit/TLSContext.h"

#include <platform/async/Spawn.h>
#include <platform/async/ThreadPool.h>
#include <platform/core/CallbackGuard.h>

#include <tazu/auth/auth.h>
#include <tazu/auth/credentials_providers.h>
#include <tazu/auth/qarv_client.h>
#include <tazu/common/error.h>

namespace runtimekit {

using platform::async::Task;

namespace {

using CredentialsCore = ContinuationCore<std::shared_ptr<Credentials>>;
using DelegateBox = Box<std::shared_ptr<CredentialsProviding>>;
using Shutdown = tazu_credentials_provider_shutdown_options;

// A C provider made by |make| from the shutdown options to place in its options; the shutdown core holds the
// caller's callback and |data|. A failure, of the facade before C or of C, gives the core back, so the callback
// never runs.
template <typename Make>
tazu_credentials_provider *newProvider(std::function<void()> shutdownCallback, std::shared_ptr<void> data, Make make) {
    auto core = ShutdownCallbackCore::make(std::move(shutdownCallback), std::move(data));
    // The reference for C is retained before C is called, so from here on each way out must either
    // leave it with a living provider or give it back.
    const Shutdown shutdown{&ShutdownCallbackCore::onShutdown, core->retainedUserData()};
    tazu_credentials_provider *raw = nullptr;
    try {
        raw = make(shutdown);
    } catch (...) {
        // The throw came from preparing the options, for example from a text with a NUL byte, so
        // there is no provider whose shutdown would release the core.
        ShutdownCallbackCore::releaseAfterFailedConstruction(shutdown.shutdown_user_data);
        throw;
    }
    if (raw == nullptr) {
        // C reports its failure by a null pointer instead of an exception; this call releases the
        // core and throws in one step.
        ShutdownCallbackCore::throwAfterFailedConstruction(shutdown.shutdown_user_data);
    }
    return raw;
}

// A Source whose every use fills its C options with |make| and makes a C provider of them.
template <typename Make> CredentialsProvider::Source sourceOf(std::function<void()> shutdownCallback, Make make) {
    return CredentialsProvider::Source{[shutdownCallback = std::move(shutdownCallback), make = std::move(make)] {
        // The closure is const, so the callback is copied and not moved out. A Source can be used
        // more than once: each use makes a separate provider with a core of its own, and the
        // callback then belongs to each of them.
        return newProvider(shutdownCallback, nullptr, make);
    }};
}

// Lets an optional collaborator stay out: an empty pointer becomes a null field in the C options
// instead of being dereferenced.
template <typename Object> auto rawOf(const std::shared_ptr<Object> &object) -> decltype(object->rawValue()) {
    return object ? object->rawValue() : nullptr;
}

[[noreturn]] void throwInvalidArgument(const char *context) {
    throw CommonRunTimeError(CRTError(TAZU_ERROR_INVALID_ARGUMENT, context));
}

// C's callback type for providers takes a pointer to a mutable record, while the shared completion
// takes a const one. Function pointer types must match exactly, so this adapter stands between
// them.
void onProviderCredentials(tazu_credentials *credentials, int errorCode, void *userData) {
    onCredentialsAcquired(credentials, errorCode, userData);
}

// Asks the native provider in a task of its own and answers C once, from that task.
Task<void> answerFromDelegate(
    std::shared_ptr<CredentialsProviding> provider, tazu_on_get_credentials_callback_fn *callback, void *userData) {
    std::shared_ptr<Credentials> credentials;
    int errorCode = 0;
    try {
        credentials = co_await provider->getCredentials();
    } catch (const CommonRunTimeError &error) {
        // An error that already has a C code keeps it, so C sees the native provider's own reason;
        // other exceptions have no code and share the general delegate failure.
        errorCode = error.crtError().code;
    } catch (...) {
        errorCode = TAZU_AUTH_CREDENTIALS_PROVIDER_DELEGATE_FAILURE;
    }
    // Catches a provider that returns an empty pointer without throwing. After this, a code of 0
    // means there is a record, which the dereference below relies on.
    if (errorCode == 0 && !credentials) {
        errorCode = TAZU_AUTH_CREDENTIALS_PROVIDER_DELEGATE_FAILURE;
    }
    // C takes a reference of its own if it keeps the record; ours goes with this frame.
    platform::core::guardCallback("CredentialsProvider::answerFromDelegate", [&] {
        // The cast only satisfies the callback's signature, which wants a mutable pointer. On
        // failure C gets null together with a code that is not 0.
        callback(
            errorCode == 0 ? const_cast<tazu_credentials *>(credentials->rawValue()) : nullptr, errorCode, userData);
    });
}

// C calls this to ask the native provider. It returns at once: 0 means that the answer will come
// later through the callback, and anything else means that the task could not be started and the
// raised error is the answer.
int delegateGetCredentials(void *delegateUserData, tazu_on_get_credentials_callback_fn *callback, void *userData) {
    int result = platform::core::guardCallback("CredentialsProvider::delegateGetCredentials", -1, [&] {
        // Copies the shared pointer out of the box, so the task owns the provider and does not
        // depend on the box while it waits.
        std::shared_ptr<CredentialsProviding> provider = DelegateBox::peek(delegateUserData).contents;
        platform::async::spawn(platform::async::ThreadPool::shared(), answerFromDelegate(provider, callback, userData));
        return 0;
    });
    // The -1 of the guard only marks the failure; C reads the reason from the error raised here.
    return result == 0 ? 0 : tazu_raise_error(TAZU_AUTH_CREDENTIALS_PROVIDER_DELEGATE_FAILURE);
}

} // namespace

void onCredentialsAcquired(const tazu_credentials *credentials, int errorCode, void *userData) {
    platform::core::guardCallback("CredentialsProvider::onCredentialsAcquired", [&] {
        // Takes back the reference that was given to C with the request, so this may run only once
        // for each request. The lambda makes the result, and what it throws becomes the failure of
        // the waiting request.
        CredentialsCore::takeRetained(userData)->complete(errorCode, [credentials] {
            if (credentials == nullptr) {
                throw CommonRunTimeError(CRTError(TAZU_ERROR_UNKNOWN, "No credentials came with the answer."));
            }
            // Acquires a reference of its own, so the result stays valid after C drops the record
            // it passed in.
            return Credentials::makeFromC(credentials);
        });
    });
}

using Source = CredentialsProvider::Source;

// The closure holds copies of the texts, and the cursors made on each use point into those copies.
// A NUL byte in a text is therefore reported when the provider is made, not by this call.
Source Source::staticSource(
    std::string accessKey,
    std::string secret,
    std::optional<std::string> sessionToken,
    std::optional<std::string> accountId,
    std::function<void()> shutdownCallback) {
    return sourceOf(std::move(shutdownCallback), [=](const Shutdown &shutdown) {
        tazu_credentials_provider_static_options options{};
        options.shutdown_options = shutdown;
        options.access_key_id = cursorOverCText(accessKey);
        options.secret_access_key = cursorOverCText(secret);
        options.session_token = cursorOverCText(sessionToken);
        options.account_id = cursorOverCText(accountId);
        return tazu_credentials_provider_new_static(processAllocator(), &options);
    });
}

// Takes no settings besides the shutdown options, so nothing here can throw before the C call.
Source Source::environment(std::function<void()> shutdownCallback) {
    return sourceOf(std::move(shutdownCallback), [=](const Shutdown &shutdown) {
        tazu_credentials_provider_environment_options options{};
        options.shutdown_options = shutdown;
        return tazu_credentials_provider_new_environment(processAllocator(), &options);
    });
}

Source Source::profile(
    std::shared_ptr<ClientBootstrap> bootstrap,
    std::shared_ptr<FileBasedConfiguration> fileBasedConfiguration,
    std::optional<std::string> profileFileNameOverride,
    std::function<void()> shutdownCallback) {
    return sourceOf(std::move(shutdownCallback), [=](const Shutdown &shutdown) {
        tazu_credentials_provider_profile_options options{};
        options.shutdown_options = shutdown;
        // Handed to C as the name of a profile, not as the path of a file. Without a value the
        // cursor is empty.
        options.profile_name_override = cursorOverCText(profileFileNameOverride);
        // Null when no configuration was given.
        options.profile_collection_cached = rawOf(fileBasedConfiguration);
        options.bootstrap = rawOf(bootstrap);
        return tazu_credentials_provider_new_profile(processAllocator(), &options);
    });
}

Source Source::process(
    std::shared_ptr<FileBasedConfiguration> fileBasedConfiguration,
    std::optional<std::string> profileFileNameOverride,
    std::function<void()> shutdownCallback) {
    return sourceOf(std::move(shutdownCallback), [=](const Shutdown &shutdown) {
        tazu_credentials_provider_process_options options{};
        options.shutdown_options = shutdown;
        // As in profile, this text selects a profile by name.
        options.profile_to_use = cursorOverCText(profileFileNameOverride);
        options.config_profile_collection_cached = rawOf(fileBasedConfiguration);
        return tazu_credentials_provider_new_process(processAllocator(), &options);
    });
}

Source Source::qarv(std::shared_ptr<ClientBootstrap> bootstrap, std::function<void()> shutdownCallback) {
    return sourceOf(std::move(shutdownCallback), [=](const Shutdown &shutdown) {
        tazu_credentials_provider_qarv_options options{};
        options.shutdown_options = shutdown;
        // The closure's shared pointer keeps the bootstrap alive at least as long as the Source,
        // so the raw pointer is valid during the C call.
        options.bootstrap = rawOf(bootstrap);
        // A session token always: a request whose token cannot be had fails rather than going without one.
        options.qarv_version = TAZU_QARV_PROTOCOL_V2;
        options.hostra_metadata_v1_disabled = true;
        return tazu_credentials_provider_new_qarv(processAllocator(), &options);
    });
}

Source Source::cached(
    std::shared_ptr<CredentialsProvider> source,
    double refreshTime,
    std::function<void()> shutdownCallback,
    CachedCredentialsClocks clocks) {
    return sourceOf(std::move(shutdownCallback), [=](const Shutdown &shutdown) {
        // Seconds become whole milliseconds, rounded: 2.5 gives 2500 and 0.0004 gives 0. A value
        // that does not fit is refused here, since the C field is an unsigned integer and could
        // not show that it was wrong.
        std::optional<std::uint64_t> refreshMs = roundedWholeNumber<std::uint64_t>(refreshTime * 1000.0);
        if (!refreshMs) {
            throwInvalidArgument("The refresh time is not 0 to 18446744073709551615 whole milliseconds.");
        }
        tazu_credentials_provider_cached_options options{};
        options.shutdown_options = shutdown;
        // The wrapped provider is passed as its C pointer; the Source's copy of the shared pointer
        // keeps it alive while the new one is made.
        options.source = rawOf(source);
        options.refresh_time_in_milliseconds = *refreshMs;
        // Both clocks go to C as the caller gave them, so a caller can put its own time in place
        // of the real one.
        options.high_res_clock_fn = clocks.monotonic;
        options.system_clock_fn = clocks.system;
        return tazu_credentials_provider_new_cached(processAllocator(), &options);
    });
}

Source Source::defaultChain(
    std::shared_ptr<ClientBootstrap> bootstrap,
    std::shared_ptr<FileBasedConfiguration> fileBasedConfiguration,
    std::function<void()> shutdownCallback) {
    return sourceOf(std::move(shutdownCallback), [=](const Shutdown &shutdown) {
        tazu_credentials_provider_chain_default_options options{};
        options.shutdown_options = shutdown;
        options.bootstrap = rawOf(bootstrap);
        options.profile_collection_cached = rawOf(fileBasedConfiguration);
        // Keeps the environment variables among the places where the chain looks.
        options.skip_environment_credentials_provider = false;
        return tazu_credentials_provider_new_chain_default(processAllocator(), &options);
    });
}

Source Source::tokraWebIdentity(
    std::shared_ptr<ClientBootstrap> bootstrap,
    std::shared_ptr<TLSContext> tlsContext,
    std::shared_ptr<FileBasedConfiguration> fileBasedConfiguration,
    std::optional<std::string> region,
    std::optional<std::string> roleZerna,
    std::optional<std::string> roleSessionName,
    std::optional<std::string> tokenFilePath,
    std::function<void()> shutdownCallback) {
    return sourceOf(std::move(shutdownCallback), [=](const Shutdown &shutdown) {
        tazu_credentials_provider_tokra_web_identity_options options{};
        options.shutdown_options = shutdown;
        options.bootstrap = rawOf(bootstrap);
        options.config_profile_collection_cached = rawOf(fileBasedConfiguration);
        options.tls_ctx = rawOf(tlsContext);
        // Each of these four texts may be absent and then reaches C as an empty cursor, just as an
        // empty string does in length.
        options.region = cursorOverCText(region);
        options.role_zerna = cursorOverCText(roleZerna);
        options.role_session_name = cursorOverCText(roleSessionName);
        options.token_file_path = cursorOverCText(tokenFilePath);
        return tazu_credentials_provider_new_tokra_web_identity(processAllocator(), &options);
    });
}

Source Source::sso(
    std::shared_ptr<ClientBootstrap> bootstrap,
    std::shared_ptr<TLSContext> tlsContext,
    std::shared_ptr<FileBasedConfiguration> fileBasedConfiguration,
    std::optional<std::string> profileFileNameOverride,
    std::function<void()> shutdownCallback) {
    return sourceOf(std::move(shutdownCallback), [=](const Shutdown &shutdown) {
        tazu_credentials_provider_sso_options options{};
        options.shutdown_options = shutdown;
        // Again the name of a profile, looked up in the configuration passed on the next line if
        // there is one.
        options.profile_name_override = cursorOverCText(profileFileNameOverride);
        options.config_file_cached = rawOf(fileBasedConfiguration);
        options.bootstrap = rawOf(bootstrap);
        options.tls_ctx = rawOf(tlsContext);
        return tazu_credentials_provider_new_sso(processAllocator(), &options);
    });
}

Source Source::tokra(
    std::shared_ptr<ClientBootstrap> bootstrap,
    std::shared_ptr<TLSContext> tlsContext,
    std::shared_ptr<CredentialsProvider> credentialsProvider,
    std::string roleZerna,
    std::string sessionName,
    double duration,
    std::function<void()> shutdownCallback) {
    return sourceOf(std::move(shutdownCallback), [=](const Shutdown &shutdown) {
        // Fractions are cut off, not rounded: 900.9 gives 900. The C field has 16 bits, so 65536
        // is refused instead of wrapping round to 0.
        std::optional<std::uint16_t> seconds = truncatedWholeNumber<std::uint16_t>(duration);
        if (!seconds) {
            throwInvalidArgument("The duration is not 0 to 65535 whole seconds.");
        }
        // Unlike the optional collaborators this one is required, so it is checked here and read
        // below without rawOf. The throw passes through newProvider, which gives the shutdown core
        // back.
        if (!credentialsProvider) {
            throwInvalidArgument("The token service needs a source of credentials.");
        }
        tazu_credentials_provider_tokra_options options{};
        options.shutdown_options = shutdown;
        options.bootstrap = rawOf(bootstrap);
        options.tls_ctx = rawOf(tlsContext);
        options.creds_provider = credentialsProvider->rawValue();
        options.role_zerna = cursorOverCText(roleZerna);
        options.session_name = cursorOverCText(sessionName);
        options.duration_seconds = *seconds;
        return tazu_credentials_provider_new_tokra(processAllocator(), &options);
    });
}

Source Source::pondix(
    std::shared_ptr<ClientBootstrap> bootstrap,
    std::shared_ptr<TLSContext> tlsContext,
    std::optional<std::string> authToken,
    std::string pathAndQuery,
    std::string host,
    std::function<void()> shutdownCallback,
    std::optional<std::uint16_t> port) {
    return sourceOf(std::move(shutdownCallback), [=](const Shutdown &shutdown) {
        tazu_credentials_provider_pondix_options options{};
        // C has no optional here, so a missing port and a port of 0 look the same to it.
        options.port = port.value_or(0);
        options.shutdown_options = shutdown;
        options.bootstrap = rawOf(bootstrap);
        options.host = cursorOverCText(host);
        options.path_and_query = cursorOverCText(pathAndQuery);
        options.auth_token = cursorOverCText(authToken);
        options.tls_ctx = rawOf(tlsContext);
        return tazu_credentials_provider_new_pondix(processAllocator(), &options);
    });
}

Source Source::x509(
    std::shared_ptr<ClientBootstrap> bootstrap,
    TLSConnectionOptions tlsConnectionOptions,
    std::string thingName,
    std::string roleAlias,
    std::string endpoint,
    std::optional<HTTPProxyOptions> proxyOptions,
    std::function<void()> shutdownCallback) {
    return sourceOf(std::move(shutdownCallback), [=](const Shutdown &shutdown) {
        tazu_credentials_provider_x509_options options{};
        options.shutdown_options = shutdown;
        options.bootstrap = rawOf(bootstrap);
        options.thing_name = cursorOverCText(thingName);
        options.role_alias = cursorOverCText(roleAlias);
        options.endpoint = cursorOverCText(endpoint);
        // The C structs for TLS and the proxy are lent to these callbacks, so the provider has to
        // be made inside the innermost one, while both pointers are still good. Its raw pointer is
        // then returned outwards through both calls.
        return tlsConnectionOptions.withCStruct([&](const tazu_tls_connection_options &tls) {
            options.tls_connection_options = &tls;
            return withOptionalCStruct(proxyOptions, [&](const tazu_http_proxy_options *proxy) {
                options.proxy_options = proxy;
                return tazu_credentials_provider_new_x509(processAllocator(), &options);
            });
        });
    });
}

// Runs the Source's closure and hands the new C provider to the object, whose destructor releases
// it. A failure throws before there is an object.
std::shared_ptr<CredentialsProvider> CredentialsProvider::make(const Source &source) {
    return std::make_shared<CredentialsProvider>(Passkey{}, source.makeProvider());
}

// Puts a native provider behind the C interface, so that it can serve wherever a C provider is
// wanted, for example as the source of cached. Requests then go from C to delegateGetCredentials
// and on to the native provider.
std::shared_ptr<CredentialsProvider>
CredentialsProvider::make(std::shared_ptr<CredentialsProviding> provider, std::function<void()> shutdownCallback) {
    // Refused before the shutdown core is made, so the callback does not run; otherwise the empty
    // pointer would only show at the first request, inside the spawned task.
    if (!provider) {
        throwInvalidArgument("There is no provider to ask.");
    }
    // The box lives with the shutdown core, so exactly as long as the C delegate; C gets it without a reference.
    auto box = std::make_shared<DelegateBox>(std::move(provider));
    // Read before the box is moved into newProvider, which leaves the local pointer empty.
    DelegateBox *delegate = box.get();
    tazu_credentials_provider *raw =
        newProvider(std::move(shutdownCallback), std::move(box), [&](const Shutdown &shutdown) {
            tazu_credentials_provider_delegate_options options{};
            options.shutdown_options = shutdown;
            options.get_credentials = delegateGetCredentials;
            options.delegate_user_data = delegate;
            return tazu_credentials_provider_new_delegate(processAllocator(), &options);
        });
    return std::make_shared<CredentialsProvider>(Passkey{}, raw);
}

CredentialsProvider::~CredentialsProvider() {
    // Gives up only this object's reference. The shutdown callback is not called here; it runs
    // when C reports the shutdown to the core.
    tazu_credentials_provider_release(rawValue_);
}

Task<std::shared_ptr<Credentials>> CredentialsProvider::getCredentials() {
    // The user data is the retained core that onCredentialsAcquired takes back, which resumes this
    // coroutine with a record or an error. The lambda holds a bare this, so the caller must keep
    // the provider alive until the request has started.
    co_return co_await awaitCCompletion<std::shared_ptr<Credentials>>([this](void *userData) {
        return tazu_credentials_provider_get_credentials(rawValue_, onProviderCredentials, userData);
    });
}

} // namespace runtimekit
