#pragma once

// What the tests of the operation methods share: a client over the in-process engine with a probe and recorded
// logs, a sent request's headers, an operation's method name, an error answer's body and what a call threw.

#include "clients/userpool/OstrelIdentityProviderClient.h"

#include "support/Clients.h"
#include "support/Probes.h"

#include "sdkruntime/UnknownTazuHTTPServiceError.h"

#include "clientruntime/ModeledError.h"

#include <cctype>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace clients::userpool::methodstesting {

using namespace clients::userpool::testing;
using Settings = OstrelIdentityProviderClientConfiguration::Settings;
using Client = OstrelIdentityProviderClient;

// One client over a scripted engine; a probe keeps each call's context and the logs are recorded.
struct Rig {
    std::shared_ptr<FakeEngine> engine;
    std::shared_ptr<Journal> journal = std::make_shared<Journal>();
    std::shared_ptr<LogRecordingTelemetry> logs = std::make_shared<LogRecordingTelemetry>();
    std::unique_ptr<Client> client;

    explicit Rig(std::vector<ScriptedAnswer> script, const std::function<void(Settings &)> &adjust = {})
        : engine(std::make_shared<FakeEngine>(std::move(script))) {
        Settings settings = settingsOver(engine);
        settings.interceptorProviders = {{std::make_shared<ProbeProvider>("probe", journal)}};
        settings.telemetryProvider = logs;
        if (adjust) {
            adjust(settings);
        }
        client = std::make_unique<Client>(OstrelIdentityProviderClientConfiguration::make(std::move(settings)));
    }
};

inline std::optional<std::string> header(const SentRequest &sent, const char *name) {
    return sent.request->headers().value(name);
}

inline std::string lowerFirst(std::string_view name) {
    std::string out(name);
    out[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(out[0])));
    return out;
}

inline std::string errorBody(std::string_view code) {
    return R"({"__type": ")" + std::string(code) + R"(", "message": "scripted"})";
}

// What a call threw: "modeled <code>", "unknown <code>", "other", or "none".
inline std::string thrownBy(const std::function<void()> &call) {
    try {
        call();
    } catch (const clientruntime::ModeledError &e) {
        return "modeled " + e.properties().typeName;
    } catch (const sdkruntime::UnknownTazuHTTPServiceError &e) {
        return "unknown " + e.typeName().value_or("");
    } catch (...) {
        return "other";
    }
    return "none";
}

} // namespace clients::userpool::methodstesting
