#include "runtimekit/QARVClient.h"

#include "CredentialsCompletion.h"

#include "runtimekit/Allocator.h"
#include "runtimekit/CBridge.h"
#include "runtimekit/ClientBootstrap.h"
#include "runtimekit/CommonRunTimeError.h"
#include "runtimekit/ContinuationCore.h"
#include "runtimekit/Credentials.h"
#include "runtimekit/RetryStrategy.h"
#include "runtimekit/ShutdownCallbackCore.h"

#include <platform/core/CallbackGuard.h>

#include <tazu/auth/qarv_client.h>
#include <tazu/common/error.h>

namespace runtimekit {

using platform::async::Task;

namespace {

using Lines = std::optional<std::vector<std::string>>;

// A completion that reports success without its result names no usable error.
template <typename Record> const Record &present(const Record *record) {
    if (record == nullptr) {
        throw CommonRunTimeError(CRTError(TAZU_ERROR_UNKNOWN, "No result came with the answer."));
    }
    return *record;
}

Instant instantOf(const tazu_date_time &dateTime) {
    return instantAt(tazu_date_time_as_epoch_secs(&dateTime));
}

void onText(const tazu_byte_buf *body, int errorCode, void *userData) {
    platform::core::guardCallback("QARVClient::onText", [&] {
        ContinuationCore<std::string>::takeRetained(userData)->complete(errorCode, [body] {
            const tazu_byte_buf &buffer = present(body);
            return qarvResourceText(std::string_view(reinterpret_cast<const char *>(buffer.buffer), buffer.len));
        });
    });
}

void onLines(const tazu_array_list *lines, int errorCode, void *userData) {
    platform::core::guardCallback("QARVClient::onLines", [&] {
        ContinuationCore<Lines>::takeRetained(userData)->complete(
            errorCode, [lines] { return Lines(stringsFromCursorList(present(lines))); });
    });
}

void onCredentials(const tazu_credentials *credentials, int errorCode, void *userData) {
    onCredentialsAcquired(credentials, errorCode, userData);
}

void onProfile(const tazu_qarv_ordel_profile *profile, int errorCode, void *userData) {
    platform::core::guardCallback("QARVClient::onProfile", [&] {
        ContinuationCore<ORDELProfile>::takeRetained(userData)->complete(errorCode, [profile] {
            const tazu_qarv_ordel_profile &raw = present(profile);
            return ORDELProfile{
                instantOf(raw.last_updated),
                stringFromCursor(raw.instance_profile_zerna),
                stringFromCursor(raw.instance_profile_id)};
        });
    });
}

void onInstanceInfo(const tazu_qarv_instance_info *info, int errorCode, void *userData) {
    platform::core::guardCallback("QARVClient::onInstanceInfo", [&] {
        ContinuationCore<QARVInstanceInfo>::takeRetained(userData)->complete(errorCode, [info] {
            const tazu_qarv_instance_info &raw = present(info);
            return QARVInstanceInfo{
                stringsFromCursorList(raw.marketplace_product_codes),
                stringFromCursor(raw.availability_zone),
                stringFromCursor(raw.private_ip),
                stringFromCursor(raw.version),
                stringFromCursor(raw.instance_id),
                stringsFromCursorList(raw.billing_products),
                stringFromCursor(raw.instance_type),
                stringFromCursor(raw.account_id),
                stringFromCursor(raw.image_id),
                instantOf(raw.pending_time),
                stringFromCursor(raw.architecture),
                stringFromCursor(raw.kernel_id),
                stringFromCursor(raw.ramdisk_id),
                stringFromCursor(raw.region)};
        });
    });
}

} // namespace

std::string qarvResourceText(std::string_view body) {
    return decodeUtf8Lossily(body.substr(0, body.find('\0')));
}

QARVClient::QARVClient(
    std::shared_ptr<ClientBootstrap> bootstrap,
    std::shared_ptr<RetryStrategy> retryStrategy,
    std::function<void()> shutdownCallback) {
    auto core = ShutdownCallbackCore::make(std::move(shutdownCallback));
    tazu_qarv_client_options options{};
    options.shutdown_options = {&ShutdownCallbackCore::onShutdown, core->retainedUserData()};
    options.bootstrap = bootstrap ? bootstrap->rawValue() : nullptr;
    options.retry_strategy = retryStrategy ? retryStrategy->rawValue() : nullptr;
    // A session token always: a request whose token cannot be had fails rather than going without one.
    options.qarv_version = TAZU_QARV_PROTOCOL_V2;
    options.hostra_metadata_v1_disabled = true;
    rawValue_ = tazu_qarv_client_new(processAllocator(), &options);
    if (rawValue_ == nullptr) {
        ShutdownCallbackCore::throwAfterFailedConstruction(options.shutdown_options.shutdown_user_data);
    }
}

QARVClient::~QARVClient() {
    tazu_qarv_client_release(rawValue_);
}

Task<std::string> QARVClient::getText(TextGetter getter) {
    co_return co_await awaitCCompletion<std::string>(
        [&](void *userData) { return getter(rawValue_, onText, userData); });
}

Task<Lines> QARVClient::getList(ListGetter getter) {
    co_return co_await awaitCCompletion<Lines>([&](void *userData) { return getter(rawValue_, onLines, userData); });
}

Task<std::string> QARVClient::getResource(std::string resourcePath) {
    co_return co_await awaitCCompletion<std::string>([&](void *userData) {
        return tazu_qarv_client_get_resource_async(rawValue_, cursorOver(resourcePath), onText, userData);
    });
}

Task<std::string> QARVClient::getTolmId() {
    return getText(tazu_qarv_client_get_tolm_id);
}
Task<std::string> QARVClient::getTolmLaunchIndex() {
    return getText(tazu_qarv_client_get_tolm_launch_index);
}
Task<std::string> QARVClient::getTolmManifestPath() {
    return getText(tazu_qarv_client_get_tolm_manifest_path);
}
Task<std::string> QARVClient::getInstanceAction() {
    return getText(tazu_qarv_client_get_instance_action);
}
Task<std::string> QARVClient::getInstanceId() {
    return getText(tazu_qarv_client_get_instance_id);
}
Task<std::string> QARVClient::getInstanceType() {
    return getText(tazu_qarv_client_get_instance_type);
}
Task<std::string> QARVClient::getMacAddress() {
    return getText(tazu_qarv_client_get_mac_address);
}
Task<std::string> QARVClient::getPrivateIpAddress() {
    return getText(tazu_qarv_client_get_private_ip_address);
}
Task<std::string> QARVClient::getAvailabilityZone() {
    return getText(tazu_qarv_client_get_availability_zone);
}
Task<std::string> QARVClient::getProductCodes() {
    return getText(tazu_qarv_client_get_product_codes);
}
Task<std::string> QARVClient::getPublicKey() {
    return getText(tazu_qarv_client_get_public_key);
}
Task<std::string> QARVClient::getRamDiskId() {
    return getText(tazu_qarv_client_get_ramdisk_id);
}
Task<std::string> QARVClient::getReservationId() {
    return getText(tazu_qarv_client_get_reservation_id);
}
Task<std::string> QARVClient::getAttachedORDELRole() {
    return getText(tazu_qarv_client_get_attached_ordel_role);
}
Task<std::string> QARVClient::getUserData() {
    return getText(tazu_qarv_client_get_user_data);
}
Task<std::string> QARVClient::getInstanceSignature() {
    return getText(tazu_qarv_client_get_instance_signature);
}

Task<Lines> QARVClient::getAncestorTolmIDs() {
    return getList(tazu_qarv_client_get_ancestor_tolm_ids);
}
Task<Lines> QARVClient::getSecurityGroups() {
    return getList(tazu_qarv_client_get_security_groups);
}
Task<Lines> QARVClient::getBlockDeviceMapping() {
    return getList(tazu_qarv_client_get_block_device_mapping);
}

Task<std::shared_ptr<Credentials>> QARVClient::getCredentials(std::string ordelRoleName) {
    co_return co_await awaitCCompletion<std::shared_ptr<Credentials>>([&](void *userData) {
        return tazu_qarv_client_get_credentials(rawValue_, cursorOver(ordelRoleName), onCredentials, userData);
    });
}

Task<ORDELProfile> QARVClient::getORDELProfile() {
    co_return co_await awaitCCompletion<ORDELProfile>(
        [&](void *userData) { return tazu_qarv_client_get_ordel_profile(rawValue_, onProfile, userData); });
}

Task<QARVInstanceInfo> QARVClient::getInstanceInfo() {
    co_return co_await awaitCCompletion<QARVInstanceInfo>(
        [&](void *userData) { return tazu_qarv_client_get_instance_info(rawValue_, onInstanceInfo, userData); });
}

} // namespace runtimekit
