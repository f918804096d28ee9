#pragma once

#include "sdkruntime/PlatformOperatingSystem.h"

#include "clientruntime/Context.h"
#include "clientruntime/Headers.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sdkruntime {

class UserAgentValuesFromConfig;

// The characters a user-agent token keeps: letters, digits and "!$%'*+-.^_`|~".
[[nodiscard]] std::string_view userAgentLegalCharacters();
// T(x): every user-perceived character of |text| (a grapheme cluster, so a letter with its combining accents
// counts once; bytes that are not UTF-8 count one each) outside the legal set becomes one "-".
[[nodiscard]] std::string sanitizeUserAgentToken(std::string_view text);
// T#(x): the same, "#" kept too.
[[nodiscard]] std::string sanitizeUserAgentTokenKeepingHash(std::string_view text);

// The parts of the user agent; description() gives each one's text.

// "md/" T(name), then "#" T#(value) when there is a value (an empty one too).
struct AdditionalMetadata {
    std::string name;
    std::optional<std::string> value;
    [[nodiscard]] std::string description() const;
};

// The client library's product token "/" T#(version), then its additional entries.
struct SDKMetadata {
    std::string version;
    std::vector<AdditionalMetadata> additionalMetadata;
    [[nodiscard]] std::string description() const;
};

// "md/internal".
struct InternalMetadata {
    [[nodiscard]] std::string description() const { return "md/internal"; }
};

// "ua/2.1".
struct UserAgentMetadata {
    [[nodiscard]] std::string description() const { return "ua/2.1"; }
};

// "api/" T#(the service id, blanks as "_", lower case) "#" T#(version).
struct APIMetadata {
    std::string serviceID;
    std::string version;
    [[nodiscard]] std::string description() const;
};

// "os/" family, then "#" T#(version) for a version not empty, then the additional entries.
struct OSMetadata {
    PlatformOperatingSystem family = PlatformOperatingSystem::unknown;
    std::optional<std::string> version;
    std::vector<AdditionalMetadata> additionalMetadata;
    [[nodiscard]] std::string description() const;
};

// "lang/" the language "#" T#(version), then the additional entries.
struct LanguageMetadata {
    std::string version;
    std::vector<AdditionalMetadata> additionalMetadata;
    [[nodiscard]] std::string description() const;
};

// "exec-env/" T#(name).
struct ExecutionEnvMetadata {
    std::string name;
    [[nodiscard]] std::string description() const;
};

// "m/" and the codes sorted by their bytes, joined by ",": as many whole codes from the start as fit in 1,024
// bytes. None when not even the first fits, or there are no codes: the token is then left out.
struct BusinessMetrics {
    std::map<std::string, std::string> features;
    [[nodiscard]] std::optional<std::string> description() const;
};

// "app/" T#(name).
struct AppIDMetadata {
    std::string name;
    [[nodiscard]] std::string description() const;
};

// "lib/" T#(name), then "#" T#(version) for a version not empty, then the additional entries.
struct FrameworkMetadata {
    std::string name;
    std::optional<std::string> version;
    std::vector<AdditionalMetadata> additionalMetadata;
    [[nodiscard]] std::string description() const;
};

// Everything the "User-Agent" header says, its parts in the order of their tokens.
struct TazuUserAgentMetadata {
    SDKMetadata sdkMetadata;
    std::optional<InternalMetadata> internalMetadata;
    UserAgentMetadata userAgentMetadata;
    APIMetadata apiMetadata;
    OSMetadata osMetadata;
    LanguageMetadata languageMetadata;
    std::optional<ExecutionEnvMetadata> executionEnvMetadata;
    std::optional<BusinessMetrics> businessMetrics;
    std::optional<AppIDMetadata> appIDMetadata;
    std::vector<FrameworkMetadata> frameworkMetadata;

    // The parts' texts, absent ones left out, joined by single blanks.
    [[nodiscard]] std::string userAgent() const;

    // Records the call's business metrics into |context| and answers the metadata of this call: this system's
    // family and version, the language of the build, "TAZU_EXECUTION_ENV" when set and not empty, the context's
    // features, the application id when not empty.
    [[nodiscard]] static TazuUserAgentMetadata fromConfigAndContext(
        const std::string &serviceID,
        const std::string &version,
        const UserAgentValuesFromConfig &config,
        clientruntime::Context &context,
        const clientruntime::Headers &headers);
};

// The client library's product token, the name before "/" in the first token.
inline constexpr std::string_view sdkProductToken = "tazu-sdk-cpp";

} // namespace sdkruntime
