// libFuzzer target: the printer and the file storage as a hostile server drives them. The input is a script of the
// caller's operations and the server's replies (listings, chunks at any offset and of any total, results, acks, print
// jobs), each reply encoded as the server would send it and decoded by a real session. Beyond the sanitizers'
// findings, the run stops when a handler answers twice or never, when progress runs past its total, when a download
// or a printed document lands anywhere but directly in the downloads folder or holds other bytes than the server
// sent, when a partial file outlives the session, or when an upload runs more than 4 MiB ahead of its acks.
#include "SessionLink.h"

#include "platform/async/Clock.h"
#include "platform/mivo/Filestorage.h"
#include "platform/mivo/Mivo.h"
#include "platform/mivo/Printer.h"
#include "platform/remoting/Capabilities.h"
#include "platform/remoting/DisconnectReason.h"
#include "platform/remoting/MessageDecoder.h"
#include "platform/remoting/MessageEncoding.h"
#include "platform/remoting/Session.h"
#include "platform/remoting/SessionDelegate.h"
#include "platform/remoting/Transport.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
namespace remoting = platform::remoting;
using platform::mivo::Filestorage;
using platform::mivo::FilestorageItem;
using platform::mivo::MivoError;
using platform::mivo::Printer;
using platform::mivo::SessionLink;

[[noreturn]] void fault() {
    __builtin_trap();
}

// The script: little-endian numbers and texts of a one-byte length, zeros past its end.
class Script {
public:
    explicit Script(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    [[nodiscard]] bool done() const { return at_ >= bytes_.size(); }
    std::uint64_t number(int size) {
        std::uint64_t v = 0;
        for (int i = 0; i < size; ++i) {
            v |= std::uint64_t{byte()} << (8 * i);
        }
        return v;
    }
    std::uint8_t u8() { return static_cast<std::uint8_t>(number(1)); }
    std::uint16_t u16() { return static_cast<std::uint16_t>(number(2)); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(number(4)); }
    std::uint64_t u64() { return number(8); }
    std::string text() {
        const std::size_t n = std::min<std::size_t>(u8(), bytes_.size() - std::min(at_, bytes_.size()));
        std::string s(reinterpret_cast<const char *>(bytes_.data() + at_), n);
        at_ += n;
        return s;
    }

private:
    std::uint8_t byte() { return at_ < bytes_.size() ? bytes_[at_++] : 0; }

    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

// The byte at |offset| of every file the server sends.
std::byte patternAt(std::uint64_t offset) {
    return std::byte(static_cast<unsigned char>(offset * 131 ^ offset >> 9));
}

// The client's end of the connection: the server's side reads what the session sends as it is sent.
class Wire final : public remoting::Transport {
public:
    void start(std::weak_ptr<remoting::TransportReceiver>) override {}
    bool send(std::span<const std::byte> message) override {
        if (refusing || closed) {
            return false;
        }
        received(message);
        return true;
    }
    void close() override { closed = true; }
    [[nodiscard]] remoting::TransportKind kind() const override { return remoting::TransportKind::webSocket; }

    bool refusing = false;
    bool closed = false;
    std::function<void(std::span<const std::byte>)> received;
};

// One operation of the caller and what its handler said.
struct Call {
    int answers = 0;
    bool download = false;
    bool print = false;
    std::optional<std::uint32_t> requestId;
};

// What the server sent of one transfer.
struct Transfer {
    std::uint64_t next = 0;
    std::optional<std::uint64_t> total;
};

// An upload as the server sees it.
struct Upload {
    std::uint64_t size = 0;
    std::uint64_t received = 0;
    std::uint64_t acked = 0;
};

fs::path gRoot;

void removeRoot() {
    std::error_code ignored;
    fs::remove_all(gRoot, ignored);
}

class Rig final : public remoting::SessionDelegate, public std::enable_shared_from_this<Rig> {
public:
    explicit Rig(std::uint8_t serverKind) : downloads_(gRoot / "downloads"), sources_(gRoot / "sources") {
        fs::create_directories(downloads_);
        fs::create_directories(sources_);
        remoting::SessionConfiguration configuration;
        configuration.capabilities = remoting::capabilities::kAll | remoting::capabilities::kDevices;
        configuration.clock = &clock_;
        hello_.capabilities = remoting::capabilities::kPrinter | remoting::capabilities::kFileStorage;
        if ((serverKind & 1) != 0) {
            hello_.capabilities |= remoting::capabilities::kFileItems;
        }
        configuration_ = configuration;
    }

    void start() {
        wire_->received = [this](std::span<const std::byte> bytes) { clientSent(bytes); };
        session_ = remoting::Session::create(wire_, configuration_, weak_from_this());
        session_->start();
        link_->attach(session_);
        deliver(hello_);
        printer_.registerFilePrintedHandler([this](const std::string &id) {
            if (printed_.size() < 16) {
                printed_.push_back(id);
            }
        });
    }

    void run(Script &script) {
        while (!script.done()) {
            step(script);
            pending_.reset();
            if (wire_->closed && !ended_) {
                session_->transportClosed("closed by the client");
            }
        }
        if (!ended_) {
            session_->transportClosed("the input ended");
        }
        for (const auto &call : calls_) {
            if (call->answers != 1) {
                fault(); // every operation is answered once, at the latest when the session ends
            }
        }
    }

    // Once the session has ended: the downloads folder holds the files reported and nothing else (no partial file).
    void checkFolders() const {
        for (const auto &entry : fs::directory_iterator(gRoot)) {
            if (entry.path() != downloads_ && entry.path() != sources_) {
                fault();
            }
        }
        for (const auto &entry : fs::directory_iterator(downloads_)) {
            if (!entry.is_regular_file() || entry.is_symlink() || !written_.contains(entry.path())) {
                fault();
            }
        }
    }

    // SessionDelegate
    void sessionAccepted(const remoting::ServerHello &) override {}
    void sessionFailed(const remoting::SessionEnd &) override { ended(); }
    void sessionEnded(const remoting::SessionEnd &) override { ended(); }
    void deviceMessage(const remoting::Message &message) override {
        const bool fits = std::visit(
            [&]<typename M>(const M &m) {
                if constexpr (std::is_same_v<M, remoting::PrintJob>) {
                    printer_.serverJob(std::string(m.resourceId));
                } else if constexpr (std::is_same_v<M, remoting::PrintData>) {
                    return printer_.serverData(m);
                } else if constexpr (std::is_same_v<M, remoting::PrintResult>) {
                    return printer_.serverResult(m);
                } else if constexpr (std::is_same_v<M, remoting::FileEntry>) {
                    return files_.serverEntry(m);
                } else if constexpr (std::is_same_v<M, remoting::FileItem>) {
                    return files_.serverItem(m);
                } else if constexpr (std::is_same_v<M, remoting::FileData>) {
                    return files_.serverData(m);
                } else if constexpr (std::is_same_v<M, remoting::FileResult>) {
                    return files_.serverResult(m);
                } else if constexpr (std::is_same_v<M, remoting::FileAck>) {
                    return files_.serverAck(m);
                }
                return true;
            },
            message);
        if (!fits) {
            // As the client does: a reply to no request ends the session.
            if (auto session = link_->session()) {
                session->disconnect(remoting::disconnect_reason::kProtocolError, "a reply to no request");
            }
        }
    }

private:
    void ended() {
        if (ended_) {
            return;
        }
        ended_ = true;
        link_->detach();
        printer_.ended();
        files_.ended();
    }

    // A message of the server's: encoded as it would send it (one the wire cannot carry is not sent), then taken by
    // the session.
    bool deliver(const remoting::Message &message) {
        std::vector<std::byte> bytes;
        try {
            bytes = remoting::encodeMessage(message);
        } catch (const std::invalid_argument &) {
            return false;
        }
        session_->transportReceived(bytes, true);
        return true;
    }

    std::shared_ptr<Call> newCall() {
        auto call = std::make_shared<Call>();
        calls_.push_back(call);
        pending_ = call;
        return call;
    }

    static void answered(Call &call) {
        if (++call.answers != 1) {
            fault();
        }
    }

    static void progress(std::uint64_t done, std::uint64_t total) {
        if (done > total) {
            fault();
        }
    }

    // The completion of a download or a fetch: answered once, with a path or an error, the path's file checked.
    auto fileAnswer(std::shared_ptr<Call> call) {
        return [this, call = std::move(call)](std::optional<std::string> path, std::optional<MivoError> error) {
            answered(*call);
            if (path.has_value() == error.has_value()) {
                fault();
            }
            if (path) {
                checkWritten(*call, *path);
            }
        };
    }

    // A file a download or a fetch reported: directly in the downloads folder, a plain file holding what the server
    // sent for its request.
    void checkWritten(const Call &call, const std::string &written) {
        const fs::path path(written);
        const std::string name = path.filename().string();
        if (path.parent_path() != downloads_ || name.empty() || name == "." || name == ".." ||
            !fs::is_regular_file(fs::symlink_status(path)) || !call.requestId) {
            fault();
        }
        if (call.print && name.rfind("Printed document", 0) != 0) {
            fault();
        }
        const auto &sent = call.print ? printSent_ : fileSent_;
        const auto it = sent.find(*call.requestId);
        const std::uint64_t total = it == sent.end() ? 0 : it->second.total.value_or(0);
        std::ifstream in(path, std::ios::binary);
        std::uint64_t at = 0;
        for (char c; in.get(c); ++at) {
            if (std::byte(static_cast<unsigned char>(c)) != patternAt(at)) {
                fault();
            }
        }
        if (at != total) {
            fault();
        }
        written_.insert(path);
    }

    FilestorageItem item(Script &script) {
        const std::size_t index = script.u8();
        if (index < items_.size()) {
            return items_[index];
        }
        FilestorageItem item;
        item.name = script.text();
        item.path = script.text();
        item.size = script.u32();
        return item;
    }

    std::string resourceId(Script &script) {
        const std::size_t index = script.u8();
        return index < printed_.size() ? printed_[index] : script.text();
    }

    // A chunk of the server's for |requestId| of |sent|: at the offset it has reached or another, of the total it
    // stated or another.
    template <typename M> void chunk(Script &script, std::map<std::uint32_t, Transfer> &sent) {
        const std::uint32_t requestId = script.u8();
        const std::uint8_t mode = script.u8();
        Transfer &transfer = sent[requestId];
        const std::uint64_t offset = (mode & 1) != 0 ? transfer.next : script.u64() % (std::uint64_t{1} << 41);
        const std::uint64_t total =
            (mode & 2) != 0 && transfer.total ? *transfer.total : script.u64() % (std::uint64_t{1} << 41);
        std::size_t size = script.u16();
        if ((mode & 4) != 0) {
            size *= 16; // up to the ceiling of a chunk and past it
        }
        std::vector<std::byte> data(size);
        for (std::size_t i = 0; i < size; ++i) {
            data[i] = patternAt(offset + i);
        }
        if (deliver(M{requestId, offset, total, data})) {
            transfer.next = offset + size;
            transfer.total = total;
        }
    }

    void step(Script &script) {
        switch (script.u8() % 21) {
            case 0: { // list a folder
                auto call = newCall();
                const bool root = (script.u8() & 1) != 0;
                files_.listFolder(
                    root ? std::nullopt : std::optional(script.text()), [this, call](auto error, auto listed) {
                        answered(*call);
                        if (error.has_value() == listed.has_value() ||
                            (listed && listed->size() > Filestorage::kMaxEntries)) {
                            fault();
                        }
                        for (std::size_t i = 0; listed && i < listed->size() && items_.size() < 32; ++i) {
                            items_.push_back((*listed)[i]);
                        }
                    });
                break;
            }
            case 1: { // download an item, listed or not
                auto call = newCall();
                call->download = true;
                files_.downloadFile(item(script), fileAnswer(call), progress);
                break;
            }
            case 2: { // upload files of the caller's
                auto call = newCall();
                std::vector<std::string> paths;
                const int count = script.u8() % 3 + 1;
                for (int i = 0; i < count; ++i) {
                    const fs::path path = sources_ / ("source-" + std::to_string(uploads_++));
                    std::uint64_t size = script.u16();
                    if ((size & 3) == 3) {
                        size *= 80; // past the 4 MiB an upload may run ahead of its acks
                    }
                    std::ofstream out(path, std::ios::binary);
                    if (size > 0) {
                        out.seekp(static_cast<std::streamoff>(size - 1));
                        out.put('\0');
                    }
                    paths.push_back(path.string());
                }
                const bool root = (script.u8() & 1) != 0;
                files_.uploadFiles(
                    paths,
                    root ? std::nullopt : std::optional(script.text()),
                    [call](std::optional<MivoError>) { answered(*call); },
                    progress);
                break;
            }
            case 3: {
                auto call = newCall();
                files_.createFolder(script.text(), [call](std::optional<MivoError>) { answered(*call); });
                break;
            }
            case 4: {
                auto call = newCall();
                files_.deleteFile(item(script), [call](std::optional<MivoError>) { answered(*call); });
                break;
            }
            case 5: {
                auto call = newCall();
                auto moved = item(script);
                files_.moveFile(moved, script.text(), [call](std::optional<MivoError>) { answered(*call); });
                break;
            }
            case 6: { // fetch a printed document
                auto call = newCall();
                call->print = true;
                printer_.retrieveFile(resourceId(script), fileAnswer(call), progress);
                break;
            }
            case 7:
                printer_.stopRetrieveFile(resourceId(script));
                break;
            case 8: {
                auto call = newCall();
                printer_.discardFile(resourceId(script), [call](std::optional<MivoError>) { answered(*call); });
                break;
            }
            case 9: // the connection's queue is full, or has room again
                wire_->refusing = !wire_->refusing;
                break;
            case 11: { // entries of names of their own
                const std::uint32_t requestId = script.u8();
                const std::size_t count = script.u8();
                for (std::size_t i = 0; i < count && !ended_; ++i) {
                    const std::string name = "entry-" + std::to_string(i);
                    deliver(remoting::FileEntry{requestId, false, i, i, name, name});
                }
                break;
            }
            case 10: {
                const std::uint32_t requestId = script.u8();
                const bool folder = (script.u8() & 1) != 0;
                const std::uint64_t size = script.u64();
                const std::uint64_t modified = script.u64();
                const std::string name = script.text();
                const std::string path = script.text();
                deliver(remoting::FileEntry{requestId, folder, size, modified, name, path});
                break;
            }
            case 12:
            case 13: {
                remoting::FileItem entry;
                entry.requestId = script.u8();
                entry.itemType = script.u8();
                entry.present = script.u8() & 3;
                entry.size = script.u64();
                entry.modified = (entry.present & remoting::FileItem::kHasTimestamp) != 0 ? script.u64() : 0;
                const std::string mimeType =
                    (entry.present & remoting::FileItem::kHasMimeType) != 0 ? script.text() : std::string();
                const std::string name = script.text();
                const std::string path = script.text();
                entry.mimeType = mimeType;
                entry.name = name;
                entry.path = path;
                deliver(entry);
                break;
            }
            case 14:
            case 15:
                chunk<remoting::FileData>(script, fileSent_);
                break;
            case 16: {
                const std::uint32_t requestId = script.u8();
                const auto result = static_cast<remoting::DeviceResult>(script.u8() % 6);
                const std::string message = script.text();
                deliver(remoting::FileResult{requestId, result, message});
                break;
            }
            case 17: { // an ack of what the client sent, or of another count
                const std::uint32_t requestId = script.u8();
                const std::uint8_t mode = script.u8();
                Upload &upload = uploadsSeen_[requestId];
                const std::uint64_t received =
                    (mode & 1) != 0 ? upload.received - script.u32() % (upload.received + 1) : script.u64();
                // Counted before it is taken: the client sends on from it at once.
                const std::uint64_t acked = std::exchange(upload.acked, std::max(upload.acked, received));
                if (!deliver(remoting::FileAck{requestId, received})) {
                    uploadsSeen_[requestId].acked = acked;
                }
                break;
            }
            case 18: {
                const std::string id = script.text();
                deliver(remoting::PrintJob{id});
                break;
            }
            case 19:
                chunk<remoting::PrintData>(script, printSent_);
                break;
            case 20: {
                const std::uint32_t requestId = script.u8();
                if ((script.u8() & 1) != 0) {
                    const auto result = static_cast<remoting::DeviceResult>(script.u8() % 6);
                    const std::string message = script.text();
                    deliver(remoting::PrintResult{requestId, result, message});
                } else if (!ended_) {
                    session_->transportClosed("closed by the server");
                }
                break;
            }
        }
    }

    // The server's side reads what the client sends: the request of the operation under way, the uploads' chunks.
    void clientSent(std::span<const std::byte> bytes) {
        remoting::MessageDecoder decoder(remoting::Sender::client);
        decoder.feed(bytes, true);
        const remoting::Message *message = decoder.next();
        if (message == nullptr) {
            fault();
        }
        std::visit(
            [&]<typename M>(const M &m) {
                if constexpr (std::is_same_v<M, remoting::FileRequest>) {
                    if (pending_ && pending_->download && m.operation == remoting::FileRequest::Operation::download) {
                        pending_->requestId = m.requestId;
                    }
                    if (m.operation == remoting::FileRequest::Operation::upload) {
                        uploadsSeen_[m.requestId] = Upload{m.size, 0, 0};
                    }
                } else if constexpr (std::is_same_v<M, remoting::PrintRequest>) {
                    if (pending_ && pending_->print && m.action == remoting::PrintRequest::Action::fetch) {
                        pending_->requestId = m.requestId;
                    }
                } else if constexpr (std::is_same_v<M, remoting::FileData>) {
                    Upload &upload = uploadsSeen_[m.requestId];
                    if (m.offset != upload.received || m.total != upload.size) {
                        fault(); // in order, without gaps, of its request's size
                    }
                    upload.received += m.data.size();
                    if (upload.received > upload.size || upload.received - upload.acked > 4u * 1024u * 1024u) {
                        fault();
                    }
                }
            },
            *message);
    }

    fs::path downloads_;
    fs::path sources_;
    platform::async::ManualClock clock_;
    remoting::SessionConfiguration configuration_;
    remoting::ServerHello hello_;
    std::shared_ptr<Wire> wire_ = std::make_shared<Wire>();
    std::shared_ptr<SessionLink> link_ = std::make_shared<SessionLink>();
    Filestorage files_{link_};
    Printer printer_{link_};
    std::shared_ptr<remoting::Session> session_;
    bool ended_ = false;

    std::vector<std::shared_ptr<Call>> calls_;
    std::shared_ptr<Call> pending_;
    std::vector<FilestorageItem> items_;
    std::vector<std::string> printed_;
    std::map<std::uint32_t, Transfer> fileSent_;
    std::map<std::uint32_t, Transfer> printSent_;
    std::map<std::uint32_t, Upload> uploadsSeen_;
    std::set<fs::path> written_;
    int uploads_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    std::string pattern = (fs::temp_directory_path() / "quorvel-fuzz-devices-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::abort();
    }
    gRoot = pattern;
    std::atexit(removeRoot);
    ::setenv("QUORVEL_DOWNLOADS", (gRoot / "downloads").c_str(), 1);
    platform::mivo::Mivo::loggingWithCallback({}, 0);
    return 0;
}

// The first byte says whether the server lists typed items; the rest is the script.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    Script script(std::span(data + 1, size - 1));
    auto rig = std::make_shared<Rig>(data[0]);
    rig->start();
    rig->run(script);
    rig->checkFolders();
    rig.reset();
    // The next run starts from empty folders.
    std::error_code ignored;
    for (const char *folder : {"downloads", "sources"}) {
        for (const auto &entry : fs::directory_iterator(gRoot / folder)) {
            fs::remove(entry.path(), ignored);
        }
    }
    return 0;
}
