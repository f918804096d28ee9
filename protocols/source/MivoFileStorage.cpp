#include "protocols/MivoFileStorage.h"

#include "platform/async/Continuation.h"
#include "platform/async/MainThread.h"
#include "platform/mivo/Filestorage.h"

namespace protocols {

namespace {

using platform::mivo::MivoError;

// Starts |call| (given the client's file storage and a handler taking an optional error) on the main thread and
// waits for its completion, throwing the library's error.
template <typename Call>
platform::async::Task<void> completion(std::shared_ptr<platform::mivo::Client> client, Call call) {
    auto start = [&](platform::async::Continuation<void> c) {
        platform::async::executeOnMainThread([client, c, call = std::move(call)]() mutable {
            call(client->filestorage(), [c](std::optional<MivoError> error) {
                if (error) {
                    c.resumeThrowing(std::move(*error));
                } else {
                    c.resume();
                }
            });
        });
    };
    co_await platform::async::withContinuation<void>(std::move(start));
}

} // namespace

std::shared_ptr<platform::mivo::Client> MivoFileStorage::liveClient() const {
    auto client = client_.get();
    if (!client) {
        throw MivoPluginClient::endedError();
    }
    return client;
}

platform::async::Task<std::vector<platform::mivo::FilestorageItem>>
MivoFileStorage::listFolder(std::optional<std::string> path) {
    using Items = std::vector<platform::mivo::FilestorageItem>;
    auto client = liveClient();
    auto start = [&](platform::async::Continuation<Items> c) {
        platform::async::executeOnMainThread([client, c, path] {
            client->filestorage().listFolder(path, [c](std::optional<MivoError> error, std::optional<Items> items) {
                if (error) {
                    c.resumeThrowing(std::move(*error));
                } else if (items) {
                    c.resume(std::move(*items));
                } else {
                    c.resumeThrowing(MivoFileStorageError());
                }
            });
        });
    };
    co_return co_await platform::async::withContinuation<Items>(std::move(start));
}

platform::async::Task<void> MivoFileStorage::createFolder(std::string path) {
    auto call = [path](platform::mivo::Filestorage &storage, platform::mivo::Filestorage::Handler done) {
        storage.createFolder(path, std::move(done));
    };
    auto task = completion(liveClient(), std::move(call));
    co_await std::move(task);
}

platform::async::Task<std::string>
MivoFileStorage::downloadFile(platform::mivo::FilestorageItem item, ProgressHandler progressHandler) {
    auto client = liveClient();
    auto start = [&](platform::async::Continuation<std::string> c) {
        platform::async::executeOnMainThread([client, c, item, progressHandler] {
            client->filestorage().downloadFile(
                item,
                [c](std::optional<std::string> path, std::optional<MivoError> error) {
                    if (error) {
                        c.resumeThrowing(std::move(*error));
                    } else {
                        c.resume(path.value_or(std::string()));
                    }
                },
                [progressHandler](std::uint64_t current, std::uint64_t total) {
                    if (progressHandler) {
                        progressHandler(current, total);
                    }
                });
        });
    };
    co_return co_await platform::async::withContinuation<std::string>(std::move(start));
}

platform::async::Task<void> MivoFileStorage::deleteFile(platform::mivo::FilestorageItem item) {
    auto call = [item](platform::mivo::Filestorage &storage, platform::mivo::Filestorage::Handler done) {
        storage.deleteFile(item, std::move(done));
    };
    auto task = completion(liveClient(), std::move(call));
    co_await std::move(task);
}

platform::async::Task<void> MivoFileStorage::moveFile(platform::mivo::FilestorageItem item, std::string path) {
    auto call = [item, path](platform::mivo::Filestorage &storage, platform::mivo::Filestorage::Handler done) {
        storage.moveFile(item, path, std::move(done));
    };
    auto task = completion(liveClient(), std::move(call));
    co_await std::move(task);
}

platform::async::Task<void> MivoFileStorage::uploadFiles(
    std::vector<std::string> sourceFilePaths, std::optional<std::string> destPath, ProgressHandler progressHandler) {
    QLOG_INFO(logger_, "File Upload triggered");
    auto call = [sourceFilePaths, destPath, progressHandler](
                    platform::mivo::Filestorage &storage, platform::mivo::Filestorage::Handler done) {
        storage.uploadFiles(
            sourceFilePaths, destPath, std::move(done), [progressHandler](std::uint64_t current, std::uint64_t total) {
                if (progressHandler) {
                    progressHandler(current, total);
                }
            });
    };
    auto task = completion(liveClient(), std::move(call));
    co_await std::move(task);
}

} // namespace protocols
