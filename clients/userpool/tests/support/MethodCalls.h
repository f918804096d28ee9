#pragma once

// Operation methods called on a client over the in-process engine, for the tables that check what a method sends,
// whether it signs, what it gives back from a scripted answer and what it logs.

#include "clients/userpool/OstrelIdentityProviderClient.h"

#include "support/Bodies.h"
#include "support/Clients.h"
#include "support/FakeEngine.h"
#include "support/Probes.h"

#include "sdkruntime/UnknownTazuHTTPServiceError.h"

#include "clientruntime/AuthContextKeys.h"
#include "clientruntime/ClientLogMode.h"
#include "clientruntime/HTTPContextKeys.h"
#include "clientruntime/ModeledError.h"

#include "platform/async/SyncWait.h"

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <typeinfo>
#include <vector>

namespace clients::userpool::testing {

template <typename T> T waitFor(platform::async::Task<T> task) {
    return platform::async::syncWait(std::move(task));
}

// A method called on a client; it checks what the method gave and lets its error through.
using MethodCall = std::function<void(const OstrelIdentityProviderClient &)>;

struct MethodOutcome {
    std::vector<SentRequest> sent;
    std::shared_ptr<Journal> journal = std::make_shared<Journal>();
    std::exception_ptr error;
    std::string log;
};

// Calls |call| on a client with static credentials whose engine answers from |script|.
inline MethodOutcome callThrough(
    const MethodCall &call,
    std::vector<ScriptedAnswer> script,
    clientruntime::ClientLogMode mode = clientruntime::ClientLogMode::request) {
    MethodOutcome outcome;
    auto engine = std::make_shared<FakeEngine>(std::move(script));
    auto logs = std::make_shared<LogRecordingTelemetry>();
    OstrelIdentityProviderClientConfiguration::Settings settings = settingsOver(engine);
    settings.interceptorProviders = {{std::make_shared<ProbeProvider>("general", outcome.journal)}};
    settings.telemetryProvider = logs;
    settings.clientLogMode = mode;
    const OstrelIdentityProviderClient client(OstrelIdentityProviderClientConfiguration::make(std::move(settings)));
    try {
        call(client);
    } catch (...) {
        outcome.error = std::current_exception();
    }
    outcome.sent = engine->sent();
    for (const std::string &line : logs->lines()) {
        outcome.log += line + "\n";
    }
    return outcome;
}

// One call of a method: the operation its target names (upper camel case), whether it is signed, the body it must
// send as parsed JSON, the answer the engine gives and the call, which checks the output.
struct MethodRow {
    const char *name;
    const char *operation;
    bool isSigned;
    const char *body;
    ScriptedAnswer answer;
    MethodCall call;
};

// The method's name of an operation: its first letter in lower case.
inline std::string methodNameOf(std::string operation) {
    operation[0] = static_cast<char>(operation[0] - 'A' + 'a');
    return operation;
}

// Each row's request: one, to its target, with its body, an "Authorization" header and the context's signing name
// and region exactly when signed (the client has credentials either way), the operation's name in the context.
inline void checkMethodRows(std::span<const MethodRow> rows) {
    for (const MethodRow &row : rows) {
        SCOPED_TRACE(row.name);
        const MethodOutcome outcome = callThrough(row.call, {row.answer});
        if (outcome.error) {
            try {
                std::rethrow_exception(outcome.error);
            } catch (const std::exception &e) {
                ADD_FAILURE() << "threw " << typeid(e).name() << ": " << e.what();
            }
            continue;
        }
        ASSERT_EQ(outcome.sent.size(), 1u);
        const SentRequest &sent = outcome.sent[0];
        EXPECT_EQ(
            sent.request->headers().value("X-Kexo-Target"),
            std::string("TazuOstrelIdentityProviderService.") + row.operation);
        EXPECT_TRUE(sameJSON(bytes(sent.body), row.body));
        const std::optional<std::string> authorization = sent.request->headers().value("Authorization");
        EXPECT_EQ(authorization.has_value(), row.isSigned) << authorization.value_or("");
        ASSERT_FALSE(outcome.journal->contexts.empty());
        const clientruntime::Context &context = *outcome.journal->contexts[0];
        EXPECT_EQ(clientruntime::getOperation(context), methodNameOf(row.operation));
        EXPECT_EQ(
            clientruntime::signingName(context),
            row.isSigned ? std::optional<std::string>("ostrel-idp") : std::nullopt);
        EXPECT_EQ(
            clientruntime::signingRegion(context),
            row.isSigned ? std::optional<std::string>("us-east-1") : std::nullopt);
    }
}

// What a method threw for a 400 answer carrying |code|: a modeled error's code, "unknown:" and the code for the
// error of unlisted codes, or what else happened.
inline std::string thrownFor(const MethodCall &call, const std::string &code) {
    const std::string body = R"({"__type": ")" + code + R"(", "message": "seen"})";
    const MethodOutcome outcome = callThrough(call, {{400, body, {}}});
    if (!outcome.error) {
        return "nothing";
    }
    try {
        std::rethrow_exception(outcome.error);
    } catch (const sdkruntime::UnknownTazuHTTPServiceError &unknown) {
        return "unknown:" + unknown.typeName().value_or("");
    } catch (const clientruntime::ModeledError &modeled) {
        return modeled.properties().typeName;
    } catch (const std::exception &other) {
        return std::string("other: ") + other.what();
    }
}

} // namespace clients::userpool::testing
