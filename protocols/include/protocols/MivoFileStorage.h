#pragma once

#include "protocols/FileStorage.h"

#include "protocols/MivoPluginClient.h"

#include "platform/logging/Logger.h"
#include "platform/mivo/Client.h"

#include <memory>

namespace protocols {

// The Mivo library's file storage as a FileStorage: each call starts on the main thread and waits for the library's
// completion, whose error it throws unchanged. Once the client's session has ended (releaseClient()), every call
// fails with the library's notConnected error.
class MivoFileStorage final : public FileStorage {
public:
    MivoFileStorage(std::shared_ptr<platform::mivo::Client> client, platform::logging::Logger logger)
        : client_(std::move(client)), logger_(std::move(logger)) {}

    // A listing answered with neither items nor an error throws a MivoError of the domain "MivoError", code -1.
    platform::async::Task<std::vector<platform::mivo::FilestorageItem>>
    listFolder(std::optional<std::string> path) override;
    platform::async::Task<void> createFolder(std::string path) override;
    // The path the library reports for the file written.
    platform::async::Task<std::string>
    downloadFile(platform::mivo::FilestorageItem item, ProgressHandler progressHandler) override;
    platform::async::Task<void> deleteFile(platform::mivo::FilestorageItem item) override;
    platform::async::Task<void> moveFile(platform::mivo::FilestorageItem item, std::string path) override;
    platform::async::Task<void> uploadFiles(
        std::vector<std::string> sourceFilePaths,
        std::optional<std::string> destPath,
        ProgressHandler progressHandler) override;

    // The client's session has ended: lets go of the client. Any thread.
    void releaseClient() { client_.release(); }

private:
    // The client, or the ended session's error.
    [[nodiscard]] std::shared_ptr<platform::mivo::Client> liveClient() const;

    MivoPluginClient client_;
    const platform::logging::Logger logger_;
};

// The error of a listing that the library answered with nothing.
class MivoFileStorageError final : public platform::core::Error {
public:
    [[nodiscard]] std::string_view domain() const noexcept { return "MivoError"; }
    [[nodiscard]] std::int64_t code() const noexcept { return -1; }
    [[nodiscard]] std::string description() const override { return "No items and no error provided."; }
};

} // namespace protocols
