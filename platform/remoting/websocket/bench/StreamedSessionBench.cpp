// A session streamed as the client gets one: frames of zstd tiles over loopback TLS and the WEBSOCKET transport,
// from a scripted remoting server inside the benchmark (a thread speaking TLS through OpenSSL, the websocket's
// opening handshake and framing, and the wire protocol: hello, layout, then the frames it is let send, as fast as the
// client's acknowledgements allow within the frame window). The client is the real transport and session, drawing
// into a surface that lets its tiles be drawn in parallel. Beside it, in the same run, the same frames fed to the same
// kind of session from memory (no transport): blocks of streamed frames alternate with blocks of frames from memory,
// so both meet the same load. BM_StreamedSession/<height>/<threads> reports, at 1920 x 1080 or 3840 x 2160 with that
// many tile threads: the streamed frames a second, the ones from memory ("memory_frames_per_second"), streamed over
// memory as "ratio" (what the transport costs: 1 is nothing), the message bytes the streamed session copied per
// frame in frames' worth of compressed tiles ("copies_per_frame": at most 1, each byte gathered or kept once), the
// pixels it moved through a decoder's scratch buffer per frame in frames' worth ("pixel_copies_per_frame": the
// 256-wide tiles cannot inflate in place), the client's allocations per streamed frame (the C libraries' too, in
// builds without sanitizers), and whether the server's thread ran on processors of its own ("server_apart", see
// QUORVEL_BENCH_SERVER_CPUS below).
#include "platform/async/SyncWait.h"
#include "platform/remoting/Capabilities.h"
#include "platform/remoting/FrameSink.h"
#include "platform/remoting/MessageDecoder.h"
#include "platform/remoting/MessageEncoding.h"
#include "platform/remoting/Session.h"
#include "platform/remoting/TransportFactory.h"
#include "platform/remoting/WebSocketConnector.h"
#include "platform/remoting/bench/FrameBench.h"

#include <benchmark/benchmark.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace platform::remoting;
using namespace platform::remoting::bench;

// The processors named by QUORVEL_BENCH_SERVER_CPUS ("10", "9-10" or "8,10"), for the scripted server's thread: a
// server runs on a machine of its own, so its encryption and sends need not take the client's cores (say the
// benchmark runs under taskset -c 11-14 with the server on 10). Unset, the server shares the client's cores.
std::optional<cpu_set_t> serverCpus() {
    const char *text = std::getenv("QUORVEL_BENCH_SERVER_CPUS");
    if (text == nullptr || *text == '\0') {
        return std::nullopt;
    }
    cpu_set_t set;
    CPU_ZERO(&set);
    std::string list(text);
    for (std::size_t at = 0; at < list.size();) {
        const std::size_t end = std::min(list.find(',', at), list.size());
        const std::string range = list.substr(at, end - at);
        const std::size_t dash = range.find('-');
        int first = 0;
        int last = 0;
        try {
            first = std::stoi(range.substr(0, dash));
            last = dash == std::string::npos ? first : std::stoi(range.substr(dash + 1));
        } catch (const std::exception &) {
            return std::nullopt; // not a list: the server stays with the client
        }
        for (int cpu = first; cpu <= last && cpu < CPU_SETSIZE; ++cpu) {
            CPU_SET(cpu, &set);
        }
        at = end + 1;
    }
    return set;
}

// A folder of our own with a self-signed certificate for localhost and 127.0.0.1, made once.
struct Certificate {
    std::filesystem::path dir;
    Certificate() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-streamed-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp");
        }
        dir = pattern;
        const std::string d = dir.string() + "/";
        const std::string command = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 "
                                    "-subj /CN=localhost -addext subjectAltName=DNS:localhost,IP:127.0.0.1 -keyout " +
                                    d + "key.pem -out " + d + "cert.pem >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) {
            throw std::runtime_error("the openssl command line could not make the certificate");
        }
    }
    ~Certificate() { std::filesystem::remove_all(dir); }
    [[nodiscard]] std::string path(const char *name) const { return (dir / name).string(); }
};

const Certificate &certificate() {
    static const Certificate made;
    return made;
}

// The server's side of one connection: TLS, the websocket (server frames unmasked, the client's masked), the wire.
class ScriptedServer {
public:
    ScriptedServer(std::uint32_t width, std::uint32_t height) : width_(width), height_(height) {
        // Each tile's websocket message made once, header and payload together, so that it goes in as few TLS
        // records as a server writing whole messages would use.
        for (const auto &tile : tiles(width, height).tiles) {
            framed_.emplace_back();
            frame(tile.message, framed_.back());
        }
        ctx_ = SSL_CTX_new(TLS_server_method());
        if (ctx_ == nullptr || SSL_CTX_use_certificate_chain_file(ctx_, certificate().path("cert.pem").c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(ctx_, certificate().path("key.pem").c_str(), SSL_FILETYPE_PEM) != 1) {
            throw std::runtime_error("the server's TLS context");
        }
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(listener_, 1) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
            throw std::runtime_error("the server's socket");
        }
        port_ = ntohs(address.sin_port);
        if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
            throw std::runtime_error("the server's wake-up pipe");
        }
        thread_ = std::thread([this] { run(); });
    }
    ~ScriptedServer() {
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        if (connection_ >= 0) {
            ::shutdown(connection_, SHUT_RDWR);
        }
        thread_.join();
        ::close(listener_);
        ::close(wake_[0]);
        ::close(wake_[1]);
        SSL_CTX_free(ctx_);
    }
    [[nodiscard]] std::uint16_t port() const { return port_; }
    // Whether the server's thread runs on the processors QUORVEL_BENCH_SERVER_CPUS names.
    [[nodiscard]] bool apart() const { return apart_.load(); }
    // Lets the server send frames up to |frames| in all.
    void allow(std::uint32_t frames) {
        allowed_.store(frames);
        const char wake = 1;
        (void)::write(wake_[1], &wake, 1);
    }

private:
    void run() {
        leaveThisThreadUncounted(); // the peer's allocations are not the client's
        if (const auto cpus = serverCpus()) {
            apart_ = pthread_setaffinity_np(pthread_self(), sizeof *cpus, &*cpus) == 0;
        }
        connection_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection_ < 0) {
            return;
        }
        int one = 1;
        ::setsockopt(connection_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        SSL *ssl = SSL_new(ctx_);
        SSL_set_fd(ssl, connection_);
        if (SSL_accept(ssl) == 1 && upgrade(ssl)) {
            stream(ssl);
        }
        SSL_shutdown(ssl);
        SSL_free(ssl);
        ::close(connection_);
    }

    bool readExactly(SSL *ssl, void *into, std::size_t size) {
        auto *at = static_cast<unsigned char *>(into);
        while (size > 0) {
            const int n = SSL_read(ssl, at, static_cast<int>(std::min<std::size_t>(size, 1 << 30)));
            if (n <= 0) {
                return false;
            }
            at += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }

    bool writeAll(SSL *ssl, const void *from, std::size_t size) {
        return size == 0 || SSL_write(ssl, from, static_cast<int>(size)) == static_cast<int>(size);
    }

    // The opening handshake: the client's GET, then 101 with the key's accept value.
    bool upgrade(SSL *ssl) {
        std::string request;
        char ch = 0;
        while (request.size() < 8192 && request.find("\r\n\r\n") == std::string::npos) {
            if (!readExactly(ssl, &ch, 1)) {
                return false;
            }
            request += ch;
        }
        const std::string marker = "Sec-WebSocket-Key: ";
        auto at = request.find(marker);
        if (at == std::string::npos) {
            return false;
        }
        const std::string key = request.substr(at + marker.size(), request.find("\r\n", at) - at - marker.size());
        const std::string joined = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int digestSize = 0;
        EVP_Digest(joined.data(), joined.size(), digest, &digestSize, EVP_sha1(), nullptr);
        unsigned char accept[64] = {};
        EVP_EncodeBlock(accept, digest, static_cast<int>(digestSize));
        const std::string response = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                     "Sec-WebSocket-Accept: " +
                                     std::string(reinterpret_cast<const char *>(accept)) + "\r\n\r\n";
        return writeAll(ssl, response.data(), response.size());
    }

    // One binary message from the client (its frames are masked; control frames are skipped), or false.
    bool readMessage(SSL *ssl, std::vector<std::byte> &message) {
        for (;;) {
            unsigned char head[2];
            if (!readExactly(ssl, head, 2)) {
                return false;
            }
            std::uint64_t size = head[1] & 0x7F;
            if (size == 126 || size == 127) {
                unsigned char extended[8];
                const std::size_t bytes = size == 126 ? 2 : 8;
                if (!readExactly(ssl, extended, bytes)) {
                    return false;
                }
                size = 0;
                for (std::size_t i = 0; i < bytes; ++i) {
                    size = size << 8 | extended[i];
                }
            }
            unsigned char mask[4] = {};
            if ((head[1] & 0x80) != 0 && !readExactly(ssl, mask, 4)) {
                return false;
            }
            message.resize(size);
            if (!readExactly(ssl, message.data(), size)) {
                return false;
            }
            for (std::size_t i = 0; i < size; ++i) {
                message[i] ^= std::byte{mask[i & 3]};
            }
            const unsigned opcode = head[0] & 0x0F;
            if (opcode == 0x8) {
                return false;
            }
            if (opcode == 0x2) {
                return true;
            }
        }
    }

    // |message| as one binary websocket message (unmasked, as a server sends) into |into|.
    static void frame(std::span<const std::byte> message, std::vector<std::byte> &into) {
        std::byte head[10] = {std::byte{0x82}};
        std::size_t headSize = 2;
        if (message.size() < 126) {
            head[1] = static_cast<std::byte>(message.size());
        } else if (message.size() < 65536) {
            head[1] = std::byte{126};
            head[2] = static_cast<std::byte>(message.size() >> 8);
            head[3] = static_cast<std::byte>(message.size());
            headSize = 4;
        } else {
            head[1] = std::byte{127};
            for (int i = 0; i < 8; ++i) {
                head[2 + i] = static_cast<std::byte>(static_cast<std::uint64_t>(message.size()) >> (56 - 8 * i));
            }
            headSize = 10;
        }
        into.assign(head, head + headSize);
        into.insert(into.end(), message.begin(), message.end());
    }

    // One write, so that a small message and its header share a record.
    bool writeMessage(SSL *ssl, std::span<const std::byte> message) {
        frame(message, scratch_);
        return writeAll(ssl, scratch_.data(), scratch_.size());
    }

    // Whether the client has sent something; waits until it has or the server is let send more (a few milliseconds
    // at most, to see whether it is stopping).
    bool readable(SSL *ssl) {
        if (SSL_has_pending(ssl) == 1) {
            return true;
        }
        pollfd p[2] = {{connection_.load(), POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(p, 2, 20) <= 0) {
            return false;
        }
        char drained[64];
        while (::read(wake_[0], drained, sizeof drained) > 0) {
        }
        return (p[0].revents & POLLIN) != 0;
    }

    // The hello, one layout, then the frames it is let send within the window of four, until the client goes.
    void stream(SSL *ssl) {
        std::vector<std::byte> message;
        MessageDecoder decoder(Sender::client);
        std::uint32_t offered = 0;
        if (!readMessage(ssl, message)) {
            return;
        }
        decoder.feed(message, true);
        if (const Message *hello = decoder.next(); hello != nullptr && std::holds_alternative<ClientHello>(*hello)) {
            offered = std::get<ClientHello>(*hello).capabilities;
        }
        ServerHello accepted;
        accepted.capabilities = offered & capabilities::kAll;
        HeadRecord head{0, 0, 0, width_, height_, 96, 100, true, 0, "main"};
        if (!writeMessage(ssl, encodeMessage(accepted)) ||
            !writeMessage(ssl, encodeMessage(Layout{0, std::span(&head, 1)}))) {
            return;
        }
        std::uint32_t sent = 0;
        std::uint32_t acknowledged = 0;
        std::array<std::byte, 16> end{};
        while (!stopping_) {
            while (sent - acknowledged < 4 && sent < allowed_.load()) {
                for (const auto &framed : framed_) {
                    if (!writeAll(ssl, framed.data(), framed.size())) {
                        return;
                    }
                }
                ++sent;
                const std::size_t size = encodeMessage(FrameEnd{sent}, end);
                if (!writeMessage(ssl, std::span<const std::byte>(end.data(), size))) {
                    return;
                }
            }
            if (!readable(ssl)) {
                continue;
            }
            if (!readMessage(ssl, message)) {
                return;
            }
            decoder.feed(message, true);
            while (const Message *m = decoder.next()) {
                if (const auto *ack = std::get_if<FrameAck>(m)) {
                    acknowledged = ack->sequence;
                } else if (const auto *ping = std::get_if<Ping>(m)) {
                    std::array<std::byte, 64> pong{};
                    const std::size_t size = encodeMessage(Pong{ping->id, ping->timestamp, ping->timestamp}, pong);
                    if (!writeMessage(ssl, std::span<const std::byte>(pong.data(), size))) {
                        return;
                    }
                }
            }
        }
    }

    std::vector<std::vector<std::byte>> framed_; // the frame's tiles as websocket messages
    std::vector<std::byte> scratch_;             // the other messages' framing, reused
    std::uint32_t width_;
    std::uint32_t height_;
    SSL_CTX *ctx_ = nullptr;
    int listener_ = -1;
    std::atomic<int> connection_{-1};
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> apart_{false};
    std::atomic<std::uint32_t> allowed_{0};
    int wake_[2] = {-1, -1}; // allow() wakes the server's wait
    std::thread thread_;
};

// The head's pixels; tiles may be drawn several at once. Counts the frames completed.
class Surface final : public FrameSink {
public:
    Surface(std::uint32_t width, std::uint32_t height)
        : width_(width), height_(height), pixels_(std::size_t{width} * height * 4) {}
    PixelBuffer beginTile(std::uint16_t, const TileArea &) override {
        return {pixels_.data(), width_, height_, std::size_t{width_} * 4};
    }
    void endTile(std::uint16_t, bool) override {}
    bool beginTiles() override { return true; }
    PixelBuffer placeTile(std::uint16_t headId, const TileArea &area) override { return beginTile(headId, area); }
    void frameEnded(std::uint32_t) override {
        {
            std::lock_guard lock(mutex_);
            ++frames_;
        }
        ended_.notify_all();
    }
    // Waits until |count| frames are complete; false after 30 s without one.
    bool waitFor(std::uint64_t count) {
        std::unique_lock lock(mutex_);
        for (std::uint64_t seen = frames_; frames_ < count; seen = frames_) {
            if (!ended_.wait_for(lock, std::chrono::seconds(30), [&] { return frames_ > seen; })) {
                return false;
            }
        }
        return true;
    }
    std::uint64_t frames() {
        std::lock_guard lock(mutex_);
        return frames_;
    }

private:
    std::uint32_t width_;
    std::uint32_t height_;
    Bytes pixels_;
    std::mutex mutex_;
    std::condition_variable ended_;
    std::uint64_t frames_ = 0;
};

class Delegate final : public SessionDelegate {
public:
    void sessionAccepted(const ServerHello &) override {}
    void sessionFailed(const SessionEnd &end) override { failure = end.message; }
    void sessionEnded(const SessionEnd &end) override { failure = end.message; }
    std::string failure;
};

void BM_StreamedSession(benchmark::State &state) {
    constexpr std::uint32_t kBlock = 16; // frames a block, streamed and from memory in turn
    const auto height = static_cast<std::uint32_t>(state.range(0));
    const std::uint32_t width = height * 16 / 9;
    const auto threads = static_cast<unsigned>(state.range(1));
    ScriptedServer server(width, height);
    TransportFactory factory;
    auto connector = WebSocketConnector::registerWith(factory);
    std::shared_ptr<Transport> transport;
    try {
        transport = platform::async::syncWait(factory.connect(
            TransportKind::webSocket,
            {"127.0.0.1", server.port(), "/mivo", certificate().path("cert.pem"), "localhost"}));
    } catch (const std::exception &e) {
        state.SkipWithError((std::string("no connection: ") + e.what()).c_str());
        return;
    }
    SessionConfiguration configuration;
    configuration.tileThreads = threads;
    auto delegate = std::make_shared<Delegate>();
    auto surface = std::make_shared<Surface>(width, height);
    auto session = Session::create(transport, configuration, delegate);
    session->setFrameSink(surface);
    session->start();
    FedSession memory(std::make_shared<Surface>(width, height), width, height, threads); // the same frames, from memory
    // Warmed up: a few frames each way, so that every buffer has grown to its size.
    constexpr std::uint32_t kWarmUp = 8;
    std::uint32_t allowed = kWarmUp;
    server.allow(allowed);
    if (!surface->waitFor(allowed)) {
        state.SkipWithError("no frames");
        return;
    }
    for (std::uint32_t i = 0; i < kWarmUp; ++i) {
        memory.frame();
    }
    double streamedSeconds = 0;
    double memorySeconds = 0;
    std::uint64_t streamedFrames = 0;
    std::uint64_t memoryFrames = 0;
    std::uint64_t allocations = 0;
    const Session::CopyCounts copiesBefore = session->copyCounts();
    for (auto _ : state) {
        startCountingAllocations();
        const auto t0 = std::chrono::steady_clock::now();
        allowed += kBlock;
        server.allow(allowed);
        const bool streamed = surface->waitFor(allowed);
        const auto t1 = std::chrono::steady_clock::now();
        allocations += stopCountingAllocations();
        if (!streamed) {
            state.SkipWithError("the stream stopped");
            break;
        }
        for (std::uint32_t i = 0; i < kBlock; ++i) {
            memory.frame();
        }
        const auto t2 = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(seconds);
        streamedSeconds += seconds;
        memorySeconds += std::chrono::duration<double>(t2 - t1).count();
        streamedFrames += kBlock;
        memoryFrames += kBlock;
    }
    const Session::CopyCounts copies = session->copyCounts();
    const Tiles &frame = tiles(width, height);
    const double frames = static_cast<double>(std::max<std::uint64_t>(streamedFrames, 1));
    const double frameBytes = static_cast<double>(width) * height * 4;
    const double streamedRate = static_cast<double>(streamedFrames) / streamedSeconds;
    const double memoryRate = static_cast<double>(memoryFrames) / memorySeconds;
    state.counters["frames_per_second"] = streamedRate;
    state.counters["memory_frames_per_second"] = memoryRate;
    state.counters["ratio"] = streamedRate / memoryRate;
    state.counters["copies_per_frame"] =
        static_cast<double>(copies.messageBytes - copiesBefore.messageBytes) / frames / frame.compressedBytes;
    state.counters["pixel_copies_per_frame"] =
        static_cast<double>(copies.pixelBytes - copiesBefore.pixelBytes) / frames / frameBytes;
    state.counters["allocs_per_frame"] = static_cast<double>(allocations) / frames;
    state.counters["server_apart"] = server.apart() ? 1 : 0;
    state.SetLabel(
        std::to_string(width) + " x " + std::to_string(height) + ", " + std::to_string(frame.tiles.size()) +
        " tiles, " + std::to_string(frame.compressedBytes / 1024) + " KiB a frame");
    session->disconnect(0, "done");
}

BENCHMARK(BM_StreamedSession)
    ->ArgNames({"height", "threads"})
    ->Args({1080, 1})
    ->Args({1080, 4})
    ->Args({2160, 1})
    ->Args({2160, 4})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

} // namespace
