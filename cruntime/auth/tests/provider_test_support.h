/*
 * Gives the provider tests two hand-driven ends of a credentials request. ManualSource plugs a
 * delegate provider into its own get(), which parks each caller's callback until the test calls
 * answer(), or fails at once with a chosen error. Answer is the receiving end: its static callback
 * copies the credential fields into strings and then signals, so the values stay readable after
 * the credentials are released.
 */
#pragma once

// Providers the tests drive by hand, and a record of what a caller was told.

#include <tazu/auth/credentials_providers.h>

#include "auth_test_support.h"
#include "io_test_support.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace authtest {

// What one get_credentials caller heard: every answer is counted, so a second one shows.
struct Answer {
    std::mutex mutex;
    std::atomic<int> count{0};
    int error = -1;
    std::string accessKeyId;
    std::string secret;
    std::string sessionToken;
    std::string accountId;
    uint64_t expiration = 0;
    iotest::Signal done;

    static void callback(tazu_credentials *credentials, int error, void *ud) {
        auto *self = static_cast<Answer *>(ud);
        {
            std::lock_guard<std::mutex> lock(self->mutex);
            self->error = error;
            // Null credentials leave the strings empty, so ok() is false even when the error is 0.
            if (credentials != nullptr) {
                self->accessKeyId = str(tazu_credentials_get_access_key_id(credentials));
                self->secret = str(tazu_credentials_get_secret_access_key(credentials));
                self->sessionToken = str(tazu_credentials_get_session_token(credentials));
                self->accountId = str(tazu_credentials_get_account_id(credentials));
                self->expiration = tazu_credentials_get_expiration_timepoint_seconds(credentials);
            }
        }
        // The count goes up before the signal, so a thread woken by wait() sees both the stored
        // fields and the new count.
        self->count++;
        self->done.set();
    }
    bool wait() { return done.wait(std::chrono::milliseconds(20000)); }
    bool ok() { return error == 0 && !accessKeyId.empty(); }
};

// A source whose answers the test gives: each call is parked until answer(), or refused at once (-1) while
// |refuseWith| is set.
struct ManualSource {
    struct Parked {
        tazu_on_get_credentials_callback_fn *callback;
        void *user_data;
    };
    std::mutex mutex;
    std::vector<Parked> parked;
    std::atomic<int> calls{0};
    int refuseWith = 0;
    std::atomic<int> shutdowns{0};
    tazu_credentials_provider *provider = nullptr;

    ManualSource() {
        tazu_credentials_provider_delegate_options options{};
        options.get_credentials = get;
        options.delegate_user_data = this;
        // The provider keeps a raw pointer to this object for both hooks, so the object has to
        // outlive the provider until the shutdown hook has run.
        options.shutdown_options = {[](void *ud) { static_cast<ManualSource *>(ud)->shutdowns++; }, this};
        provider = tazu_credentials_provider_new_delegate(tazu_default_allocator(), &options);
    }
    static int get(void *ud, tazu_on_get_credentials_callback_fn callback, void *callback_ud) {
        auto *self = static_cast<ManualSource *>(ud);
        self->calls++;
        // Refusing comes before parking: the callback is not stored, so a later answer() cannot
        // reach a caller that already got -1.
        if (self->refuseWith != 0)
            return tazu_raise_error(self->refuseWith);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->parked.push_back({callback, callback_ud});
        return 0;
    }
    // Answers every parked call with these credentials (none when |akid| is empty).
    void answer(const std::string &akid, uint64_t expiration, int error = 0) {
        std::vector<Parked> now;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // The list is emptied under the lock but the callbacks run outside it. A callback that
            // asks again can then park without deadlocking, and waits for the next answer().
            now.swap(parked);
        }
        tazu_credentials *credentials =
            akid.empty()
                ? nullptr
                : tazu_credentials_new(
                      tazu_default_allocator(), cursor(akid), cursor("secret-" + akid), cursor(""), expiration);
        for (auto &p : now)
            p.callback(credentials, error, p.user_data);
        tazu_credentials_release(credentials);
    }
    size_t parkedCount() {
        std::lock_guard<std::mutex> lock(mutex);
        return parked.size();
    }
};

} // namespace authtest
