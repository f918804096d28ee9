#include "services/QuorvelClientIdProvider.h"

#include "platform/core/PrivateFiles.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/HomeFolder.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Uuid.h"
#include "platform/logging/LogManager.h"

namespace services {

namespace {

constexpr const char *kClientIdFile = "clientID.txt";
// Serialises first use across processes of one installation; left in place, it holds nothing.
constexpr const char *kClientIdLockFile = "clientID.txt.lock";

bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

} // namespace

QuorvelClientIdProvider::QuorvelClientIdProvider() : QuorvelClientIdProvider(platform::logging::getLogger()) {}

QuorvelClientIdProvider::QuorvelClientIdProvider(platform::logging::Logger logger) : logger(std::move(logger)) {}

bool QuorvelClientIdProvider::isValidClientId(const std::string &text) {
    // ^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$
    if (text.size() != 36) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !isHex(text[i])) {
            return false;
        }
    }
    return true;
}

std::string QuorvelClientIdProvider::getUserAgent() {
    std::string version = platform::foundation::Bundle::main()->infoValue("CFBundleVersion").value_or("");
    return "MacClient/" + version + " ClientID: " + getClientId();
}

std::string QuorvelClientIdProvider::getClientId() {
    std::lock_guard lock(mutex_);
    if (!fClientId) {
        fClientId = createClientIdLocked();
    }
    return *fClientId;
}

std::string QuorvelClientIdProvider::createClientIdLocked() {
    std::optional<std::filesystem::path> folder = applicationSupportDirectory();
    if (!folder) {
        std::string id = platform::foundation::Uuid::random().uuidString();
        logger.error("Failed to fetch applicaton support directory, create a new temp clientId:" + id);
        return id;
    }
    platform::foundation::FileLock fileLock(*folder / kClientIdLockFile);
    if (!fileLock.locked()) {
        logger.error("Failed to lock the clientID file: " + fileLock.error().message());
    }
    std::filesystem::path file = *folder / kClientIdFile;
    std::error_code existsError;
    if (std::filesystem::exists(std::filesystem::symlink_status(file, existsError))) {
        std::string text;
        std::error_code readError = platform::foundation::readFile(file, text);
        if (!readError && !platform::foundation::isValidUtf8(text)) {
            readError = std::make_error_code(std::errc::illegal_byte_sequence);
        }
        if (readError) {
            logger.error("Failed to read clientID from file: " + readError.message());
        } else if (isValidClientId(text)) {
            logger.info("The Client Id " + text + ".");
            return text;
        }
    }
    std::string id = platform::foundation::Uuid::random().uuidString();
    saveClientIDToFile(id);
    logger.info("The Client Id " + id + ".");
    return id;
}

std::optional<std::filesystem::path> QuorvelClientIdProvider::applicationSupportDirectory() {
    std::optional<std::string> name = platform::foundation::Bundle::main()->infoValue("CFBundleName");
    // The name becomes one path component under the home folder; nothing that could climb out of it.
    if (!name || name->empty() || name->find('/') != std::string::npos || *name == "." || *name == "..") {
        return std::nullopt;
    }
    std::filesystem::path folder = platform::foundation::homeFolder() / *name;
    std::error_code error;
    if (!platform::core::createPrivateFolder(folder, error)) {
        logger.error("Failed to create directory: " + error.message());
        return std::nullopt;
    }
    return folder;
}

void QuorvelClientIdProvider::saveClientIDToFile(const std::string &clientId) {
    std::optional<std::filesystem::path> folder = applicationSupportDirectory();
    if (!folder) {
        logger.error("Failed to fetch applicaton support directory");
        return;
    }
    std::error_code error = platform::foundation::writeFileAtomically(*folder / kClientIdFile, clientId);
    if (error) {
        logger.error("Failed to write clientID to file: " + error.message());
    }
}

} // namespace services
