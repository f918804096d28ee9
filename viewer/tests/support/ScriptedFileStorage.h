#pragma once
// A file storage that answers from a script: folders by path, failing operations, and the progress each transfer
// reports, from a worker thread of its own, as the library does. Operations start on the main thread.

#include "protocols/FileStorage.h"

#include "platform/async/Continuation.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace viewer::testsupport {

class ScriptedFileStorage final : public protocols::FileStorage {
public:
    using Item = platform::mivo::FilestorageItem;
    using Reports = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

    // What a transfer reports: before its answer, and after it (reports the receiver must drop).
    struct Transfer {
        Reports progress;
        Reports late;
        bool fails = false;
    };

    std::map<std::string, std::vector<Item>> folders;
    // Operations ("move", "create", "delete") and listed paths ("list Docs") that fail.
    std::set<std::string> failing;
    Transfer download;
    Transfer upload;
    std::string downloadedPath = "/home/user/Downloads/report (1).pdf";
    // The calls in order: "list Docs", "create Docs/New Folder", "move Docs/a.txt -> Docs/b.txt",
    // "delete Docs/a.txt", "download Docs/a.txt", "upload /tmp/a,/tmp/b -> Docs".
    std::vector<std::string> calls;

    ~ScriptedFileStorage() override {
        for (auto &worker : workers_) {
            worker.join();
        }
    }

    // Answers not yet handed back.
    [[nodiscard]] int inFlight() const { return inFlight_.load(); }

    platform::async::Task<std::vector<Item>> listFolder(std::optional<std::string> path) override {
        const std::string p = path.value_or("");
        calls.push_back("list " + p);
        auto found = folders.find(p);
        const bool fails = failing.contains("list " + p) || found == folders.end();
        return answer(fails, fails ? std::vector<Item>{} : found->second, {}, nullptr);
    }
    platform::async::Task<void> createFolder(std::string path) override {
        calls.push_back("create " + path);
        return done(failing.contains("create"));
    }
    platform::async::Task<std::string> downloadFile(Item item, ProgressHandler progress) override {
        calls.push_back("download " + item.path);
        return answer(download.fails, downloadedPath, download, std::move(progress));
    }
    platform::async::Task<void> deleteFile(Item item) override {
        calls.push_back("delete " + item.path);
        return done(failing.contains("delete"));
    }
    platform::async::Task<void> moveFile(Item item, std::string path) override {
        calls.push_back("move " + item.path + " -> " + path);
        return done(failing.contains("move"));
    }
    platform::async::Task<void> uploadFiles(
        std::vector<std::string> sources, std::optional<std::string> destination, ProgressHandler progress) override {
        std::string joined;
        for (const auto &source : sources) {
            joined += (joined.empty() ? "" : ",") + source;
        }
        calls.push_back("upload " + joined + " -> " + destination.value_or("(none)"));
        auto task = answer(upload.fails, 0, upload, std::move(progress));
        co_await std::move(task);
    }

private:
    template <typename T>
    platform::async::Task<T> answer(bool fails, T value, Transfer transfer, ProgressHandler progress) {
        ++inFlight_;
        co_return co_await platform::async::withContinuation<T>([&](platform::async::Continuation<T> c) {
            std::lock_guard lock(mutex_);
            workers_.emplace_back([this, c, fails, value, transfer, progress] {
                for (const auto &[d, t] : transfer.progress) {
                    progress(d, t);
                }
                if (fails) {
                    c.resumeThrowing(std::runtime_error("refused by the storage"));
                } else {
                    c.resume(value);
                }
                // Counted down once the answer is on its way to the main thread.
                --inFlight_;
                for (const auto &[d, t] : transfer.late) {
                    progress(d, t);
                }
            });
        });
    }
    platform::async::Task<void> done(bool fails) {
        auto task = answer(fails, 0, {}, nullptr);
        co_await std::move(task);
    }

    std::atomic<int> inFlight_{0};
    std::mutex mutex_;
    std::vector<std::thread> workers_;
};

} // namespace viewer::testsupport
