// The messages of the data channel between the client and the agent on a streaming instance, carried over the custom
// channel "KalvorMessageChannel" in the namespace "kalvor" and coded with Thrift's JSON protocol.
//
// The client sends a ClientMessage (one kind, a request id and the one request of that kind); the agent sends a
// ServerMessage (an optional kind and the one payload of that kind). Every answer payload carries the request id of
// the request it answers.
//
// Field ids are the wire form: never reuse or renumber one. Names may change freely, the JSON protocol does not
// carry them.
//
// Annotations read by tools/codegen/thrift_mirror.py, which makes the C++ records of platform/datachannel:
//   quorvel.enum = "E"  an i32 field that holds a value of enumeration E. Enumerations travel as i32 anyway; the
//                       field is declared i32 so that an unknown value from a newer peer stays a value, never an
//                       out-of-range C++ enumeration.
//   quorvel.kind = "K"  the payload of a message of kind K (an enumerator of the message's quorvel.enum field).

namespace cpp platform.datachannel.wire
namespace py kalvor_datachannel

enum ClientMessageType {
    LaunchApp = 1,
    SwitchWindow = 2,
    GetWindows = 3,
    SwitchUserMode = 4,
    GetUserMode = 5,
    GetImageBuilderCredentials = 6,
    SetStorageOAuthCredentials = 7,
    SetStowaDriveInformation = 8,
    Logon = 9,
    SwitchUser = 10,
    SetRegionalSettings = 11,
    GetSupportedRegionalSettings = 12,
    SmartCardLogon = 13,
    GetUserLogonCertificateResponse = 14,
}

enum ServerMessageType {
    Notification = 1,
    SwitchWindow = 2,
    LaunchApp = 3,
    UpdateWindows = 4,
    GetWindows = 5,
    SwitchUserMode = 6,
    GetUserMode = 7,
    GetImageBuilderCredentials = 8,
    SetStorageOAuthCredentials = 9,
    SetStowaDriveInformation = 10,
    RequestDisplayLogonForm = 11,
    Logon = 12,
    LogonResult = 13,
    SwitchUser = 14,
    AddApplications = 15,
    RemoveApplications = 16,
    ClearApplications = 17,
    NotifyUserProfileLoadStatus = 18,
    GetSupportedRegionalSettings = 19,
    SetRegionalSettings = 20,
    NotifyLifecycleHookStatus = 21,
    NotifyAppBlockStatus = 22,
    GetUserLogonCertificate = 23,
}

/** Progress of loading the user's profile on the instance. */
enum UserProfileLoadStatus {
    Succeeded = 0,
    Pending = 1,
    Failed = 2,
    TimedOut = 3,
}

/** Progress of the instance's lifecycle hook. */
enum LifecycleHookStatus {
    Pending = 0,
    Succeeded = 1,
    Failed = 2,
    TimedOut = 3,
}

/** Progress of deploying one app block; a value past TimedOut counts as timed out. */
enum AppBlockStatus {
    Preparing = 0,
    Connecting = 1,
    Failed = 2,
    TimedOut = 3,
}

/** What the agent offers after a failed certificate logon. */
enum CertificateAuthFallback {
    NoFallback = 0,
    Password = 1,
}

/** The storage an OAuth credential is for. */
enum StorageType {
    GoogleDrive = 1,
    OneDrive = 2,
}

/** The user mode of an image-builder session. */
enum UserMode {
    Administrator = 1,
    TemplateUser = 2,
    TestUser = 3,
}

/** A failure reported by the agent. */
struct Error {
    1: optional string errorCode,
    2: optional string errorMessage,
}

/** Locale, time zone and input method, each as the identifier the instance knows. */
struct RegionalSettings {
    1: optional string locale,
    2: optional string timezone,
    3: optional string inputMethod,
}

/** An application the agent announces during a session. */
struct Application {
    1: required string appId,
    2: optional string displayName,
    /** The icon's image file (PNG or JPEG), as standard base64 text. */
    3: optional string iconBase64,
}

/** A window of an application on the instance. */
struct WindowInfo {
    1: required i64 windowHandle,
    2: required string applicationId,
    3: optional string title,
}

/** The state of one app block's deployment. */
struct AppBlockDeploymentDetail {
    1: required string appBlockName,
    2: i32 status (quorvel.enum = "AppBlockStatus"),
    3: optional Error error,
}

// Requests of the client.

struct LaunchAppRequest {
    1: required string appId,
    2: optional string launchParams,
}

struct SwitchWindowRequest {
    1: required i64 windowHandle,
    2: required string applicationId,
}

struct GetWindowsRequest {
    /** Only the windows of this application; all windows when absent. */
    1: optional string applicationId,
}

struct SwitchUserModeRequest {
    1: required i32 userMode (quorvel.enum = "UserMode"),
}

struct GetUserModeRequest {
}

struct GetImageBuilderCredentialsRequest {
}

struct SetStorageOAuthCredentialsRequest {
    1: required i32 storageType (quorvel.enum = "StorageType"),
    2: optional string accessToken,
    /** Milliseconds since 1970-01-01 00:00 UTC. */
    3: optional i64 expirationTimestampInMillis,
}

struct SetStowaDriveInformationRequest {
    1: optional string bucket,
    2: optional string prefix,
    /** Milliseconds since 1970-01-01 00:00 UTC. */
    3: optional i64 expiration,
}

struct LogonRequest {
    1: required string username,
    2: required string password,
}

struct SwitchUserRequest {
}

struct SetRegionalSettingsRequest {
    1: required RegionalSettings regionalSettings,
}

struct GetSupportedRegionalSettingsRequest {
}

struct SmartCardLogonRequest {
    1: optional string username,
}

/** The client's answer to the agent's request for a logon certificate. */
struct GetUserLogonCertificateResponse {
    1: required string requestId,
    2: bool success,
    3: string username,
    /** The certificate, as the portal issued it. */
    4: string userCert,
    /** The certificate's private key, as the portal issued it. */
    5: string privateKey,
}

// Messages of the agent: answers (with the request id they answer) and notifications.

struct NotificationMessage {
    1: optional string notificationType,
    2: optional string message,
}

struct SwitchWindowMessage {
    1: required string requestId,
    2: bool success,
    3: optional Error error,
}

struct LaunchAppMessage {
    1: required string requestId,
    2: bool success,
    3: optional Error error,
}

struct UpdateWindowsMessage {
    1: list<WindowInfo> windows,
}

struct GetWindowsMessage {
    1: required string requestId,
    2: bool success,
    3: optional Error error,
    4: optional list<WindowInfo> windows,
}

struct SwitchUserModeMessage {
    1: required string requestId,
    2: bool success,
    3: optional Error error,
}

struct GetUserModeMessage {
    1: required string requestId,
    2: bool success,
    3: optional Error error,
    4: optional i32 userMode (quorvel.enum = "UserMode"),
}

struct GetImageBuilderCredentialsMessage {
    1: required string requestId,
    2: bool success,
    3: optional Error error,
    4: optional string username,
    5: optional string password,
}

struct SetStorageOAuthCredentialsMessage {
    1: required string requestId,
    2: bool success,
    3: optional Error error,
}

struct SetStowaDriveInformationMessage {
    1: required string requestId,
    2: bool success,
    3: optional Error error,
}

struct RequestDisplayLogonFormMessage {
    1: optional bool passwordLogonEnabled,
    2: bool smartcardLogonEnabled,
    /** The user names of the instance a builder session may switch to. */
    3: optional list<string> instanceUsers,
}

/** The answer to a password or smart-card logon request: the request was taken, its result follows. */
struct LogonMessage {
    1: required string requestId,
    2: bool success,
    3: optional Error error,
}

struct LogonResultMessage {
    1: bool success,
    2: optional Error error,
    3: optional i32 certificateAuthFallback (quorvel.enum = "CertificateAuthFallback"),
}

struct SwitchUserMessage {
    1: required string requestId,
    2: bool success,
    3: optional Error error,
}

struct AddApplicationsMessage {
    1: list<Application> applications,
}

struct RemoveApplicationsMessage {
    1: list<string> applicationIds,
}

struct ClearApplicationsMessage {
}

struct NotifyUserProfileLoadStatusMessage {
    1: i32 status (quorvel.enum = "UserProfileLoadStatus"),
}

struct GetSupportedRegionalSettingsMessage {
    1: required string requestId,
    2: bool success,
    3: optional string errorMessage,
    /** The user may change the instance's regional settings. */
    4: bool enabled,
    /** Identifier to display text. */
    5: optional map<string, string> locales,
    6: optional map<string, string> timezones,
    7: optional map<string, string> inputMethods,
}

struct SetRegionalSettingsMessage {
    1: required string requestId,
    2: bool success,
    /** The settings the instance applied. */
    3: optional RegionalSettings regionalSettings,
    4: optional string errorMessage,
}

struct NotifyLifecycleHookStatusMessage {
    1: i32 status (quorvel.enum = "LifecycleHookStatus"),
}

struct NotifyAppBlockStatusMessage {
    1: list<AppBlockDeploymentDetail> deploymentDetails,
}

/**
 * The agent's request for the user's logon certificate (which may carry an id of the agent's own), or its answer to
 * the client's GetUserLogonCertificateResponse (which carries that response's request id).
 */
struct GetUserLogonCertificateMessage {
    1: optional string requestId,
    2: optional bool success,
    3: optional Error error,
}

struct ClientMessage {
    1: required i32 messageType (quorvel.enum = "ClientMessageType"),
    2: required string requestId,
    3: optional LaunchAppRequest launchAppReq (quorvel.kind = "LaunchApp"),
    4: optional SwitchWindowRequest switchWindowReq (quorvel.kind = "SwitchWindow"),
    5: optional GetWindowsRequest getWindowsReq (quorvel.kind = "GetWindows"),
    6: optional SwitchUserModeRequest swithchUserModeReq (quorvel.kind = "SwitchUserMode"),
    7: optional GetUserModeRequest getUserModeReq (quorvel.kind = "GetUserMode"),
    8: optional GetImageBuilderCredentialsRequest getImageBuilderCredentialsReq (quorvel.kind = "GetImageBuilderCredentials"),
    9: optional SetStorageOAuthCredentialsRequest setStorageOAuthCredentialsReq (quorvel.kind = "SetStorageOAuthCredentials"),
    10: optional SetStowaDriveInformationRequest setStowaDriveInformationReq (quorvel.kind = "SetStowaDriveInformation"),
    11: optional LogonRequest logonReq (quorvel.kind = "Logon"),
    12: optional SwitchUserRequest switchUserReq (quorvel.kind = "SwitchUser"),
    13: optional SetRegionalSettingsRequest setRegionalSettingsRequest (quorvel.kind = "SetRegionalSettings"),
    14: optional GetSupportedRegionalSettingsRequest getSupportedRegionalSettingsRequest (quorvel.kind = "GetSupportedRegionalSettings"),
    15: optional SmartCardLogonRequest smartCardLogonRequest (quorvel.kind = "SmartCardLogon"),
    16: optional GetUserLogonCertificateResponse getUserLogonCertificateResponse (quorvel.kind = "GetUserLogonCertificateResponse"),
}

struct ServerMessage {
    1: optional i32 messageType (quorvel.enum = "ServerMessageType"),
    2: optional NotificationMessage notificationMessage (quorvel.kind = "Notification"),
    3: optional SwitchWindowMessage switchWindowMessage (quorvel.kind = "SwitchWindow"),
    4: optional LaunchAppMessage launchAppMessage (quorvel.kind = "LaunchApp"),
    5: optional UpdateWindowsMessage updateWindowsMessage (quorvel.kind = "UpdateWindows"),
    6: optional GetWindowsMessage getWindowsMessage (quorvel.kind = "GetWindows"),
    7: optional SwitchUserModeMessage switchUserModeMessage (quorvel.kind = "SwitchUserMode"),
    8: optional GetUserModeMessage getUserModeMessage (quorvel.kind = "GetUserMode"),
    9: optional GetImageBuilderCredentialsMessage getImageBuilderCredentialsMessage (quorvel.kind = "GetImageBuilderCredentials"),
    10: optional SetStorageOAuthCredentialsMessage setStorageOAuthCredentialsMessage (quorvel.kind = "SetStorageOAuthCredentials"),
    11: optional SetStowaDriveInformationMessage setStowaDriveInformationMessage (quorvel.kind = "SetStowaDriveInformation"),
    12: optional RequestDisplayLogonFormMessage requestDisplayLogonFormMessage (quorvel.kind = "RequestDisplayLogonForm"),
    13: optional LogonMessage logonMessage (quorvel.kind = "Logon"),
    14: optional LogonResultMessage logonResultMessage (quorvel.kind = "LogonResult"),
    15: optional SwitchUserMessage switchUserMessage (quorvel.kind = "SwitchUser"),
    16: optional AddApplicationsMessage addApplicationsMessage (quorvel.kind = "AddApplications"),
    17: optional RemoveApplicationsMessage removeApplicationsMessage (quorvel.kind = "RemoveApplications"),
    18: optional ClearApplicationsMessage clearApplicationsMessage (quorvel.kind = "ClearApplications"),
    19: optional NotifyUserProfileLoadStatusMessage notifyUserProfileLoadStatusMessage (quorvel.kind = "NotifyUserProfileLoadStatus"),
    20: optional GetSupportedRegionalSettingsMessage getSupportedRegionalSettingsMessage (quorvel.kind = "GetSupportedRegionalSettings"),
    21: optional SetRegionalSettingsMessage setRegionalSettingsMessage (quorvel.kind = "SetRegionalSettings"),
    22: optional NotifyLifecycleHookStatusMessage notifyLifecycleHookStatusMessage (quorvel.kind = "NotifyLifecycleHookStatus"),
    23: optional NotifyAppBlockStatusMessage notifyAppBlockStatusMessage (quorvel.kind = "NotifyAppBlockStatus"),
    24: optional GetUserLogonCertificateMessage getUserLogonCertificateMessage (quorvel.kind = "GetUserLogonCertificate"),
}
