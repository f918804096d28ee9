#pragma once

// What the auth tests share: awaiting a call that must fail with one ClientError, and a bearer identity.

#include "clientruntime/ClientError.h"

#include "platform/async/SyncWait.h"

#include <gtest/gtest.h>

#include <string>

namespace clientruntime::authtestsupport {

// The ClientError case and message |task| fails with; a failure of the test when it does not fail so.
template <typename T>
void expectClientError(platform::async::Task<T> task, ClientError::Case wantCase, const std::string &wantMessage) {
    try {
        (void)platform::async::syncWait(std::move(task));
        ADD_FAILURE() << "no failure; wanted \"" << wantMessage << "\"";
    } catch (const ClientError &error) {
        EXPECT_EQ(error.errorCase(), wantCase) << error.message();
        EXPECT_EQ(error.message(), wantMessage);
    }
}

template <typename Call> void expectClientErrorOf(Call &&call, ClientError::Case wantCase, const std::string &want) {
    try {
        call();
        ADD_FAILURE() << "no failure; wanted \"" << want << "\"";
    } catch (const ClientError &error) {
        EXPECT_EQ(error.errorCase(), wantCase) << error.message();
        EXPECT_EQ(error.message(), want);
    }
}

} // namespace clientruntime::authtestsupport
