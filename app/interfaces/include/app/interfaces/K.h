/*
 * Gives the client one set of compile-time values for page routes, parameter names, waiting times,
 * window sizes, string-table names, regional defaults and endpoints. The constexpr members are
 * implicitly inline, so each including source file can use them without a separate definition.
 * Values that cannot be plain constants, such as parsed URLs and the list of platform types, come
 * from static functions that return const references. The parameter types in NavParam.h take their
 * names from here, and the page interface takes its Size type.
 */
#pragma once

#include "platform/core/Color.h"
#include "platform/core/Size.h"
#include "platform/foundation/Url.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

// The application's named constants. Never instantiated.
class K {
public:
    using Size = platform::core::Size;
    using Color = platform::core::Color;

    K() = delete;

    // Page routes; the first is the home route.
    static constexpr std::string_view NavigationRouteStartAppUrl = "/application-url";
    static constexpr std::string_view NavigationRoutePreSession = "/pre-session";
    static constexpr std::string_view NavigationRouteAppLauncher = "/app-launcher";
    static constexpr std::string_view NavigationRouteErrorPage = "/error-page";

    // Names of navigation parameters.
    static constexpr std::string_view NavParamUrl = "url";
    // findNavParam() picks a parameter by its C++ type, so this text plays no part in that lookup;
    // it is what navParamName() returns for an ErrorPageNavParam.
    static constexpr std::string_view NavParamErrorModel = "errorModel";
    static constexpr std::string_view NavParamUserLoginType = "userLoginType";
    static constexpr std::string_view NavParamReconnect = "reconnect";

    // Instance states of the portal.
    static constexpr std::string_view InstanceStatusActive = "ACTIVE";
    static constexpr std::string_view InstanceStatusCreating = "CREATING";

    // Waiting for an on-demand instance.
    static constexpr std::int64_t DefaultOnDemandTotalWaitTimeSeconds = 300;
    // Milliseconds, while the total wait above is in seconds, so convert before combining them:
    // 300 * 1000 / 15000 gives 20 intervals within the full wait.
    static constexpr std::int64_t DefaultOnDemandRetryIntervalMillis = 15000;
    static constexpr std::int64_t OneSecondInMilliseconds = 1000;
    // Matches the 0 to 120 second progress range of LoadingViewModel; change the two together.
    static constexpr std::int64_t DefaultProgressBarCompletionTimeSeconds = 120;
    static constexpr double dynamicApplicationProgressIndicatorTimeout = 30.0;

    // Window sizes.
    static constexpr Size InitContentSize{800, 600};
    static constexpr Size MinContentSize{800, 600};
    // Equal to the minimum, so content held to both limits has exactly one size, 800 by 600.
    static constexpr Size MaxContentSize{800, 600};
    static constexpr Size ModalWindowDefaultSize{500, 300};
    static constexpr std::string_view TransitionViewName = "TransitionView";
    static constexpr int shadowColorHex = 0x2F2F2F;
    [[nodiscard]] static const Color &shadowColor();

    // Localisation.
    static constexpr std::string_view i18nLanguage = "i18n_language";
    // The extension of a language's resource folder, as in "en.lproj".
    static constexpr std::string_view lproj = "lproj";
    static constexpr std::string_view DefaultLocaleCode = "en";
    static constexpr std::string_view LocalizableLabels = "LocalizableLabels";
    static constexpr std::string_view LocalizableMessages = "LocalizableMessages";
    static constexpr std::string_view LocalizableErrorMessages = "LocalizableErrorMessages";

    // The data channel.
    static constexpr std::string_view KalvorChannelNamespace = "kalvor";
    static constexpr std::string_view KalvorChannelName = "KalvorMessageChannel";

    // The "#" starts a URL's fragment: once parsed, "/userpools" belongs to the path and the rest
    // to the fragment, so a test on the path alone cannot match this whole text.
    static constexpr std::string_view UserpoolUrlPrefix = "/userpools#/";
    static constexpr std::string_view SamlMultiStackUrlSuffix = "/multi-stack";

    // Regional settings: their names and the values used when none is known.
    static constexpr std::string_view TimeZone = "TIME_ZONE";
    static constexpr std::string_view Locale = "LOCALE";
    static constexpr std::string_view Language = "LANGUAGE";
    static constexpr std::string_view DefaultTimezoneValue = "(UTC) Coordinated Universal Time";
    static constexpr std::string_view DefaultLocaleValue = "English (United States)";
    // An ordinary four-letter text, not an empty one: a check with empty() does not recognise it.
    static constexpr std::string_view DefaultLanguageValue = "None";

    // Platform types of sessions that run a Linux image.
    static constexpr std::string_view VeltrixLinux2OSType = "VELTRIX_LINUX2";
    // A function because a non-empty vector owns heap memory, which a constexpr member cannot keep
    // until run time.
    [[nodiscard]] static const std::vector<std::string> &SupportedLinuxOSTypes();

    // Log upload endpoints and limits. The endpoints are settings of the deployment.
    static constexpr std::string_view requestUrl = "https://client-upload.quorvel.example";
    // Neither endpoint ends in a slash, so a path appended to one must bring its own.
    static constexpr std::string_view betaRequestUrl = "https://client-upload.beta.quorvel.example";
    static constexpr int maxConcurrentTasks = 4;
    static constexpr int retentionPeriodInDays = 30;

    // Documentation and legal pages (settings of the deployment), parsed once on first use.
    static constexpr std::string_view troubleShootingUrl = "https://docs.quorvel.example/client/troubleshooting.html";
    // Each of these links is optional, so check that it holds a URL before dereferencing it.
    [[nodiscard]] static const std::optional<platform::foundation::Url> &QuorvelTroubleshootingUrl();
    [[nodiscard]] static const std::optional<platform::foundation::Url> &QuorvelUserGuideUrl();
    [[nodiscard]] static const std::optional<platform::foundation::Url> &AppPrivacyLinkUrl();
    [[nodiscard]] static const std::optional<platform::foundation::Url> &AppTermsLinkUrl();
    [[nodiscard]] static const std::optional<platform::foundation::Url> &AppCustomerAgreementLinkUrl();
};

} // namespace app
