/*
 * Runs update cycles on a worker thread, one at a time, and reports their course to a delegate. A
 * cycle fetches the feed, picks an item, asks the user driver, downloads, checks length and
 * signature, unpacks into a staging folder and swaps that with the installation. start() must
 * succeed first, since it supplies the public key. The mutex guards the started and running flags,
 * through which callers and worker meet.
 */
#include "platform/updater/Updater.h"
#include "platform/updater/Installation.h"
#include "platform/updater/Signature.h"

#include "platform/async/SyncWait.h"
#include "platform/core/HomeFolder.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/FileIO.h"

#include <string_view>
#include <system_error>

#include <unistd.h>

namespace platform::updater {
namespace fs = std::filesystem;
using platform::foundation::Url;
using platform::net::UrlRequest;
using platform::net::UrlSession;

namespace {

// The download's file name: the URL's last segment when it is a plain name, else a fixed one.
std::string downloadName(const Url &url) {
    // Without a slash find_last_of() gives npos, and npos + 1 wraps to 0, so the whole path is the
    // name. "/files/app-1.2.tar.gz" gives "app-1.2.tar.gz"; a path ending in a slash gives an
    // empty name and so "update.bin".
    std::string path = url.path();
    std::string name = path.substr(path.find_last_of('/') + 1);
    bool plain = !name.empty() && name != "." && name != "..";
    for (char c : name) {
        plain = plain && (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_');
    }
    return plain ? name : "update.bin";
}

// Blocks the calling thread until the answer is complete. Every failure it raises itself carries
// appcastFailed, even for the update's own download; cycle() catches that case and reports it as
// downloadFailed.
std::vector<std::uint8_t> load(UrlSession &session, const std::string &text, const char *what) {
    auto url = Url::parse(text);
    if (!url || url->scheme() != "https") {
        throw UpdaterError(UpdaterError::Code::appcastFailed, std::string("not an https URL for the ") + what);
    }
    auto result = platform::async::syncWait(session.load(UrlRequest(*url)));
    if (result.error) {
        throw UpdaterError(UpdaterError::Code::appcastFailed, result.error->description());
    }
    if (!result.response || result.response->statusCode < 200 || result.response->statusCode > 299 || !result.data) {
        throw UpdaterError(
            UpdaterError::Code::appcastFailed,
            std::string("the ") + what + " answered " +
                std::to_string(result.response ? result.response->statusCode : 0));
    }
    return std::move(*result.data);
}

} // namespace

Updater::Updater(
    UpdaterConfiguration configuration,
    std::weak_ptr<UpdaterDelegate> delegate,
    std::shared_ptr<UpdaterUserDriver> userDriver)
    : configuration_(std::move(configuration)), delegate_(std::move(delegate)), userDriver_(std::move(userDriver)) {
    if (configuration_.workFolder.empty()) {
        configuration_.workFolder = platform::core::homeFolder() / "updates";
    }
    if (!configuration_.session) {
        // Updates are larger than the bodies the shared session admits.
        platform::net::UrlSessionConfiguration session;
        // 512 shifted left by 20 is 536,870,912 bytes (512 MiB). It applies only to the session
        // made here; one passed in the configuration keeps its own limit.
        session.maximumBodyBytes = std::size_t{512} << 20;
        configuration_.session = UrlSession::create(session);
    }
}

// Waits for a running cycle, as the worker uses members to its end. When the worker drops the last
// reference to a delegate that owns this updater, the destructor runs on the worker itself: a
// thread cannot join itself, and destroying a joinable std::thread terminates the process, so it
// is detached.
Updater::~Updater() {
    if (worker_.joinable()) {
        if (worker_.get_id() == std::this_thread::get_id()) {
            worker_.detach();
        } else {
            worker_.join();
        }
    }
}

// Both checks come before anything is stored, so a throw leaves the updater as it was.
void Updater::start() {
    auto key = platform::foundation::base64Decoded(configuration_.publicKeyBase64);
    if (!key || key->size() != 32) {
        throw UpdaterError(UpdaterError::Code::notConfigured, "no Ed25519 public key of 32 bytes for updates");
    }
    if (configuration_.installationFolder.empty()) {
        throw UpdaterError(UpdaterError::Code::notConfigured, "no installation folder");
    }
    std::lock_guard lock(mutex_);
    publicKey_ = std::move(*key);
    started_ = true;
}

bool Updater::started() const {
    std::lock_guard lock(mutex_);
    return started_;
}

// Returns false before start() or while a cycle runs. A delegate calling it from within a cycle
// therefore gets false and never reaches the join, which would be the worker joining itself.
bool Updater::checkForUpdatesInBackground() {
    std::lock_guard lock(mutex_);
    if (!started_ || running_) {
        return false;
    }
    // A finished thread stays joinable until joined, and assigning over it would terminate the
    // process. Joining under the lock works because runCycle() clears running_ in its last use of
    // the mutex.
    if (worker_.joinable()) {
        worker_.join();
    }
    running_ = true;
    worker_ = std::thread([this] { runCycle(); });
    return true;
}

// True at once when no cycle is running, even if none ever was; false when |timeout| passes first.
// Called from a delegate callback during a cycle it can only time out, since that cycle is what it
// waits for.
bool Updater::waitUntilIdle(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return idle_.wait_for(lock, timeout, [this] { return !running_; });
}

// The worker's whole life. What cycle() throws is turned into didAbort() followed by
// didFinishUpdateCycle(), because an exception leaving a thread ends the process. With the
// delegate already gone, no work is done and the updater just becomes idle again.
void Updater::runCycle() {
    // The delegate may own this updater: it is released on return, after the last use of any member.
    auto delegate = delegate_.lock();
    if (delegate) {
        try {
            cycle(*delegate);
        } catch (const UpdaterError &error) {
            delegate->didAbort(error);
            delegate->didFinishUpdateCycle(&error);
        } catch (const std::exception &error) {
            UpdaterError wrapped(UpdaterError::Code::installationFailed, error.what());
            delegate->didAbort(wrapped);
            delegate->didFinishUpdateCycle(&wrapped);
        }
    }
    // Declared after |delegate|, so it is destroyed first: the mutex is released before the
    // delegate, whose end may destroy this updater and the mutex with it.
    std::lock_guard lock(mutex_);
    running_ = false;
    idle_.notify_all();
}

// Endings come in two kinds. No update, a refusal by the user and a failed download call
// didFinishUpdateCycle() here and return; feed, extraction and swap failures are thrown for
// runCycle() to report, so only those also bring didAbort().
void Updater::cycle(UpdaterDelegate &delegate) {
    auto feed = load(*configuration_.session, delegate.feedUrlString(), "update feed");
    auto items = parseAppcast(std::string_view(reinterpret_cast<const char *>(feed.data()), feed.size()));
    auto item = bestUpdate(items, configuration_.currentVersion);
    if (!item) {
        delegate.didNotFindUpdate();
        // Finding nothing still finishes with an error object, code 1001; null is kept for a cycle
        // that installed.
        UpdaterError none(UpdaterError::Code::noUpdateFound);
        delegate.didFinishUpdateCycle(&none);
        return;
    }
    delegate.didFindValidUpdate(*item);
    // Without a user driver the update goes ahead unasked.
    if (userDriver_ && !userDriver_->shouldInstallUpdate(*item)) {
        UpdaterError later(UpdaterError::Code::installationCanceled);
        delegate.didFinishUpdateCycle(&later);
        return;
    }

    std::error_code ignored;
    fs::create_directories(configuration_.workFolder, ignored);
    auto url = Url::parse(item->enclosureUrl);
    const fs::path download = configuration_.workFolder / (url ? downloadName(*url) : std::string("update.bin"));
    // Removes whatever was written and reports the failure in full, so callers must return right
    // after it; throwing as well would finish the cycle twice.
    auto failDownload = [&](const std::string &detail) {
        fs::remove(download, ignored);
        UpdaterError error(UpdaterError::Code::downloadFailed, detail);
        delegate.didFailToDownloadUpdate(*item, error);
        delegate.didFinishUpdateCycle(&error);
    };
    std::vector<std::uint8_t> bytes;
    try {
        bytes = load(*configuration_.session, item->enclosureUrl, "update");
    } catch (const UpdaterError &error) {
        failDownload(error.detail());
        return;
    }
    if (platform::foundation::writeFile(
            download, std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()))) {
        failDownload("cannot write " + download.string());
        return;
    }
    // The checks read the file as it lies on disk, the bytes that would be extracted (none when it cannot be read).
    std::string written;
    (void)platform::foundation::readFile(download, written);
    // The size must match the feed exactly: 999 bytes on disk for a stated 1000 fail with "length
    // 999 instead of 1000".
    if (written.size() != item->length) {
        failDownload("length " + std::to_string(written.size()) + " instead of " + std::to_string(item->length));
        return;
    }
    auto signature = platform::foundation::base64Decoded(item->edSignature);
    // An empty signature is tested separately, so the outcome does not hang on how the decoder
    // treats empty text.
    if (item->edSignature.empty() || !signature) {
        failDownload("the update is not signed");
        return;
    }
    // Must stay ahead of extractArchive(), so that no archive is unpacked before its signature
    // matches the key from start().
    if (!verifyEd25519(publicKey_, written, *signature)) {
        failDownload("the signature does not verify");
        return;
    }

    const fs::path staging = configuration_.workFolder / ("staging-" + std::to_string(::getpid()));
    // extractArchive() refuses a staging folder that exists, and one may be left from an earlier
    // process with the same id.
    fs::remove_all(staging, ignored);
    try {
        // On failure extractArchive() removes the staging folder itself, which leaves only the
        // download to clean up.
        extractArchive(download, staging);
    } catch (...) {
        fs::remove(download, ignored);
        throw;
    }
    fs::remove(download, ignored);
    delegate.didExtractUpdate(*item);
    delegate.willInstallUpdate(*item);
    try {
        // On success the staging folder has been moved or copied into place. A throw can leave it
        // behind, for example when the installation belongs to another user, hence the removal
        // below.
        swapInstallation(staging, configuration_.installationFolder);
    } catch (...) {
        fs::remove_all(staging, ignored);
        throw;
    }
    delegate.didFinishUpdateCycle(nullptr);
}

} // namespace platform::updater
