#pragma once

#include <string_view>

namespace services {

// The texts of every metric name, name prefix and name part. Several constants' names differ from
// their texts; the texts are what the back end receives.
class MetricNames {
public:
    MetricNames() = delete;

    // Application life and updates.
    static constexpr std::string_view ClientFault = "ClientFault";
    static constexpr std::string_view ClientCrash = "ClientCrash";
    static constexpr std::string_view OnStartupMetric = "OnStartup";
    static constexpr std::string_view FirstRunMetric = "FirstRun";
    static constexpr std::string_view FirstRunUserConfigurationMetric = "FirstRun.UserConfiguration";
    static constexpr std::string_view AutoUpdateDisabledMetric = "AutoUpdateDisabled";
    static constexpr std::string_view OnAppInstallCallbackMetric = "OnAppInstallCallBack";
    static constexpr std::string_view OnAppUpdateCallbackMetric = "OnAppUpdateCallBack";
    static constexpr std::string_view OnAppUninstallCallbackMetric = "OnAppUninstallCallBack";
    static constexpr std::string_view UpdateAppAvailableRegionalMetric = "UpdateAppAvailableRegional";
    static constexpr std::string_view UpdateAppAvailableGlobalMetric = "UpdateAppAvailableGlobal";
    static constexpr std::string_view UpdateAppRegionalMetric = "UpdateAppRegional";
    static constexpr std::string_view UpdateAppGlobalMetric = "UpdateAppGlobal";
    static constexpr std::string_view UpdateAppDownloadRegionalMetric = "UpdateAppDownloadRegional";
    static constexpr std::string_view UpdateAppDownloadGlobalMetric = "UpdateAppDownloadGlobal";
    static constexpr std::string_view UpdateAppExtractRegionalMetric = "UpdateAppExtractRegional";
    static constexpr std::string_view UpdateAppExtractGlobalMetric = "UpdateAppExtractGlobal";
    static constexpr std::string_view UpdateAppInstallRegionalMetric = "UpdateAppInstallRegional";
    static constexpr std::string_view UpdateAppInstallGlobalMetric = "UpdateAppInstallGlobal";
    static constexpr std::string_view IsUpdateAvailableMetric = "IsUpdateAvailable";

    // Desktop integration and the USB driver.
    static constexpr std::string_view RegisterQuorvelUriSchemeMetric = "RegisterQuorvelUriScheme";
    static constexpr std::string_view CleanupQuorvelUriSchemeMetric = "CleanupQuorvelUriScheme";
    static constexpr std::string_view CreateShortcutMetric = "CreateShortcut";
    static constexpr std::string_view RemoveShortcutMetric = "RemoveShortcut";
    static constexpr std::string_view SetDisplayIconMetric = "SetDisplayIcon";
    static constexpr std::string_view UsbDriverUninstallMetric = "UsbDriverUninstall";
    static constexpr std::string_view UsbDriverInstallMetric = "UsbDriverInstall";
    static constexpr std::string_view UsbDriverUpdateMetric = "UsbDriverUpdate";
    static constexpr std::string_view UsbDriverOptInMetric = "UsbDriverOptIn";
    static constexpr std::string_view UsbDriverVersionDimensionNotAvailable = "NotAvailable";
    static constexpr std::string_view CurrentUsbDriverVersionMetricDimension = "CurrentUsbDriverVersion";
    static constexpr std::string_view ExistingUsbDriverVersionMetricDimension = "ExistingUsbDriverVersion";

    // Feedback, client options and sign-in.
    static constexpr std::string_view UserFeedbackSubmitSuccessMetric = "UserFeedbackSubmitSuccess";
    static constexpr std::string_view ClientOptionDependencyMissing = "ClientOptionDependencyMissing";
    static constexpr std::string_view SamlMultiStackCatalogClassicMetric = "MultiStackCatalogClassic.Saml";
    static constexpr std::string_view UserpoolStreamingMetric = "UserpoolStreaming";
    static constexpr std::string_view UserpoolRefreshTokenFailedMetric = "UserpoolRefreshTokenFailed";

    // Connection and streaming.
    static constexpr std::string_view DisconnectionReasonMetric = "DisconnectionReason";
    static constexpr std::string_view QuicDisabledInRegistryMetric = "QuicDisabledInRegistry";
    static constexpr std::string_view ConnectionSuccessWithTransportTypeMetric = "ConnectionSuccessWithTransportType";
    static constexpr std::string_view QuicRetriesMetric = "QuicRetries";
    static constexpr std::string_view TransportFallbackMetric = "TransportFallback";
    static constexpr std::string_view MivoValidateCertificateFailureMetric = "MivoValidateCertificateFailure";
    static constexpr std::string_view MivoConnectionFailure = "MivoConnectionFailure";
    static constexpr std::string_view MivoConnectToFirstFrameMetric = "MivoConnectToFirstFrame";
    static constexpr std::string_view AppClickToFirstFrameMetric = "AppClickToFirstFrame";
    static constexpr std::string_view AppClickToMivoConnectMetric = "AppClickToMivoConnect";
    static constexpr std::string_view OnDemandMetric = "OnDemand";
    static constexpr std::string_view ApplicationSettingsEnabledMetric = "ApplicationSettingsEnabled";

    // Portal web API calls, timed under the name of their operation.
    static constexpr std::string_view KalvorPortalApiGetCatalogMetric = "KalvorPortalApi.GetCatalog";
    static constexpr std::string_view KalvorPortalApiGetThemeMetric = "KalvorPortalApi.GetTheme";
    static constexpr std::string_view KalvorPortalApiGetSessionsMetric = "KalvorPortalApi.GetSessions";
    static constexpr std::string_view KalvorPortalApiDescribeUserSessionMetric = "KalvorPortalApi.DescribeUserSession";
    static constexpr std::string_view KalvorPortalApiLaunchUserSessionMetric = "KalvorPortalApi.LaunchUserSession";
    static constexpr std::string_view KalvorPortalApiEndSessionMetric = "KalvorPortalApi.EndSession";
    static constexpr std::string_view KalvorPortalApiGetFeedbackUrlMetric = "KalvorPortalApi.GetFeedbackUrl";
    static constexpr std::string_view KalvorPortalApiSendFeedbackMetric = "KalvorPortalApi.SendFeedbackUrl";
    static constexpr std::string_view KalvorPortalApiGetStorageConnectorsMetric =
        "KalvorPortalApi.GetStorageConnectors";
    static constexpr std::string_view KalvorPortalApiPingMetric = "KalvorPortalApi.Ping";
    static constexpr std::string_view KalvorPortalApiPersistRegionalSettingsMetric =
        "KalvorPortalApi.PersistRegionalSettings";
    static constexpr std::string_view KalvorPortalApiGetStackMetric = "KalvorPortalApi.GetStack";
    static constexpr std::string_view KalvorPortalApiGetCertificateMetric = "KalvorPortalApi.GetCertificate";

    // Data channel, error details and the parts of derived names.
    static constexpr std::string_view SetStorageOAuthCredentialsMetric = "SetStorageOAuthCredentials";
    static constexpr std::string_view KalvorDataChannelMetricPrefix = "KalvorDataChannel";
    static constexpr std::string_view PrinterRedirectionStatusMetricPrefix = "PrinterRedirectionStatus";
    static constexpr std::string_view WebExceptionStatus = "WebExceptionStatus";
    static constexpr std::string_view HttpStatusCode = "HttpStatusCode";
    static constexpr std::string_view MetricSuccessSuffix = "success";
    static constexpr std::string_view MetricErrorSuffix = "error";
    static constexpr std::string_view MetricTimeSuffix = "time";
    static constexpr std::string_view MetricSeparator = ".";
};

} // namespace services
