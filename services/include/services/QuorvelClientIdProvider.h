#pragma once

#include "services/IQuorvelClientIdProvider.h"

#include "platform/logging/Logger.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace services {

// Keeps the client identifier in "clientID.txt" in the data folder (the folder named by the main
// bundle's "CFBundleName" under the program's home folder). The first call from any thread creates
// or reads it under a lock; across processes a lock file next to it makes one installation agree on
// one identifier. Any thread.
class QuorvelClientIdProvider : public IQuorvelClientIdProvider {
public:
    QuorvelClientIdProvider();
    explicit QuorvelClientIdProvider(platform::logging::Logger logger);

    [[nodiscard]] std::string getUserAgent() override;
    [[nodiscard]] std::string getClientId() override;

    // The data folder, created when missing; none when it cannot be named or created.
    [[nodiscard]] virtual std::optional<std::filesystem::path> applicationSupportDirectory();
    // Writes the identifier file atomically; failures are logged only.
    virtual void saveClientIDToFile(const std::string &clientId);

    // Whether |text| is exactly a UUID in its 36-character form, letters of either case.
    [[nodiscard]] static bool isValidClientId(const std::string &text);

private:
    [[nodiscard]] std::string createClientIdLocked();

    platform::logging::Logger logger;
    std::mutex mutex_;
    std::optional<std::string> fClientId;
};

} // namespace services
